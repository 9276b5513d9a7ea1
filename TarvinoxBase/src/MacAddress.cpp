/*
 * Turns MAC addresses into hexadecimal text and back. The parser takes either digit case, colons
 * or dashes, and an optional pair of braces, so it reads more forms than one call of the formatter
 * writes.
 */
#include "MacAddress.h"

#include <cstring>

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string FormatMac(const uint8_t mac[kMacLength], char separator, bool braces, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    if (braces) text += '{';
    for (unsigned int i = 0; i < kMacLength; ++i) {
        if (i > 0) text += separator;
        text += digits[mac[i] >> 4];
        text += digits[mac[i] & 0x0f];
    }
    if (braces) text += '}';
    return text;
}

// `out` is written only once the whole text has parsed, so a refused text leaves the caller's
// bytes alone.
bool ParseMac(const std::string& text, uint8_t out[kMacLength], bool requireBraces) {
    size_t begin = 0;
    size_t end = text.size();
    const bool braced = end >= 2 && text.front() == '{' && text.back() == '}';
    if (requireBraces && !braced) return false;
    if (braced) {
        ++begin;
        --end;
    }
    uint8_t bytes[kMacLength] = {};
    char separator = '\0';
    size_t at = begin;
    for (unsigned int field = 0; field < kMacLength; ++field) {
        if (field > 0) {
            if (at >= end) return false;
            const char c = text[at++];
            if (c != ':' && c != '-') return false;
            // The first separator binds the rest: "00:11-22" fails at the dash.
            if (separator == '\0') separator = c;
            if (c != separator) return false;
        }
        int value = 0;
        int digits = 0;
        // One digit is enough, so "0:1a" gives 0x00 and 0x1a. A third digit stays unread and fails
        // the next separator or end check.
        while (at < end && digits < 2 && HexValue(text[at]) >= 0) {
            value = value * 16 + HexValue(text[at++]);
            ++digits;
        }
        if (digits == 0) return false;
        bytes[field] = static_cast<uint8_t>(value);
    }
    if (at != end) return false;
    std::memcpy(out, bytes, kMacLength);
    return true;
}
