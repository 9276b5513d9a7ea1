#include "PathPieces.h"

#include <boost/filesystem/path.hpp>

namespace Tarvinox {

PathPieces PathPieces::Split(const std::string& path) {
    // Doubled slashes (a root name, or separators the library folds) and a trailing slash
    // (a "." name) are the library's to read.
    if (path.empty() || path.back() == '/' || path.find("//") != std::string::npos) {
        const boost::filesystem::path split(path);
        return PathPieces{split.parent_path().string(), split.filename().string()};
    }
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return PathPieces{std::string(), path};
    return PathPieces{path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

}  // namespace Tarvinox
