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
    /// what follows them belongs to the next line.
    size_t Receive(const uint8_t* data, size_t size);
    /// Charges what the block holds to the device's budget, released with the receiver;
    /// false when the budget has no room for it.
    bool ChargeHeld() { return _charge.Resize(_block.capacity()); }
    /// The block holds at least the announced size.
    bool IsComplete() const { return _block.size() >= _rawBinarySize; }

private:
    void* _connection;
    std::vector<uint8_t> _block;
    uint64_t _rawBinarySize;
    DeviceBudget::Charge _charge = DeviceBudget::Charge::PassingFor(_connection);  ///< for `_block`
};

}  // namespace Tarvinox
