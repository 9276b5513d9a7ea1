#include "ShareLevel.h"

#include <algorithm>

namespace Tarvinox {

std::size_t ShareLevel(std::vector<std::size_t> held, std::size_t capacity) {
    std::sort(held.begin(), held.end());
    std::size_t left = capacity;
    std::size_t sharing = held.size() + 1;
    for (const std::size_t bytes : held) {
        // The smallest holder keeps what it holds while that is within an equal division of
        // what is left; from it on, all divide the rest evenly.
        if (bytes > left / sharing) break;
        left -= bytes;
        --sharing;
    }
    return left / sharing;
}

}  // namespace Tarvinox
