#pragma once

#include <cmath>
#include <limits>

namespace Tarvinox {

/// `value` truncated toward zero into Int, clamped to Int's range; NaN gives 0. A plain
/// cast of an out-of-range double is undefined.
template <typename Int>
Int SaturatingTruncate(double value) {
    if (std::isnan(value)) return 0;
    // Both limits are powers of two (or one less), so the comparisons below are exact.
    const double low = static_cast<double>(std::numeric_limits<Int>::min());
    const double high = -low;
    if (value <= low) return std::numeric_limits<Int>::min();
    if (value >= high) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

}  // namespace Tarvinox
