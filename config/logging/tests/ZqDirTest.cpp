/*
 * Tests the zqDir functions and the disk space queries on real files inside a temporary directory.
 * Most tests build a small tree with plain system calls, run one operation on it, and then look at
 * the file system as well as at the return value. Failure is -1 for the directory functions and 0
 * for the disk sizes. Two tests change the current directory, which belongs to the whole process,
 * and put it back before they end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "TestFiles.h"
#include "ZqDir.h"
#include "ZqDisk.h"
#include "ZqTempDir.h"

namespace {

using zqtest::exists;
using zqtest::readFile;
using zqtest::writeFile;

class DirTest : public TempDirTest {};

// Uses stat, which follows symbolic links, so a link to a directory counts too.
bool isDirectory(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Every entry zqDirRead gives for the directory, with its type.
std::map<std::string, uint16_t> readAll(const std::string& path) {
    // Keyed by name, because the order in which a directory is read is not defined. The result is
    // empty when the open fails; otherwise "." and ".." are included, and callers must allow for
    // them.
    std::map<std::string, uint16_t> entries;
    ZqDir dir = {};
    if (zqDirOpen(path.c_str(), &dir) != 0) return entries;
    ZqDirEntry entry = {};
    while (zqDirRead(&dir, &entry) == 0) entries[entry.name] = entry.type;
    zqDirClose(&dir);
    return entries;
}

TEST_F(DirTest, MakeCreatesEveryMissingLevel) {
    // One level exists beforehand, so the call has to pass over it and create only b and c.
    ASSERT_EQ(mkdir(path("a").c_str(), 0700), 0);
    EXPECT_EQ(zqDirMake(path("a/b/c").c_str()), 0);
    EXPECT_TRUE(isDirectory(path("a/b")));
    EXPECT_TRUE(isDirectory(path("a/b/c")));
    struct stat status;
    ASSERT_EQ(stat(path("a/b").c_str(), &status), 0);
    // The mask can only be read by setting it, so it is set to zero and restored at once. With a
    // mask of 022 the new directory must have mode 0755, with 077 it must have 0700.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(status.st_mode & 0777, 0755u & ~mask);

    EXPECT_EQ(zqDirMake(path("a/b/c").c_str()), 0) << "an existing path is fine";
    EXPECT_EQ(zqDirMake(path("x//y/").c_str()), 0) << "runs of separators, trailing one";
    EXPECT_TRUE(isDirectory(path("x/y")));
}

TEST_F(DirTest, MakeFailsWhenAFileIsInTheWayOrThePathIsTooLong) {
    writeFile(path("file"), "x");
    EXPECT_EQ(zqDirMake(path("file/sub").c_str()), -1);
    EXPECT_EQ(zqDirMake(nullptr), -1);

    const std::string longPath = path(std::string(1100, 'd'));
    EXPECT_EQ(zqDirMake(longPath.c_str()), -1);
    EXPECT_FALSE(exists(longPath.substr(0, 1023))) << "a cut path is never made";
}

TEST_F(DirTest, ReadGivesNamesAndTypes) {
    writeFile(path("plain"), "x");
    mkdir(path("sub").c_str(), 0755);
    // The link points to a regular file but must be reported as a link: the type describes the
    // entry, not its target.
    symlink("plain", path("link").c_str());
    mkfifo(path("pipe").c_str(), 0600);
    const auto entries = readAll(path());
    const std::map<std::string, uint16_t> expected = {
        {".", ZQ_DIR_TYPE_DIRECTORY},   {"..", ZQ_DIR_TYPE_DIRECTORY},
        {"plain", ZQ_DIR_TYPE_REGULAR}, {"sub", ZQ_DIR_TYPE_DIRECTORY},
        {"link", ZQ_DIR_TYPE_SYMLINK},  {"pipe", ZQ_DIR_TYPE_FIFO}};
    EXPECT_EQ(entries, expected);
}

TEST_F(DirTest, OpenReadCloseRefuseWhatIsNotOpen) {
    ZqDir dir = {};
    EXPECT_EQ(zqDirOpen(path("missing").c_str(), &dir), -1);
    EXPECT_EQ(zqDirOpen(nullptr, &dir), -1);
    EXPECT_EQ(zqDirOpen(path().c_str(), nullptr), -1);
    ZqDirEntry entry = {};
    // The failed opens above leave the zeroed handle closed, so reading and closing must both
    // refuse it.
    EXPECT_EQ(zqDirRead(&dir, &entry), -1);
    EXPECT_EQ(zqDirClose(&dir), -1);

    ASSERT_EQ(zqDirOpen(path().c_str(), &dir), 0);
    while (zqDirRead(&dir, &entry) == 0) {
    }
    EXPECT_EQ(zqDirRead(&dir, &entry), -1) << "still at the end";
    EXPECT_EQ(zqDirClose(&dir), 0);
    EXPECT_EQ(zqDirClose(&dir), -1) << "closed once only";
}

TEST_F(DirTest, GetAndChangeTheCurrentDirectory) {
    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    // The current directory is reported with links resolved, so the temporary path has to be
    // resolved before the two are compared.
    char real[PATH_MAX];
    ASSERT_NE(realpath(path().c_str(), real), nullptr);

    EXPECT_EQ(zqDirChange(path().c_str()), 0);
    char now[256] = {};
    EXPECT_EQ(zqDirGet(now), 0);
    EXPECT_STREQ(now, real);
    EXPECT_EQ(zqDirChange(path("missing").c_str()), -1);
    EXPECT_EQ(zqDirGet(nullptr), -1);
    ASSERT_EQ(chdir(before), 0);
}

TEST_F(DirTest, RemoveTakesOnlyEmptyDirectories) {
    mkdir(path("empty").c_str(), 0755);
    mkdir(path("full").c_str(), 0755);
    writeFile(path("full/f"), "x");
    EXPECT_EQ(zqDirRemove(path("empty").c_str()), 0);
    EXPECT_FALSE(exists(path("empty")));
    EXPECT_EQ(zqDirRemove(path("full").c_str()), -1);
    EXPECT_TRUE(exists(path("full/f")));
}

TEST_F(DirTest, RemoveRecursivelyTakesTheWholeTree) {
    // Both functions must behave alike, so each gets a freshly built tree with a nested file and
    // one at the top.
    for (auto remove : {zqDirRemoveRecursively, zqDirDelete}) {
        ASSERT_EQ(zqDirMake(path("tree/a/b").c_str()), 0);
        writeFile(path("tree/a/b/f"), "x");
        writeFile(path("tree/g"), "y");
        EXPECT_EQ(remove(path("tree").c_str()), 0);
        EXPECT_FALSE(exists(path("tree")));
    }
    EXPECT_EQ(zqDirRemoveRecursively(nullptr), -1);
}

TEST_F(DirTest, RemoveRecursivelyTakesThePathAsOneNameWhateverItHolds) {
    // Run from the temp dir, so a shell (were one used) would leave its markers there.
    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(chdir(path().c_str()), 0);
    const std::string odd = path("two words; touch marker $(touch marker2)");
    ASSERT_EQ(mkdir(odd.c_str(), 0755), 0);
    // This is the part of the odd path before the blank. If the path were split there, this
    // directory would be removed instead.
    mkdir(path("two").c_str(), 0755);
    EXPECT_EQ(zqDirRemoveRecursively(odd.c_str()), 0);
    ASSERT_EQ(chdir(before), 0);
    EXPECT_FALSE(exists(odd));
    EXPECT_FALSE(exists(path("marker")));
    EXPECT_FALSE(exists(path("marker2"))) << "no shell ran the path";
    EXPECT_TRUE(exists(path("two"))) << "the path was not split at the blank";
}

TEST_F(DirTest, CopyTakesTheRegularFilesOnly) {
    mkdir(path("from").c_str(), 0755);
    mkdir(path("to").c_str(), 0755);
    mkdir(path("from/sub").c_str(), 0755);
    writeFile(path("from/sub/deep"), "deep");
    writeFile(path("from/one"), "first file");
    writeFile(path("from/two"), std::string(3000, 'z'));
    EXPECT_EQ(zqDirCopy(path("from").c_str(), path("to").c_str()), 0);
    EXPECT_EQ(readFile(path("to/one")), "first file");
    EXPECT_EQ(readFile(path("to/two")), std::string(3000, 'z'));
    EXPECT_FALSE(exists(path("to/sub")));
    // Four entries are ".", "..", "one" and "two", so nothing besides the two regular files was
    // copied.
    EXPECT_EQ(readAll(path("to")).size(), 4u);
}

TEST_F(DirTest, CopyFailsWithoutSourceOrDestination) {
    mkdir(path("from").c_str(), 0755);
    writeFile(path("from/one"), "x");
    EXPECT_EQ(zqDirCopy(path("missing").c_str(), path().c_str()), -1);
    EXPECT_EQ(zqDirCopy(path("from").c_str(), path("missing").c_str()), -1);
    EXPECT_EQ(zqDirCopy(nullptr, path().c_str()), -1);
}

// A subdirectory that still holds something stays with its contents, and the call succeeds all the
// same. The cleaned directory itself stays too, and hidden files are removed like others.
TEST_F(DirTest, CleanRemovesFilesAndEmptySubdirectories) {
    writeFile(path("a"), "1");
    writeFile(path(".hidden"), "2");
    mkdir(path("empty").c_str(), 0755);
    mkdir(path("full").c_str(), 0755);
    writeFile(path("full/kept"), "3");
    EXPECT_EQ(zqDirClean(path().c_str()), 0);
    auto entries = readAll(path());
    entries.erase(".");
    entries.erase("..");
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.count("full"), 1u);
    EXPECT_TRUE(exists(path("full/kept")));
    EXPECT_EQ(zqDirClean(path("missing").c_str()), -1);
}

TEST_F(DirTest, ListWritesOneNamePerLine) {
    // Lies beside the listed directory and not in it, so the listing does not contain its own
    // output file.
    const std::string listing = path("listing");
    FILE* out = fopen(listing.c_str(), "w");
    ASSERT_NE(out, nullptr);
    mkdir(path("listed").c_str(), 0755);
    writeFile(path("listed/alpha"), "");
    mkdir(path("listed/beta").c_str(), 0755);
    EXPECT_EQ(zqDirList(fileno(out), path("listed").c_str()), 0);
    fclose(out);

    std::set<std::string> lines;
    std::istringstream text(readFile(listing));
    // Collected in a set, because the names may come in whatever order the directory gives them.
    for (std::string line; std::getline(text, line);) lines.insert(line);
    EXPECT_EQ(lines, (std::set<std::string>{".", "..", "alpha", "beta"}));
    // Reading by lines accepts a last line without a newline, so the final one is checked
    // separately.
    EXPECT_EQ(readFile(listing).back(), '\n');
    EXPECT_EQ(zqDirList(1, nullptr), -1);
    EXPECT_EQ(zqDirList(1, path("missing").c_str()), -1);
}

TEST_F(DirTest, DiskSpaceOfAPathMatchesTheFileSystem) {
    struct statvfs fs;
    ASSERT_EQ(statvfs(path().c_str(), &fs), 0);
    // The block count is widened to 64 bits before multiplying, so a large file system cannot
    // overflow the product where the count's own type is narrower.
    EXPECT_EQ(zqDiskPathSize(path().c_str()), uint64_t{fs.f_blocks} * fs.f_frsize);
    // Free space moves as other programs write; it stays within the size.
    EXPECT_GT(zqDiskPathFree(path().c_str()), 0u);
    EXPECT_LE(zqDiskPathFree(path().c_str()), zqDiskPathSize(path().c_str()));
    EXPECT_EQ(zqDiskPathSize(path("missing").c_str()), 0u);
    EXPECT_EQ(zqDiskPathFree(path("missing").c_str()), 0u);
    EXPECT_EQ(zqDiskPathSize(nullptr), 0u);
}

}  // namespace
