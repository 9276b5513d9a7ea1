/*
 * Holds bytes between a socket and its reader in one fixed array. The live bytes are the _count
 * bytes from _data + _start: Emit takes them from the front, Append adds at the back and PutBack
 * returns bytes to the front. Requests for more than fits or is held are cut short, and length
 * reports what was moved.
 */
#include "TarvinoxBuffer.h"

#include <algorithm>
#include <cstring>

namespace Tarvinox {

TarvinoxBuffer::TarvinoxBuffer() {
    Init();
}

void TarvinoxBuffer::Init() {
    _count = 0;
    _start = 0;
    std::memset(_data, 0, sizeof _data);
}

void TarvinoxBuffer::Reset() {
    Init();
}

uint32_t TarvinoxBuffer::Avail() const {
    return kCapacity - _count;
}

const unsigned char* TarvinoxBuffer::Append(const unsigned char* source, uint32_t& length) {
    if (length == 0) return source;
    unsigned char* end = FreeSpace();
    const uint32_t taken = std::min(length, Avail());
    if (taken > 0) std::memcpy(end, source, taken);
    _count += taken;
    length = taken;
    return source + taken;
}

unsigned char* TarvinoxBuffer::Emit(unsigned char* destination, uint32_t& length) {
    const uint32_t given = std::min(_count, length);
    length = given;
    if (given == 0) return destination;
    if (destination != nullptr) std::memcpy(destination, _data + _start, given);
    _count -= given;
    _start = _count == 0 ? 0 : _start + given;
    return destination != nullptr ? destination + given : nullptr;
}

void TarvinoxBuffer::PutBack(const unsigned char* source, uint32_t& length) {
    const uint32_t taken = std::min(length, Avail());
    length = taken;
    if (taken == 0) return;
    // The held bytes move first, since the returned ones overwrite the front: with _start 4,
    // _count 3 and 2 bytes put back, the three go to offsets 2 to 4.
    std::memmove(_data + taken, _data + _start, _count);
    std::memcpy(_data, source, taken);
    _start = 0;
    _count += taken;
}

unsigned char* TarvinoxBuffer::FreeSpace() {
    if (_start != 0) {
        std::memmove(_data, _data + _start, _count);
        _start = 0;
    }
    return _data + _count;
}

}  // namespace Tarvinox
