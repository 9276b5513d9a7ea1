#pragma once

#include <cctype>
#include <string>

namespace lineserver {

/// Command words and markers are compared without regard to case.
inline std::string LowerCaseWord(const std::string& word) {
    std::string lower(word);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace lineserver
