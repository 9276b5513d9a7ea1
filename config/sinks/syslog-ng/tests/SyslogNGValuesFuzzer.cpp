// Feeds arbitrary texts to the checks of the values the remote-logging sink writes into its
// fragments, and verifies that whatever passes cannot change the fragments' structure.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "SyslogNGFragments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (SyslogNGFragments::validLogPath(text) &&
        text.find_first_of(std::string("\n\r \t{}\"'\\\0", 10)) != std::string::npos)
        std::abort();
    if (SyslogNGFragments::validPort(text)) {
        const unsigned long port = std::stoul(text);
        if (port < 1 || port > 65535 || std::to_string(port) != text) std::abort();
    }
    return 0;
}
