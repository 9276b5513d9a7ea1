#pragma once

#include <cstdint>

namespace Tarvinox {

/// A fixed FIFO of bytes, held by value. Free space is always kCapacity minus the bytes
/// held: appending first moves the held bytes to the front.
class TarvinoxBuffer {
public:
    static constexpr uint32_t kCapacity = 8192;

    TarvinoxBuffer();

    /// Empties the buffer and clears its data.
    void Init();
    void Reset();

    /// Free space: kCapacity minus the bytes held.
    uint32_t Avail() const;
    /// Takes up to `length` bytes from `source` behind the held ones; `length` receives
    /// the count taken (0 when the buffer is full). Returns `source` advanced by it.
    const unsigned char* Append(const unsigned char* source, uint32_t& length);
    /// Gives up to `length` of the oldest bytes to `destination` (a null destination
    /// discards them); `length` receives the count given. Returns `destination` advanced
    /// by it (null for a null destination).
    unsigned char* Emit(unsigned char* destination, uint32_t& length);
    /// Puts up to `length` bytes from `source` back in front of the held ones, as far as
    /// they fit; `length` receives the count put back.
    void PutBack(const unsigned char* source, uint32_t& length);
    /// Moves the held bytes to the front; returns where the free space begins.
    unsigned char* FreeSpace();

    uint32_t _count;                ///< bytes held
    uint32_t _start;                ///< offset of the first held byte; 0 when none is held
    unsigned char _data[kCapacity]; ///< the bytes
};

}  // namespace Tarvinox
