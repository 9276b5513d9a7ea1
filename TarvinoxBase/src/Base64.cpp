/*
 * Converts bytes to Base64 text and back, between buffers the caller owns, using one alphabet and
 * a decode table derived from it at compile time. In both directions `length` brings the input
 * size in and takes the output size out, and it is changed only on success. No terminator is
 * written, so the new length alone marks where the output ends.
 */
#include "Base64.h"

#include <array>

#include "TarvinoxStatus.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// One above the largest 6-bit value, so it cannot be mistaken for a decoded character. "=" maps to
// it too, which is why the decoder tests padding on the raw byte.
constexpr unsigned char kNotInAlphabet = 64;

// Decode table: the value of each alphabet character, kNotInAlphabet for every other byte.
constexpr std::array<unsigned char, 256> MakeDecodeTable() {
    std::array<unsigned char, 256> table = {};
    for (auto& entry : table) entry = kNotInAlphabet;
    for (unsigned char i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}
constexpr std::array<unsigned char, 256> kDecode = MakeDecodeTable();

}  // namespace

// `out` must hold four bytes for each started group of three, plus two for each line break.
int Base64Encode(unsigned char* out, const unsigned char* in, unsigned int* length,
                 unsigned int lineLength) {
    if (length == nullptr || (*length > 0 && (out == nullptr || in == nullptr))) return kTarvinoxFailure;
    const unsigned int size = *length;
    unsigned int written = 0;
    unsigned int lineCount = 0;
    for (unsigned int i = 0; i < size; i += 3) {
        const unsigned int remaining = size - i;
        const unsigned int b0 = in[i];
        const unsigned int b1 = remaining > 1 ? in[i + 1] : 0;
        const unsigned int b2 = remaining > 2 ? in[i + 2] : 0;
        // A lone last byte 77 gives 19 and 16, hence "TQ==".
        out[written++] = static_cast<unsigned char>(kAlphabet[b0 >> 2]);
        out[written++] = static_cast<unsigned char>(kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)]);
        out[written++] = remaining > 1 ? static_cast<unsigned char>(kAlphabet[((b1 & 0x0f) << 2) | (b2 >> 6)]) : '=';
        out[written++] = remaining > 2 ? static_cast<unsigned char>(kAlphabet[b2 & 0x3f]) : '=';
        if (lineLength == 0) continue;
        lineCount += 4;
        // The count grows in fours, so a `lineLength` of 30 breaks after 32 characters.
        if (lineCount >= lineLength) {
            out[written++] = '\r';
            out[written++] = '\n';
            lineCount = 0;
        }
    }
    // A zero count means the last group already ended its line; a second break would add an empty
    // one.
    if (lineLength != 0 && lineCount != 0) {
        out[written++] = '\r';
        out[written++] = '\n';
    }
    *length = written;
    return kTarvinoxSuccess;
}

int Base64Decode(unsigned char* out, const unsigned char* in, unsigned int* length) {
    if (length == nullptr || (*length > 0 && (out == nullptr || in == nullptr))) return kTarvinoxFailure;
    const unsigned int size = *length;
    unsigned int decoded = 0;
    bool padded = false;
    unsigned int i = 0;
    // `i` never passes `size`, so the unsigned difference cannot wrap. A closing CR LF is too
    // short for a group and stays unread.
    while (size - i > 3) {
        // Tested before `padded`, so that a line break may follow the padding.
        if (in[i] == '\r' && in[i + 1] == '\n') {
            i += 2;
            continue;
        }
        if (padded) return kTarvinoxFailure;  // "=" may only end the last group
        const unsigned char c0 = kDecode[in[i]];
        const unsigned char c1 = kDecode[in[i + 1]];
        const unsigned char c2 = kDecode[in[i + 2]];
        const unsigned char c3 = kDecode[in[i + 3]];
        const bool pad2 = in[i + 2] == '=';
        const bool pad3 = in[i + 3] == '=';
        if (c0 == kNotInAlphabet || c1 == kNotInAlphabet) return kTarvinoxFailure;
        if ((c2 == kNotInAlphabet && !pad2) || (c3 == kNotInAlphabet && !pad3)) return kTarvinoxFailure;
        if (pad2 && !pad3) return kTarvinoxFailure;
        out[decoded++] = static_cast<unsigned char>((c0 << 2) | (c1 >> 4));
        if (!pad2) out[decoded++] = static_cast<unsigned char>((c1 << 4) | (c2 >> 2));
        if (!pad3) out[decoded++] = static_cast<unsigned char>((c2 << 6) | c3);
        padded = pad2 || pad3;
        i += 4;
    }
    *length = decoded;
    return kTarvinoxSuccess;
}
