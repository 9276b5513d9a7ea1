#pragma once

#include <cstddef>
#include <vector>

namespace Tarvinox {

/// The equal share of `capacity` bytes among holders holding `held` bytes each and one
/// more that would take all it may: those holding less than an equal division keep what
/// they hold, and the rest is divided evenly among the others and that one. It is what
/// that one may hold, and what the others may hold beside it.
std::size_t ShareLevel(std::vector<std::size_t> held, std::size_t capacity);

}  // namespace Tarvinox
