#pragma once

#include <cctype>
#include <string>

namespace Tarvinox {

/// Command words and parameter names are keyed by their lower-cased form (the process's C
/// locale decides what "lower" means).
inline std::string LowerCase(const std::string& text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace Tarvinox
