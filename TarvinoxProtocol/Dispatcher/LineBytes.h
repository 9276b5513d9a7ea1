#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Tarvinox {

/// The bytes a built line leaves as: its characters up to the first NUL, then one line
/// feed. A NUL can never end up inside a line on the wire.
inline std::vector<uint8_t> LineBytes(const std::string& text) {
    const size_t length = std::strlen(text.c_str());
    std::vector<uint8_t> bytes;
    bytes.reserve(length + 1);
    bytes.assign(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
    bytes.push_back('\n');
    return bytes;
}

}  // namespace Tarvinox
