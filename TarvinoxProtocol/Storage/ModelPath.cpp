#include "ModelPath.h"

#include <algorithm>
#include <locale>

namespace Tarvinox {

std::string ModelPath::Join(const std::string& base, const std::string& name) {
    if (name.empty()) return base;
    std::string joined;
    joined.reserve(base.size() + 1 + name.size());
    joined = base;
    if (!joined.empty() && joined.back() != '/' && name.front() != '/') joined += '/';
    joined += name;
    return joined;
}

std::vector<std::string> ModelPath::Split(const std::string& path) {
    std::vector<std::string> pieces;
    ForEachPiece(path, [&pieces](const char* first, const char* last) {
        pieces.emplace_back(first, last);
        return true;
    });
    return pieces;
}

std::string ModelPath::LowerCase(std::string text) {
    LowerCase(text.data(), text.data() + text.size());
    return text;
}

void ModelPath::LowerCase(char* first, char* last) {
    // A text of ASCII without capitals is its own lower case in every locale: most paths
    // are, and looking the locale up costs more than the path.
    const bool lower = std::none_of(first, last, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || (byte >= 'A' && byte <= 'Z');
    });
    if (lower) return;
    const auto& ctype = std::use_facet<std::ctype<char>>(std::locale());
    ctype.tolower(first, last);
}

}  // namespace Tarvinox
