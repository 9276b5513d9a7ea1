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
    std::string::size_type start = 0;
    while (start <= path.size()) {
        std::string::size_type end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) pieces.emplace_back(path, start, end - start);
        start = end + 1;
    }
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
