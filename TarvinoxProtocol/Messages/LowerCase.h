#pragma once

#include <boost/algorithm/string/case_conv.hpp>

#include <string>

namespace Tarvinox {

/// Command words and parameter names are keyed by their lower-cased form (the process
/// locale decides what "lower" means).
inline std::string LowerCase(const std::string& text) {
    return boost::algorithm::to_lower_copy(text);
}

}  // namespace Tarvinox
