#pragma once

#include <cstdint>
#include <string>

/// Size of a MAC address in bytes.
constexpr unsigned int kMacLength = 6;

/// The six bytes as two-digit hex fields joined by `separator`, in upper or lower case,
/// optionally in braces: "{00:1a:2b:3c:4d:5e}", "00-1a-2b-3c-4d-5e", "00-1A-2B-3C-4D-5E".
std::string FormatMac(const uint8_t mac[kMacLength], char separator, bool braces, bool upper);

/// Reads six hex fields of one or two digits (either case), all separated by ':' or all
/// by '-', with nothing before or after them except one enclosing pair of braces. The
/// braces are required when `requireBraces` is set, else optional. Returns true and
/// fills `out`; returns false and leaves `out` untouched for any other text.
bool ParseMac(const std::string& text, uint8_t out[kMacLength], bool requireBraces);
