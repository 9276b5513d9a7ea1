#pragma once

// Int values written as the tests compare them.

#include <string>

#include "Thorvel.h"

namespace thorveltest {

/// The value as upper-case hexadecimal without leading zeros, "-" before a negative one.
inline std::string HexOf(const Tarvinox::Int& value) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = value.Words(); i-- > 0;) {
        for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(value._words[i] >> shift) & 15];
    }
    const size_t first = text.find_first_not_of('0');
    text = first == std::string::npos ? "0" : text.substr(first);
    return value._sign != 0 ? "-" + text : text;
}

}  // namespace thorveltest
