// Decodes arbitrary text, and checks that encoded bytes decode to themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base64.h"
#include "TarvinoxStatus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    const unsigned int n = static_cast<unsigned int>(size);
    std::vector<unsigned char> decoded(3 * (n / 4) + 3);
    unsigned int length = n;
    if (Base64Decode(decoded.data(), data, &length) == kTarvinoxSuccess && length > 3 * (n / 4)) abort();

    const unsigned int lineLength = size > 0 ? data[0] % 80 : 0;
    std::vector<unsigned char> encoded(4 * ((n + 2) / 3) + 2 * ((n + 2) / 3) + 2);
    length = n;
    Base64Encode(encoded.data(), data, &length, lineLength);
    std::vector<unsigned char> back(3 * (length / 4) + 3);
    unsigned int backLength = length;
    if (Base64Decode(back.data(), encoded.data(), &backLength) != kTarvinoxSuccess) abort();
    if (backLength != n || (n > 0 && std::memcmp(back.data(), data, n) != 0)) abort();
    return 0;
}
