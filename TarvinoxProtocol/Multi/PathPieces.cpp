#include "PathPieces.h"

#include <boost/filesystem/path.hpp>

namespace Tarvinox {

namespace {

/// Where the last slash of a path of the common form is (npos for none), or npos in
/// `common` false when the path is empty, ends with a slash or doubles one.
std::size_t LastSlash(const std::string& path, bool& common) {
    common = !path.empty() && path.back() != '/';
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; common && i < path.size(); ++i) {
        if (path[i] != '/') continue;
        common = last == std::string::npos || last + 1 != i;
        last = i;
    }
    return last;
}

}  // namespace

PathPieces PathPieces::Split(const std::string& path) {
    bool common = false;
    const std::size_t slash = LastSlash(path, common);
    // Doubled slashes (a root name, or separators the library folds) and a trailing slash
    // (a "." name) are the library's to read.
    if (!common) {
        const boost::filesystem::path split(path);
        return PathPieces{split.parent_path().string(), split.filename().string()};
    }
    if (slash == std::string::npos) return PathPieces{std::string(), path};
    return PathPieces{std::string(path, 0, slash == 0 ? 1 : slash), std::string(path, slash + 1)};
}

}  // namespace Tarvinox
