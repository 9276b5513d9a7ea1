// Splits arbitrary URI texts; nothing is resolved.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "UriSplit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Tarvinox::UriParts parts;
    if (Tarvinox::SplitUri(text, parts) && parts.host.size() + parts.path.size() > text.size()) abort();
    return 0;
}
