// "reset_device", "ssh_debug" and "log_level" sent to the installed daemon over the
// sandbox's system bus: the replies, what is left in the files, the commands the fakes
// recorded, the audit records and the broadcasts.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "DaemonExecTest.h"
#include "FakeCommands.h"
#include "ParseJson.h"
#include "TestFiles.h"

namespace {

using namespace corvanetest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zqtest::clearFakeCommands;
using zqtest::exists;
using zqtest::fakeCommands;
using zqtest::FakeFailure;
using zqtest::parseJson;
using zqtest::readFile;
using zqtest::writeFile;

const std::string kUserData = "/mnt/data/lib/user.bin";
const std::string kKeyFolder = "/var/run/dropbear/.ssh";
const std::string kKeyFile = kKeyFolder + "/authorized_key";
const std::vector<std::string> kReboot = {"reboot -f"};
const std::vector<std::string> kSocketStarted = {"systemctl start dropbear.socket"};
const std::vector<std::string> kSocketStopped = {"systemctl stop dropbear.socket"};
const std::string kKeyRemoved =
    "Removed the ssh public key - device should be rebooted to kill active ssh sessions";
const std::string kLevelText = "ExecHandler::setLogLevel setting log level to: ";

// ---------------------------------------------------------------------------------------
// reset_device

struct ResetKind {
    const char* path;
    bool userDataKept;
};

void PrintTo(const ResetKind& kind, std::ostream* out) {
    *out << kind.path;
}

class ResetOverTheBus : public DaemonExecTest, public testing::WithParamInterface<ResetKind> {};

TEST_P(ResetOverTheBus, RestoresTheFactoryDocumentAnswersAndRebootsOnceAfterItsPause) {
    std::filesystem::create_directories("/mnt/data/lib");
    writeFile(kUserData, "user data");
    AuditListener audit;
    const auto start = Clock::now();
    const ExecBusReply reply = exec("reset_device", GetParam().path, "");
    const auto took = Clock::now() - start;

    EXPECT_EQ(reply, (ExecBusReply{"Device has successfully reset configuration data", 0}));
    EXPECT_GE(took, 5s);
    // One reboot: the reset's own, after its sync. The initialisation that restored the
    // factory document left the reboot to it.
    EXPECT_EQ(fakeCommands(), kReboot);
    EXPECT_EQ(exists(kUserData), GetParam().userDataKept);
    // The daemon serves the factory document, pushed to its sinks.
    EXPECT_EQ(parseJson(readFile(CURRENT_CONFIG_PATH)), testDocument("factory"));
    EXPECT_EQ(testValue(), "factory");
    EXPECT_EQ(testValue("live"), "live:factory");
    // The push of the factory document audits each sink; the reset's own records follow.
    EXPECT_EQ(audit.records(4),
              (std::vector<std::string>{
                  "[CONFIGURATION_CHANGE] other", "[CONFIGURATION_CHANGE] test",
                  "[CONFIGURATION_CHANGE] Device has successfully reset configuration data",
                  "[CONFIGURATION_CHANGE] Sync success! Forcing a reboot."}));
    EXPECT_TRUE(daemon.logged("Corvane::Initialize Trying default config file...")) << daemon.log();
}

INSTANTIATE_TEST_SUITE_P(Kinds, ResetOverTheBus,
                         testing::Values(ResetKind{"default", true}, ResetKind{"factory", false}),
                         [](const testing::TestParamInfo<ResetKind>& info) {
                             return std::string(info.param.path);
                         });

class ExecOverTheBus : public DaemonExecTest {};

TEST_F(ExecOverTheBus, AResetOtherThanDefaultOrFactoryIsRefusedAndChangesNothing) {
    const std::string stored = readFile(CURRENT_CONFIG_PATH);
    EXPECT_EQ(exec("reset_device", "everything", ""),
              (ExecBusReply{"Schema Validation Error", -1}));
    EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), stored);
    EXPECT_EQ(testValue(), "old");
    EXPECT_EQ(fakeCommands(), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------
// ssh_debug

TEST_F(ExecOverTheBus, SshStartWritesExactlyTheKeyForRootOnlyAndStartsTheSocket) {
    std::filesystem::create_directories(kKeyFolder);
    const std::vector<std::string> keys = {
        "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIGx0ZXN0a2V5 operator@desk",
        "",
        "two\nlines; $(reboot) `id` \"quoted\" \\",
    };
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        clearFakeCommands();
        EXPECT_EQ(exec("ssh_debug", "start", key), (ExecBusReply{"SSH debug mode enabled", 0}));
        EXPECT_EQ(readFile(kKeyFile), key);
        struct stat status;
        ASSERT_EQ(stat(kKeyFile.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        EXPECT_EQ(status.st_uid, 0u);
        EXPECT_EQ(fakeCommands(), kSocketStarted);
    }
}

TEST_F(ExecOverTheBus, SshStartFailuresAreReported) {
    {
        SCOPED_TRACE("no key folder");
        std::filesystem::remove_all(kKeyFolder);
        EXPECT_EQ(exec("ssh_debug", "start", "ssh-rsa AAAA"),
                  (ExecBusReply{"Unable to write SSH key", -1}));
        EXPECT_FALSE(exists(kKeyFile));
        EXPECT_EQ(fakeCommands(), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("socket does not start");
        std::filesystem::create_directories(kKeyFolder);
        const FakeFailure refused("systemctl", 1);
        EXPECT_EQ(exec("ssh_debug", "start", "ssh-rsa AAAA"),
                  (ExecBusReply{"SSH failed to start", -1}));
        EXPECT_EQ(readFile(kKeyFile), "ssh-rsa AAAA");  // the key stays written
        EXPECT_EQ(fakeCommands(), kSocketStarted);
    }
}

TEST_F(ExecOverTheBus, SshStopRemovesTheKeyAndStopsTheSocket) {
    std::filesystem::create_directories(kKeyFolder);
    // "Reboot" is not "reboot": the key is removed instead.
    for (const std::string mode : {"no_reboot", "Reboot", ""}) {
        SCOPED_TRACE(mode);
        writeFile(kKeyFile, "ssh-rsa AAAA");
        clearFakeCommands();
        EXPECT_EQ(exec("ssh_debug", "stop", mode), (ExecBusReply{kKeyRemoved, 0}));
        EXPECT_FALSE(exists(kKeyFile));
        EXPECT_EQ(fakeCommands(), kSocketStopped);
    }
    {
        SCOPED_TRACE("no key to remove");
        clearFakeCommands();
        EXPECT_EQ(exec("ssh_debug", "stop", "no_reboot"), (ExecBusReply{kKeyRemoved, 0}));
        EXPECT_EQ(fakeCommands(), kSocketStopped);
    }
    {
        SCOPED_TRACE("socket does not stop");
        writeFile(kKeyFile, "ssh-rsa AAAA");
        clearFakeCommands();
        const FakeFailure refused("systemctl", 1);
        EXPECT_EQ(exec("ssh_debug", "stop", "no_reboot"),
                  (ExecBusReply{"Failed to remove ssh public key", -1}));
        EXPECT_EQ(fakeCommands(), kSocketStopped);
    }
}

TEST_F(ExecOverTheBus, SshStopWithRebootRebootsAndKeepsTheKey) {
    std::filesystem::create_directories(kKeyFolder);
    writeFile(kKeyFile, "ssh-rsa AAAA");
    EXPECT_EQ(exec("ssh_debug", "stop", "reboot"), (ExecBusReply{"", 0}));
    EXPECT_EQ(fakeCommands(), kReboot);
    EXPECT_EQ(readFile(kKeyFile), "ssh-rsa AAAA");
    EXPECT_TRUE(daemon.logged("Rebooting the device....")) << daemon.log();
}

// ---------------------------------------------------------------------------------------
// log_level

TEST_F(ExecOverTheBus, LogLevelTakesAnyLetterCaseAndBroadcastsTheLevelInCapitals) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"debug", "DEBUG"}, {"Info", "INFO"},   {"WARNING", "WARNING"},
        {"eRRoR", "ERROR"}, {"fatal", "FATAL"}, {"DEBUG", "DEBUG"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        EXPECT_EQ(exec("log_level", "level", row.first),
                  (ExecBusReply{"Log Level Set to " + row.first, 0}));
        EXPECT_EQ(broadcasts(1), std::vector<std::string>{kLevelText + row.second});
    }
}

TEST_F(ExecOverTheBus, LogLevelRefusesOtherWordsWithoutABroadcast) {
    const std::vector<std::string> words = {"warn", "debug ", " info", "", "TRACE", "DEBUG\n",
                                            "d\xc3\xa9" "bug"};
    for (const std::string& word : words) {
        SCOPED_TRACE(word);
        EXPECT_EQ(exec("log_level", "level", word),
                  (ExecBusReply{"Error: Could not set Log Level to " + word, -1}));
    }
    // A broadcast of a refused word would arrive before this one.
    EXPECT_EQ(exec("log_level", "level", "info").status, 0);
    EXPECT_EQ(broadcasts(1), std::vector<std::string>{kLevelText + "INFO"});
}

TEST_F(ExecOverTheBus, TheNewLevelHoldsForEveryLoggerOfTheDaemon) {
    // Started at the warning level: the bus method's debug message is not written.
    EXPECT_EQ(exec("log_level", "level", "error").status, 0);
    EXPECT_FALSE(daemon.logged("Corvane::exec _cmd: log_level")) << daemon.log();
    // The change is logged as a warning before it takes effect.
    EXPECT_TRUE(daemon.logged(kLevelText + "ERROR")) << daemon.log();
    EXPECT_EQ(exec("log_level", "level", "info").status, 0);
    EXPECT_FALSE(daemon.logged(kLevelText + "INFO")) << daemon.log();
    EXPECT_EQ(exec("log_level", "level", "debug").status, 0);
    EXPECT_TRUE(daemon.logged(kLevelText + "DEBUG")) << daemon.log();
    EXPECT_EQ(broadcasts(3), (std::vector<std::string>{kLevelText + "ERROR", kLevelText + "INFO",
                                                       kLevelText + "DEBUG"}));
    // Every logger now writes debug messages: the service object's too.
    EXPECT_EQ(exec("log_level", "level", "debug").status, 0);
    EXPECT_TRUE(daemon.logged("Corvane::exec _cmd: log_level, _path: level, _params: debug"))
        << daemon.log();
}

}  // namespace
