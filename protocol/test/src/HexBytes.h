#pragma once

#include <cstddef>
#include <stdexcept>

/// A fixed number of bytes, written in the source in the hexadecimal form in which
/// published test vectors print them.
template <std::size_t N>
struct ByteString {
    unsigned char data[N];
};

namespace hexbytes {

constexpr unsigned char Nibble(char digit) {
    if (digit >= '0' && digit <= '9') return static_cast<unsigned char>(digit - '0');
    if (digit >= 'a' && digit <= 'f') return static_cast<unsigned char>(digit - 'a' + 10);
    if (digit >= 'A' && digit <= 'F') return static_cast<unsigned char>(digit - 'A' + 10);
    throw std::invalid_argument("not a hexadecimal digit");
}

}  // namespace hexbytes

/// The bytes that `text` spells, two hexadecimal digits (either case) a byte. In a constant
/// expression a text of any other form does not compile.
template <std::size_t L>
constexpr ByteString<(L - 1) / 2> FromHex(const char (&text)[L]) {
    static_assert(L > 1 && L % 2 == 1, "two hexadecimal digits a byte");
    ByteString<(L - 1) / 2> bytes{};
    for (std::size_t i = 0; i < (L - 1) / 2; ++i) {
        bytes.data[i] =
            static_cast<unsigned char>(hexbytes::Nibble(text[2 * i]) << 4 | hexbytes::Nibble(text[2 * i + 1]));
    }
    return bytes;
}
