// Feeds arbitrary texts as the certificate and key values of an entry: the PEM
// normalisation, the certificate reading and the key check behind it.

#include <cstddef>
#include <cstdint>
#include <string>

#include <json/value.h>

#include "CertificateEntry.h"
#include "X509Certificate.h"
#include "ZqLogger.h"

namespace {

void discard(char*, int) {
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        CZqLogger("CertificateConfigSink").zqLogAddPrinter("discard", discard);
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // A NUL splits the input into certificate and key.
    const size_t split = text.find('\0');
    Json::Value entry(Json::objectValue);
    entry["id"] = "fuzz";
    entry["certificateValue"] = text.substr(0, split);
    entry["keyValue"] = split == std::string::npos ? text : text.substr(split + 1);
    std::string certificate;
    std::string key;
    if (fixCert(entry, certificate, false) == 0 && fixCert(entry, key, true) == 0)
        X509Certificate(certificate).matchesKey(key);
    return 0;
}
