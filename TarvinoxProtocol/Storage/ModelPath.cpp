#include "ModelPath.h"

#include <boost/filesystem/path.hpp>
#include <locale>

namespace Tarvinox {

std::string ModelPath::Join(const std::string& base, const std::string& name) {
    boost::filesystem::path joined(base);
    joined /= name;
    return joined.string();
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
    if (!text.empty()) {
        const auto& ctype = std::use_facet<std::ctype<char>>(std::locale());
        ctype.tolower(&text[0], &text[0] + text.size());
    }
    return text;
}

}  // namespace Tarvinox
