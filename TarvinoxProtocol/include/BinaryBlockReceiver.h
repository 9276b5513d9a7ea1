#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "DeviceBudget.h"

namespace Tarvinox {

/// Collects an announced binary block of one connection.
class BinaryBlockReceiver {
public:
    BinaryBlockReceiver(void* connection, uint64_t size) : _connection(connection), _rawBinarySize(size) {}

    void* Connection() const { return _connection; }
    /// The block so far, for appending in place.
    std::vector<uint8_t>& GetBinaryBlock() { return _block; }
    uint64_t GetRawBinarySize() const { return _rawBinarySize; }

    /// Takes at most the bytes still missing from the block and returns how many it took;
    /// what follows them belongs to the next line. A dropped block takes them unkept.
    size_t Receive(const uint8_t* data, size_t size);
    /// Charges what the block holds to the device's budget, released with the receiver.
    /// When the budget has no room for it, the block is dropped: what it held is given
    /// back and the rest of it is taken without being kept. False when it was dropped now.
    bool ChargeHeld();
    /// The block was dropped for the budget: it is answered, not handed on.
    bool Dropped() const { return _dropped; }
    /// The announced size was taken.
    bool IsComplete() const { return _received >= _rawBinarySize; }

private:
    void* _connection;
    std::vector<uint8_t> _block;
    uint64_t _rawBinarySize;
    uint64_t _received = 0;  ///< bytes taken, kept or not
    bool _dropped = false;
    DeviceBudget::Charge _charge = DeviceBudget::Charge::PassingFor(_connection);  ///< for `_block`
};

}  // namespace Tarvinox
