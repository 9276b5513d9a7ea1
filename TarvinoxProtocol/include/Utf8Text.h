#pragma once

#include <cstddef>
#include <string>

namespace Tarvinox {

/// UTF-8 well-formedness (the sequences of Unicode's table of well-formed byte
/// sequences: no overlong forms, no surrogates, nothing above U+10FFFF).
class Utf8Text {
public:
    /// True when every byte of [text, text + size) belongs to a well-formed sequence.
    static bool IsValid(const char* text, std::size_t size);
    /// The text with each maximal ill-formed part replaced by U+FFFD. The byte that broke
    /// a sequence is read again as the start of the next character, so that an ASCII byte
    /// after a truncated sequence is kept.
    static std::string Repaired(const std::string& text);
    /// Length of the well-formed sequence at `at` (0 when there is none); `broken` gets
    /// the length of the maximal ill-formed part to replace. `size` is at least 1.
    static std::size_t Sequence(const unsigned char* at, std::size_t size, std::size_t& broken);
};

}  // namespace Tarvinox
