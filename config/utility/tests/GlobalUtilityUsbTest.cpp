/*
 * Runs GlobalUtility's own USB lookups on the mount folder named by USB_MOUNT_DIR, first without
 * the folder, then with sticks, a link and names that point outside. It is one sequence: each step
 * relies on the folders left by the one before, and the mount folder is removed at the start and
 * at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ConfigConstants.h"
#include "GlobalUtility.h"
#include "LogCapture.h"

namespace {

namespace fs = std::filesystem;

// The device's own USB folder, inside the sandbox.
TEST(GlobalUtilityUsb, SticksUnderTheDevicesMountFolder) {
    const zqtest::LogCapture log("GlobalUtility");
    fs::remove_all(USB_MOUNT_DIR);
    std::string name = "backup.json";
    EXPECT_EQ(GlobalUtility::checkIfUsbExist(), "");
    EXPECT_FALSE(GlobalUtility::checkIfUsbFileExists(name));
    EXPECT_EQ(name, "backup.json") << "no mount folder: the name is left alone";

    fs::create_directories(USB_MOUNT_DIR + "sda1-3");
    fs::create_directories(USB_MOUNT_DIR + "sdb1-12");
    std::ofstream(USB_MOUNT_DIR + "sda1-3/backup.json") << "{}";
    EXPECT_EQ(GlobalUtility::checkIfUsbExist(), USB_MOUNT_DIR + "sdb1-12");
    // The two lookups may name different sticks: "sdb1-12" was inserted last, but only "sda1-3"
    // holds the file.
    EXPECT_TRUE(GlobalUtility::checkIfUsbFileExists(name));
    EXPECT_EQ(name, USB_MOUNT_DIR + "sda1-3/backup.json");

    // A link among the sticks is none, however late its mark: what is read from or written
    // to a stick stays in its folder.
    fs::create_directories("/var/run/elsewhere");
    std::ofstream("/var/run/elsewhere/backup.json") << "{}";
    fs::create_directory_symlink("/var/run/elsewhere", USB_MOUNT_DIR + "sdz1-99");
    // The link's mark 99 would beat 12 if links counted as sticks.
    EXPECT_EQ(GlobalUtility::checkIfUsbExist(), USB_MOUNT_DIR + "sdb1-12");
    name = "backup.json";
    EXPECT_TRUE(GlobalUtility::checkIfUsbFileExists(name));
    EXPECT_EQ(name, USB_MOUNT_DIR + "sda1-3/backup.json");
    fs::remove_all("/var/run/elsewhere");

    name = "missing.json";
    EXPECT_FALSE(GlobalUtility::checkIfUsbFileExists(name));
    EXPECT_EQ(name, "/missing.json");

    std::ofstream("/var/run/outside.json") << "{}";
    name = "../outside.json";
    EXPECT_FALSE(GlobalUtility::checkIfUsbFileExists(name));
    EXPECT_EQ(name, "../outside.json");
    name = "outside.json";
    // A plain name passes the name check, so this fails only if the folder entry ".." is searched
    // like a stick.
    EXPECT_FALSE(GlobalUtility::checkIfUsbFileExists(name)) << "the mount folder's \"..\"";
    fs::remove_all(USB_MOUNT_DIR);
}

}  // namespace
