// A file written beside the one it replaces: made only where nothing is, written through
// the descriptor that made it, and given the target's name only once whole and only while
// its own name still names it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "FileReplacement.h"
#include "TempDir.h"
#include "TestDirectory.h"
#include "TestFiles.h"

namespace {

using FileReplacement::NewFile;

/// The permission bits of the file at `path`.
mode_t ModeOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class FileReplacementTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(directory.Path().empty());
        zqtest::writeFile(outside, "secret");
        ASSERT_EQ(::chmod(outside.c_str(), 0600), 0);
        zqtest::writeFile("target", "old");
    }

    /// The outside file is as it was made.
    void ExpectOutsideUnchanged() const {
        EXPECT_EQ(zqtest::readFile(outside), "secret");
        EXPECT_EQ(ModeOf(outside), 0600u);
    }

    sturmetest::TestDirectory directory;
    zqtest::TempDir elsewhere;
    const std::string outside = elsewhere / "outside";
};

TEST_F(FileReplacementTest, AWholeFileTakesTheTargetsPlaceAndOneGivenUpGoes) {
    {
        NewFile given("new");
        ASSERT_TRUE(given.IsOpen());
        EXPECT_TRUE(given.Write("abc", 3));
        EXPECT_FALSE(given.Replace("target")) << "not synced";
    }
    EXPECT_FALSE(std::filesystem::exists("new"));
    EXPECT_EQ(zqtest::readFile("target"), "old");
    NewFile whole("new");
    ASSERT_TRUE(whole.IsOpen());
    EXPECT_TRUE(whole.SetMode(0640));
    EXPECT_TRUE(whole.Write("abc", 3));
    EXPECT_TRUE(whole.Sync());
    EXPECT_FALSE(whole.Write("d", 1)) << "closed";
    EXPECT_TRUE(whole.Replace("target"));
    EXPECT_EQ(zqtest::readFile("target"), "abc");
    EXPECT_EQ(ModeOf("target"), 0640u);
    EXPECT_FALSE(std::filesystem::exists("new"));
}

TEST_F(FileReplacementTest, AFileTakesANameNoFileHasAndNeverAFoldersPlace) {
    std::filesystem::create_directory("folder");
    zqtest::writeFile("folder/kept", "kept");
    struct Case {
        const char* target;
        bool replaced;
    };
    for (const Case& c : {Case{"missing", true}, Case{"folder", false}}) {
        {
            NewFile file("new");
            ASSERT_TRUE(file.IsOpen()) << c.target;
            EXPECT_TRUE(file.Write("abc", 3)) << c.target;
            EXPECT_TRUE(file.Sync()) << c.target;
            EXPECT_EQ(file.Replace(c.target), c.replaced) << c.target;
        }
        EXPECT_FALSE(std::filesystem::exists("new")) << c.target;
    }
    EXPECT_EQ(zqtest::readFile("missing"), "abc");
    EXPECT_EQ(zqtest::readFile("folder/kept"), "kept");
}

TEST_F(FileReplacementTest, NothingIsMadeWhereSomethingIsAndWhatIsThereStays) {
    ASSERT_EQ(::symlink(outside.c_str(), "link"), 0);
    zqtest::writeFile("file", "other");
    for (const char* name : {"link", "file"}) {
        NewFile file(name);
        EXPECT_FALSE(file.IsOpen()) << name;
        EXPECT_FALSE(file.Write("x", 1)) << name;
        EXPECT_FALSE(file.Sync()) << name;
    }
    EXPECT_TRUE(std::filesystem::is_symlink("link"));
    EXPECT_EQ(zqtest::readFile("file"), "other");
    ExpectOutsideUnchanged();
}

TEST_F(FileReplacementTest, ANameSwappedForALinkIsNeitherWrittenThroughNorRenamedIntoPlace) {
    {
        NewFile file("new");
        ASSERT_TRUE(file.IsOpen());
        // Another program puts a link to the outside file in its place.
        ASSERT_EQ(::unlink("new"), 0);
        ASSERT_EQ(::symlink(outside.c_str(), "new"), 0);
        EXPECT_TRUE(file.SetMode(0644));
        EXPECT_TRUE(file.Write("put bytes", 9));
        EXPECT_TRUE(file.Sync());
        EXPECT_FALSE(file.Replace("target"));
        ExpectOutsideUnchanged();
        EXPECT_EQ(zqtest::readFile("target"), "old");
    }
    // What was put there goes with the file.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("new")));
    ExpectOutsideUnchanged();
}

}  // namespace
