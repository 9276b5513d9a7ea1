#include "TransferPace.h"

#include <algorithm>

namespace Tarvinox {

void TransferPace::Moved(uint64_t transferred, Clock::time_point now) {
    const uint64_t rest = _length > _at ? _length - _at : 0;
    // A transfer whose length is not known, or that goes past it, moves by the floor.
    const uint64_t step = rest > 0 ? std::min(kFloorBytes, rest) : kFloorBytes;
    if (transferred < _at || transferred - _at < step) return;
    _at = transferred;
    _since = now;
}

}  // namespace Tarvinox
