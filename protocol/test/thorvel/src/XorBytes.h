#pragma once

namespace Tarvinox {

/// out[i] = a[i] ^ b[i] for `length` bytes; `out` may be `a` or `b`.
inline void XorBytes(unsigned char* out, const unsigned char* a, const unsigned char* b, unsigned int length) {
    for (unsigned int i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(a[i] ^ b[i]);
}

}  // namespace Tarvinox
