#pragma once

#include <cctype>
#include <string>

namespace Tarvinox {

/// Command words and parameter names are keyed by their lower-cased form (the process's C
/// locale decides what "lower" means).
/// Taken by value: a C text becomes its one copy, lowered in place.
inline std::string LowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace Tarvinox
