#include "Utf8Text.h"

#include <algorithm>

namespace Tarvinox {

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";
constexpr std::size_t kReplacementSize = sizeof kReplacement - 1;

}  // namespace

std::size_t Utf8Text::Sequence(const unsigned char* at, std::size_t size, std::size_t& broken) {
    const unsigned char lead = at[0];
    broken = 1;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong below
        if (lead == 0xED) high = 0x9F;  // surrogates above
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong below
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF above
    } else {
        return 0;  // a continuation byte, an overlong lead or no lead at all
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= size) return 0;
        const unsigned char byte = at[i];
        if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) return 0;
        broken = i + 1;
    }
    return length;
}

bool Utf8Text::IsValid(const char* text, std::size_t size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t pos = 0; pos < size;) {
        if (bytes[pos] < 0x80) {
            ++pos;
            continue;
        }
        std::size_t broken = 0;
        const std::size_t length = Sequence(bytes + pos, size - pos, broken);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

std::string Utf8Text::Repaired(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    // Written in place into room for the worst case (every byte replaced), then cut to
    // size: a long text may hold many short ill-formed parts, and appending piece by
    // piece costs more than the room.
    std::string repaired;
    repaired.resize(size * kReplacementSize);
    char* const begin = repaired.data();
    char* out = begin;
    for (std::size_t pos = 0; pos < size;) {
        if (bytes[pos] < 0x80) {
            *out++ = static_cast<char>(bytes[pos++]);
            continue;
        }
        std::size_t broken = 0;
        const std::size_t length = Sequence(bytes + pos, size - pos, broken);
        if (length != 0) {
            out = std::copy_n(text.data() + pos, length, out);
            pos += length;
        } else {
            out = std::copy_n(kReplacement, kReplacementSize, out);
            pos += broken;
        }
    }
    repaired.resize(static_cast<std::size_t>(out - begin));
    repaired.shrink_to_fit();
    return repaired;
}

}  // namespace Tarvinox
