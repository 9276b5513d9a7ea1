#pragma once

#include <string>

namespace Tarvinox {

/// A parameter path's object path and last piece, as the file-system library's
/// parent_path() and filename() give them ("/a/b" gives "/a" and "b", "/a" gives "/" and
/// "a", "b" gives "" and "b"). The common form (no doubled or trailing slash) is split
/// where its last slash is, without building a file-system path.
struct PathPieces {
    std::string parent;
    std::string name;

    static PathPieces Split(const std::string& path);
};

}  // namespace Tarvinox
