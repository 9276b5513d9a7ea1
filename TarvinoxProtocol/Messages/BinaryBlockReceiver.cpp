#include "BinaryBlockReceiver.h"

#include <algorithm>

namespace Tarvinox {

size_t BinaryBlockReceiver::Receive(const uint8_t* data, size_t size) {
    if (IsComplete()) return 0;
    const size_t taken = static_cast<size_t>(std::min<uint64_t>(size, _rawBinarySize - _block.size()));
    _block.insert(_block.end(), data, data + taken);
    return taken;
}

}  // namespace Tarvinox
