/*
 * Appends bytes behind a moving cursor, replaces or frees an array held through a pointer, and
 * prints hex dumps. The appending functions check no bounds, so the caller must provide the room.
 * Held arrays are released with delete[], so they must come from new[].
 */
#include "MemoryHelpers.h"

#include <cstring>
#include <string>

namespace {

constexpr unsigned int kDumpWidth = 16;

}  // namespace

// Returns where the copied bytes start, while the cursor moves past them; with nothing to copy the
// two are the same place.
unsigned char* memcatlen(unsigned char** cursor, const unsigned char* bytes, unsigned int length) {
    if (cursor == nullptr) return nullptr;
    unsigned char* target = *cursor;
    if (target == nullptr || bytes == nullptr || length == 0) return target;
    std::memcpy(target, bytes, length);
    *cursor = target + length;
    return target;
}

unsigned char* memcatstr(unsigned char** cursor, const char* text, unsigned int* length) {
    if (cursor == nullptr) return nullptr;
    unsigned char* target = *cursor;
    if (target == nullptr || text == nullptr || length == nullptr) return target;
    *length = static_cast<unsigned int>(std::strlen(text));
    // The closing NUL is neither copied nor counted, so the next append joins on directly.
    std::memcpy(target, text, *length);
    *cursor = target + *length;
    return target;
}

unsigned char* memfreeptr(unsigned char** holder) {
    if (holder != nullptr) {
        delete[] *holder;
        *holder = nullptr;
    }
    return nullptr;
}

unsigned char* memsetptr(unsigned char** holder, const unsigned char* bytes, unsigned int length) {
    if (holder == nullptr) return nullptr;
    // Given its own array back, the holder keeps it, and `length` is not looked at.
    if (bytes != nullptr && bytes == *holder) return *holder;
    unsigned char* fresh = nullptr;
    // Length 0 leaves the holder null. Otherwise one zero byte follows the content, and null
    // `bytes` gives an array of zeros.
    if (length > 0) {
        // Copied before the old array is freed, since `bytes` may point into it.
        fresh = new unsigned char[static_cast<size_t>(length) + 1]();
        if (bytes != nullptr) std::memcpy(fresh, bytes, length);
    }
    delete[] *holder;
    *holder = fresh;
    return fresh;
}

void memdump(std::ostream& out, const unsigned char* bytes, unsigned int length) {
    static const char kHex[] = "0123456789ABCDEF";
    out << '\n';
    if (bytes == nullptr) length = 0;
    for (unsigned int offset = 0; offset < length; offset += kDumpWidth) {
        std::string line;
        for (int shift = 12; shift >= 0; shift -= 4) line += kHex[(offset >> shift) & 0x0f];
        line += "  ";
        std::string shown;
        for (unsigned int i = 0; i < kDumpWidth; ++i) {
            if (offset + i < length) {
                const unsigned char b = bytes[offset + i];
                line += kHex[b >> 4];
                line += kHex[b & 0x0f];
                line += ' ';
                shown += b >= 0x21 && b <= 0x7e ? static_cast<char>(b) : ' ';
            } else {
                // A short last row is padded, so that its bars line up with the rows above.
                line += "   ";
                shown += ' ';
            }
        }
        out << line << '|' << shown << '|' << std::endl;
    }
    out << '\n';
}
