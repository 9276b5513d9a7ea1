// The data partition's space and user area live under /opt, so these run in the sandbox
// (where /opt is a private tmpfs).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/statvfs.h>

#include "ZqDisk.h"

namespace {

namespace fs = std::filesystem;

// Multiplies in 64 bits, because the block count and the fragment size can overflow a narrower
// type. A path that statvfs cannot read gives 0, so a missing directory adds nothing to an
// expected sum.
uint64_t totalOf(const char* path) {
    struct statvfs status;
    if (statvfs(path, &status) != 0) return 0;
    return uint64_t{status.f_blocks} * status.f_frsize;
}

void touch(const fs::path& file) {
    std::ofstream out(file);
    out << "x";
}

struct DiskTest : testing::Test {
    // Removing a path that does not exist is no error, so the first run works as well. Clearing
    // both before and after keeps the missing-directory test independent of test order.
    void SetUp() override { fs::remove_all(ZQ_DATA_DIR); }
    void TearDown() override { fs::remove_all(ZQ_DATA_DIR); }
};

TEST_F(DiskTest, SizeWithoutTheDataDirectoryIsThatOfRootAlone) {
    EXPECT_EQ(zqDiskSize(), totalOf("/"));
    EXPECT_EQ(zqDiskFree(), 0u);
}

TEST_F(DiskTest, SizeAndFreeSpaceOfTheDataPartition) {
    fs::create_directories(ZQ_USER_DIR);
    EXPECT_EQ(zqDiskSize(), totalOf(ZQ_DATA_DIR) + totalOf("/"));
    struct statvfs status;
    ASSERT_EQ(statvfs(ZQ_DATA_DIR, &status), 0);
    // Free space counts the blocks open to unprivileged users, unlike the total, which is built
    // from f_blocks.
    EXPECT_EQ(zqDiskFree(), uint64_t{status.f_bavail} * status.f_frsize);
}

TEST_F(DiskTest, CleanEmptiesTheUserAreaAndRemovesTheToken) {
    fs::create_directories(fs::path(ZQ_USER_DIR) / "empty");
    fs::create_directories(fs::path(ZQ_USER_DIR) / "full");
    touch(fs::path(ZQ_USER_DIR) / "file");
    // This one file keeps the folder "full" from being empty, which is why the folder survives the
    // clean while "empty" goes.
    touch(fs::path(ZQ_USER_DIR) / "full" / "kept");
    touch(fs::path(ZQ_DATA_DIR) / "PROG.TKN");
    touch(fs::path(ZQ_DATA_DIR) / "other");

    EXPECT_EQ(zqDiskClean(), 0);
    EXPECT_FALSE(fs::exists(fs::path(ZQ_USER_DIR) / "file"));
    EXPECT_FALSE(fs::exists(fs::path(ZQ_USER_DIR) / "empty"));
    EXPECT_TRUE(fs::exists(fs::path(ZQ_USER_DIR) / "full" / "kept")) << "only empty folders go";
    EXPECT_FALSE(fs::exists(fs::path(ZQ_DATA_DIR) / "PROG.TKN"));
    EXPECT_TRUE(fs::exists(fs::path(ZQ_DATA_DIR) / "other"));

    EXPECT_EQ(zqDiskClean(), -1) << "the token is gone now";
}

TEST_F(DiskTest, CleanWithoutTheUserAreaFails) {
    fs::create_directories(ZQ_DATA_DIR);
    touch(fs::path(ZQ_DATA_DIR) / "PROG.TKN");
    EXPECT_EQ(zqDiskClean(), -1);
    // The call must fail before it reaches the token, so a failed clean leaves the token for a
    // later attempt.
    EXPECT_TRUE(fs::exists(fs::path(ZQ_DATA_DIR) / "PROG.TKN"));
}

}  // namespace
