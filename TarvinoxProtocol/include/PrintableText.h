#pragma once

#include <algorithm>
#include <string>

namespace Tarvinox {

/// A text a peer may have supplied, kept to one printable log line: control characters
/// become "?".
inline std::string PrintableText(const char* text) {
    std::string printable(text != nullptr ? text : "");
    std::replace_if(printable.begin(), printable.end(), [](char c) { return c < 0x20 || c == 0x7f; }, '?');
    return printable;
}

}  // namespace Tarvinox
