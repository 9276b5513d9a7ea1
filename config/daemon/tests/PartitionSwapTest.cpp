// "fw_upgrade" "swap": the kernel command line and the boot-script partition are sandbox
// files bound over /proc/cmdline and /dev/mmcblk1p3.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mount.h>
#include <vector>

#include "DaemonStatus.h"
#include "ExecTestSupport.h"
#include "LogCapture.h"
#include "SyslogListener.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "ZqLogger.h"

namespace {

using namespace exectest;
using zqtest::exists;
using zqtest::LogCapture;
using zqtest::readFile;
using zqtest::SyslogListener;
using zqtest::TempDir;

const std::string kCmdline = "/proc/cmdline";
const std::string kDevice = "/dev/mmcblk1p3";
const std::string kScriptA = "/etc/applinux1.scr";
const std::string kScriptB = "/etc/applinux2.scr";
// The explicit length keeps the bytes after the embedded NUL: 13 characters of text plus \0, \x01
// and \x02 make 16. Without it the string would end at "A", and a copy that stops at NUL would go
// unnoticed.
const std::string kContentA("boot script A\0\x01\x02", 16);
const std::string kContentB = "boot script for partition B";
// Longer than either script (16 and 27 bytes), so a swap must leave a tail of 'P' bytes that the
// tests can check.
const std::string kPartition(64, 'P');

class PartitionSwap : public testing::Test {
protected:
    // A bind mount needs an existing target, so an empty file is created at the device path first.
    // Mounting requires the privilege to do so; if an assertion fails here, the test body is
    // skipped but TearDown still runs.
    void SetUp() override {
        recorder.clear();
        cmdlineFile = dir.write("cmdline", "");
        deviceFile = dir.write("device", kPartition);
        std::ofstream(kScriptA, std::ios::binary) << kContentA;
        std::ofstream(kScriptB, std::ios::binary) << kContentB;
        std::ofstream(kDevice).close();
        ASSERT_EQ(mount(cmdlineFile.c_str(), kCmdline.c_str(), nullptr, MS_BIND, nullptr), 0);
        ASSERT_EQ(mount(deviceFile.c_str(), kDevice.c_str(), nullptr, MS_BIND, nullptr), 0);
    }
    // Unmounting comes first because a mount point cannot be removed. The umount2 results are
    // ignored, since a test may already have detached the device; remove then deletes a plain file
    // or a symlink itself, not the link's target.
    void TearDown() override {
        umount2(kCmdline.c_str(), MNT_DETACH);
        umount2(kDevice.c_str(), MNT_DETACH);
        std::filesystem::remove(kDevice);
        std::filesystem::remove(kScriptA);
        std::filesystem::remove(kScriptB);
    }

    // Rewritten in place: the bound file stays the same.
    void bootedWith(const std::string& line) {
        std::ofstream(cmdlineFile, std::ios::trunc) << line;
        ASSERT_EQ(readFile(kCmdline), line);
    }

    // Shared by all tests through get(), hence the clear() in SetUp.
    HookRecorder& recorder = HookRecorder::get();
    TempDir dir;
    std::string cmdlineFile;
    std::string deviceFile;
};

TEST_F(PartitionSwap, TheOtherPartitionsScriptIsWrittenOverTheStartOfTheScriptPartition) {
    struct Case {
        const char* cmdline;
        const std::string* script;
        const char* response;
        const char* partition;
    };
    // Root on p12 selects script B and answer "2"; root on p13 selects script A and answer "1".
    // When both appear, p12 wins even though p13 comes first.
    const Case cases[] = {
        {"console=ttymxc0,115200 root=/dev/mmcblk1p12 rootwait ro\n", &kContentB, "2", "B"},
        {"root=/dev/mmcblk1p13 rootwait\n", &kContentA, "1", "A"},
        {"root=/dev/mmcblk1p13 root=/dev/mmcblk1p12", &kContentB, "2", "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmdline);
        // Restores all 64 bytes, or the 27-byte script B would leave 11 of its bytes behind the
        // 16-byte script A in the next case. Truncating keeps the bind mount attached.
        std::ofstream(deviceFile, std::ios::trunc) << kPartition;
        bootedWith(c.cmdline);
        SyslogListener listener;
        const ExecReply reply = exec("fw_upgrade", "swap", "not read");
        EXPECT_EQ(reply.response, c.response);
        EXPECT_EQ(reply.status, ExecStatus::Done);
        // Script B must be followed by 37 'P' bytes and script A by 48, so truncating the
        // partition fails as well.
        EXPECT_EQ(readFile(deviceFile), *c.script + kPartition.substr(c.script->size()));
        EXPECT_EQ(auditTexts(listener),
                  std::vector<std::string>{std::string("[CONFIGURATION_CHANGE] Partition "
                                                       "swapped to: ") +
                                           c.partition});
    }
    EXPECT_TRUE(recorder.reboots().empty());
}

TEST_F(PartitionSwap, ACommandLineNamingNeitherPartitionWritesNothing) {
    // p2 and p1 are near misses for p12 and p13, and the third entry names p12 only on its second
    // line, which must not count.
    for (const std::string line :
         {"root=/dev/mmcblk1p2 rootwait", "", "console=ttyS0\nroot=/dev/mmcblk1p12",
          "root=/dev/mmcblk1p1"}) {
        SCOPED_TRACE(line);
        bootedWith(line);
        SyslogListener listener;
        LogCapture log("ExecHandler");
        const ExecReply reply = exec("fw_upgrade", "swap", "");
        EXPECT_EQ(reply.response, "");
        EXPECT_EQ(reply.status, ExecStatus::Failed);
        EXPECT_EQ(readFile(deviceFile), kPartition);
        EXPECT_TRUE(auditTexts(listener).empty());
        // Without a newline, find gives npos and substr keeps the whole line; the third entry
        // yields "console=ttyS0".
        const std::string first = line.substr(0, line.find('\n'));
        EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR,
                                         "Unable to find Rootfs Partition in cmdLine file :" +
                                             first));
    }
}

TEST_F(PartitionSwap, AMissingScriptOrDeviceNodeOrALinkInItsPlaceFailsAndWritesNothing) {
    // Root on p13 makes script A the one needed, so removing it is what breaks the swap.
    bootedWith("root=/dev/mmcblk1p13");
    std::filesystem::remove(kScriptA);
    {
        LogCapture log("ExecHandler");
        EXPECT_EQ(exec("fw_upgrade", "swap", "").status, ExecStatus::Failed);
        EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR,
                                         "Unable to open /etc/applinux1.scr or /dev/mmcblk1p3"));
        EXPECT_EQ(readFile(deviceFile), kPartition);
    }
    // Puts the script back so that the missing device node is the only reason left to fail.
    std::ofstream(kScriptA, std::ios::binary) << kContentA;
    ASSERT_EQ(umount2(kDevice.c_str(), MNT_DETACH), 0);
    std::filesystem::remove(kDevice);
    EXPECT_EQ(exec("fw_upgrade", "swap", "").status, ExecStatus::Failed);
    // Opening the path with creation allowed would leave a regular file in /dev.
    EXPECT_FALSE(exists(kDevice));

    // A link in the node's place is never written through.
    std::filesystem::create_symlink(deviceFile, kDevice);
    EXPECT_EQ(exec("fw_upgrade", "swap", "").status, ExecStatus::Failed);
    EXPECT_EQ(readFile(deviceFile), kPartition);
    EXPECT_TRUE(std::filesystem::is_symlink(kDevice));
}

}  // namespace
