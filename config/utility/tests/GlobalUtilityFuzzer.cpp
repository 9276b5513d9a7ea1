// Feeds arbitrary texts to the validators, which check values that arrive from
// applications and configuration changes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "GlobalUtility.h"
#include "ZqLogger.h"

namespace {

void discard(char*, int) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        CZqLogger("GlobalUtility").zqLogAddPrinter("discard", discard);
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Up to two blanks split the input into address, mask and gateway.
    const size_t first = text.find(' ');
    const size_t second = first == std::string::npos ? first : text.find(' ', first + 1);
    const std::string address = text.substr(0, first);
    const std::string mask =
        first == std::string::npos ? "" : text.substr(first + 1, second - first - 1);
    const std::string gateway = second == std::string::npos ? "" : text.substr(second + 1);

    std::string domain = text;
    GlobalUtility::validateHostname(text);
    GlobalUtility::validateDomain(domain);
    GlobalUtility::validateServername(text);
    GlobalUtility::validateIPServerName(text);
    GlobalUtility::validateIPV4(text);
    GlobalUtility::validateIPV6(text);
    GlobalUtility::validSubnetMask(text);
    GlobalUtility::IPInRange(address, mask, gateway);
    findLastUsbInserted({text, address, mask});
    return 0;
}
