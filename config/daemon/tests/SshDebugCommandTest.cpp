// "ssh_debug": the authorised key file, the SSH socket unit (the sandbox's recording
// systemctl) and the reboot.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ConfigConstants.h"
#include "DaemonStatus.h"
#include "ExecTestSupport.h"
#include "FakeCommands.h"
#include "TestFiles.h"

namespace {

using namespace exectest;
using zqtest::clearFakeCommands;
using zqtest::exists;
using zqtest::fakeCommands;
using zqtest::FakeFailure;
using zqtest::fileMode;
using zqtest::readFile;

// Runs the "ssh_debug" command through exec and checks the reply, the key file, the recorded
// commands and the recorded reboots. Starting writes the key and then starts the socket; stopping
// removes the key and stops the socket, unless a reboot is asked for, which skips both. The
// recorder and the command list outlive a single test, so the fixture clears them and makes the
// key folder anew.
const std::string kKeyFolder = "/var/run/dropbear/.ssh";
const std::string kKey = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFakeKeyForTests debug@bench";
const std::string kStarted = "SSH debug mode enabled";
const std::string kRemoved =
    "Removed the ssh public key - device should be rebooted to kill active ssh sessions";
const std::string kStart = "systemctl start dropbear.socket";
const std::string kStop = "systemctl stop dropbear.socket";

class SshDebug : public testing::Test {
protected:
    void SetUp() override {
        recorder.clear();
        clearFakeCommands();
        std::filesystem::remove_all("/var/run/dropbear");
        std::filesystem::create_directories(kKeyFolder);
    }

    HookRecorder& recorder = HookRecorder::get();
};

TEST_F(SshDebug, StartWritesExactlyTheKeyForItsOwnerOnlyAndStartsTheSocket) {
    // An ordinary key, an empty one, and text with a line break and a shell substitution: each has
    // to reach the file byte for byte, with nothing added or expanded.
    for (const std::string& key : {kKey, std::string(), kKey + "\nsecond line $(reboot)"}) {
        SCOPED_TRACE(key);
        // The file exists beforehand with the default mode, so the checks below also show that old
        // content is cut off, most plainly for the empty key, and that the mode of an existing
        // file becomes 0600.
        std::ofstream(SSH_AUTHORIZED_KEY_PATH) << "an older, longer key text that must go away";
        clearFakeCommands();
        const ExecReply reply = exec("ssh_debug", "start", key);
        EXPECT_EQ(reply.response, kStarted);
        EXPECT_EQ(reply.status, ExecStatus::Done);
        EXPECT_EQ(readFile(SSH_AUTHORIZED_KEY_PATH), key);
        EXPECT_EQ(fileMode(SSH_AUTHORIZED_KEY_PATH), 0600);
        EXPECT_EQ(fakeCommands(), std::vector<std::string>{kStart});
    }
    EXPECT_TRUE(recorder.reboots().empty());
}

TEST_F(SshDebug, StartWithoutTheKeyFolderFailsAndStartsNothing) {
    // The command does not create the folder itself. The key is written first, so when that fails
    // the socket is never started.
    std::filesystem::remove_all("/var/run/dropbear");
    const ExecReply reply = exec("ssh_debug", "start", kKey);
    EXPECT_EQ(reply.response, "Unable to write SSH key");
    EXPECT_EQ(reply.status, ExecStatus::Failed);
    EXPECT_TRUE(fakeCommands().empty());
}

TEST_F(SshDebug, ASocketThatDoesNotStartIsReportedAndTheKeyStays) {
    // The recorded systemctl fails while this object lives. The key has been written by then and
    // is not taken back.
    FakeFailure failing("systemctl", 1);
    const ExecReply reply = exec("ssh_debug", "start", kKey);
    EXPECT_EQ(reply.response, "SSH failed to start");
    EXPECT_EQ(reply.status, ExecStatus::Failed);
    EXPECT_EQ(readFile(SSH_AUTHORIZED_KEY_PATH), kKey);
}

TEST_F(SshDebug, StopRemovesTheKeyAndStopsTheSocketWithoutRebooting) {
    // Only the exact word "reboot" asks for a reboot; a capital letter or an empty argument makes
    // it an ordinary stop.
    for (const std::string mode : {"no_reboot", "Reboot", ""}) {
        // A key that is already gone is no error, so stopping twice gives the same reply.
        for (const bool keyPresent : {true, false}) {
            SCOPED_TRACE(mode + (keyPresent ? " with key" : " without key"));
            if (keyPresent) std::ofstream(SSH_AUTHORIZED_KEY_PATH) << kKey;
            clearFakeCommands();
            const ExecReply reply = exec("ssh_debug", "stop", mode);
            EXPECT_EQ(reply.response, kRemoved);
            EXPECT_EQ(reply.status, ExecStatus::Done);
            EXPECT_FALSE(exists(SSH_AUTHORIZED_KEY_PATH));
            EXPECT_EQ(fakeCommands(), std::vector<std::string>{kStop});
        }
    }
    EXPECT_TRUE(recorder.reboots().empty());
}

TEST_F(SshDebug, AStopThatCannotStopTheSocketFails) {
    std::ofstream(SSH_AUTHORIZED_KEY_PATH) << kKey;
    // The key file is there to be removed, yet the failing systemctl is enough to make the whole
    // command fail.
    FakeFailure failing("systemctl", 3);
    const ExecReply reply = exec("ssh_debug", "stop", "no_reboot");
    EXPECT_EQ(reply.response, "Failed to remove ssh public key");
    EXPECT_EQ(reply.status, ExecStatus::Failed);
}

TEST_F(SshDebug, StopWithRebootRebootsAtOnceAndKeepsTheKey) {
    std::ofstream(SSH_AUTHORIZED_KEY_PATH) << kKey;
    const ExecReply reply = exec("ssh_debug", "stop", "reboot");
    // The reply is empty and the only command run is the forced reboot: the socket is not stopped
    // and the key is not removed on this path.
    EXPECT_EQ(reply.response, "");
    EXPECT_EQ(reply.status, ExecStatus::Done);
    EXPECT_EQ(recorder.reboots().size(), 1u);
    EXPECT_EQ(fakeCommands(), std::vector<std::string>{"reboot -f"});
    EXPECT_EQ(readFile(SSH_AUTHORIZED_KEY_PATH), kKey);
}

TEST_F(SshDebug, OnlyStartAndStopPassTheSchema) {
    // The key is valid here, so the refusal comes from the action alone, and it comes before any
    // command is run.
    const ExecReply reply = exec("ssh_debug", "restart", kKey);
    EXPECT_EQ(reply.response, "Schema Validation Error");
    EXPECT_EQ(reply.status, ExecStatus::Failed);
    EXPECT_TRUE(fakeCommands().empty());
}

}  // namespace
