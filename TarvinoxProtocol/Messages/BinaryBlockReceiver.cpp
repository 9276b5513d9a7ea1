/*
 * Collects a block of known size from successive chunks and charges its memory to a budget.
 */
#include "BinaryBlockReceiver.h"

#include <algorithm>

namespace Tarvinox {

size_t BinaryBlockReceiver::Receive(const uint8_t* data, size_t size) {
    if (IsComplete()) return 0;
    // Takes no more than the block still lacks: with 10 bytes expected and 8 received, a chunk of
    // 5 yields 2, and the return value tells the caller that 3 are left over.
    const size_t taken = static_cast<size_t>(std::min<uint64_t>(size, _rawBinarySize - _received));
    if (!_dropped) _block.insert(_block.end(), data, data + taken);
    _received += taken;
    return taken;
}

bool BinaryBlockReceiver::ChargeHeld() {
    if (_dropped || _charge.Resize(_block.capacity())) return true;
    // Swapping with an empty vector gives the memory back, which clear() need not do. Receive
    // still counts the bytes that follow, so the block is consumed to its end.
    std::vector<uint8_t>().swap(_block);
    _charge.Clear();
    _dropped = true;
    return false;
}

}  // namespace Tarvinox
