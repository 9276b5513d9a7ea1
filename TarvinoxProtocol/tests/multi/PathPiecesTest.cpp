#include <gtest/gtest.h>

#include <boost/filesystem/path.hpp>

#include "PathPieces.h"

namespace {

// The split is held to the file-system library's, on the common forms it reads itself and
// on those it leaves to the library.
TEST(PathPieces, SplitsAsTheFileSystemLibrary) {
    const char* const paths[] = {"/a/b",    "/a",      "a",        "a/b",     "/",      "",       "/a/b/",
                                 "//",      "//a",     "//a/b",    "///a",    "/a//b",  "/a/b//", "a//b",
                                 "/a/./b",  "/a/.",    "/a/..",    ".",       "..",     "./a",    "/.",
                                 "/a b/c",  "/a\\b/c", "/ä/ö",     "/a/b/c/d", "a/",    "/a/:b",  "/-/_"};
    for (const char* path : paths) {
        const boost::filesystem::path split(path);
        const Tarvinox::PathPieces pieces = Tarvinox::PathPieces::Split(path);
        EXPECT_EQ(pieces.parent, split.parent_path().string()) << path;
        EXPECT_EQ(pieces.name, split.filename().string()) << path;
    }
}

}  // namespace
