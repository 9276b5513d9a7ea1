#include "ParseGuid.h"

#include <cstddef>
#include <cstdint>

namespace Tarvinox {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// The byte indexes after which the dashed form has a dash.
bool DashFollows(size_t byte) {
    return byte == 3 || byte == 5 || byte == 7 || byte == 9;
}

}  // namespace

bool ParseGuid(const std::string& text, boost::uuids::uuid& out) {
    size_t at = 0;
    const bool braced = !text.empty() && text[0] == '{';
    if (braced) ++at;
    // The character after the fourth byte decides between the dashed and the plain form.
    const size_t fourthByteEnd = at + 8;
    const bool dashed = fourthByteEnd < text.size() && text[fourthByteEnd] == '-';
    boost::uuids::uuid read{};
    for (size_t byte = 0; byte < read.size(); ++byte) {
        if (at + 2 > text.size()) return false;
        const int high = HexDigit(text[at]);
        const int low = HexDigit(text[at + 1]);
        if (high < 0 || low < 0) return false;
        read.data[byte] = static_cast<uint8_t>(high * 16 + low);
        at += 2;
        if (dashed && DashFollows(byte)) {
            if (at >= text.size() || text[at] != '-') return false;
            ++at;
        }
    }
    if (braced) {
        if (at >= text.size() || text[at] != '}') return false;
        ++at;
    }
    if (at != text.size()) return false;
    out = read;
    return true;
}

}  // namespace Tarvinox
