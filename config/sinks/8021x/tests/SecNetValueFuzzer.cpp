// Feeds arbitrary JSON texts as the "network" value of the 802.1X domain: a value that the
// checks let through must give a block of exactly its method's lines.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <json/json.h>

#include "SecNetValidator.h"
#include "SinkValue.h"
#include "WpaSupplicantBlock.h"
#include "ZqLogger.h"

namespace {

void discard(char*, int) {
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        CZqLogger("SecNetConfigSinkLogger").zqLogAddPrinter("discard", discard);
        CZqLogger("GlobalUtility").zqLogAddPrinter("discard", discard);
        return true;
    }();
    (void)quiet;
    static const std::unique_ptr<Json::CharReader> reader(
        Json::CharReaderBuilder().newCharReader());
    const char* text = reinterpret_cast<const char*>(data);
    Json::Value network;
    if (!reader->parse(text, text + size, &network, nullptr)) return 0;
    // The validator opens the certificate files it is given; a fuzzer run must never open
    // a path it made up (a device file, a pipe), so those name one harmless file.
    if (network.isObject())
        for (const char* key : {"ca_cert", "client_cert"})
            if (network.isMember(key)) network[key] = "/dev/null";
    if (SecNetValidator::validate(network) != 0) return 0;

    using Method = WpaSupplicantBlock::Method;
    const std::string eap = SinkValue::text(network, "eap");
    Method method;
    size_t lines;
    if (eap == "MD5") {
        method = Method::Md5;
        lines = 6;
    } else if (eap == "TLS") {
        method = Method::Tls;
        lines = network["fragment_size"].isInt() ? 9 : 8;
    } else if (eap == "TTLS") {
        method = Method::Ttls;
        lines = 8;
    } else if (eap == "PEAP") {
        method = Method::Peap;
        lines = 9;
    } else {
        return 0;
    }
    const std::string block = WpaSupplicantBlock::text(method, network);
    size_t found = 0;
    for (char c : block) found += c == '\n';
    if (found != lines) std::abort();
    return 0;
}
