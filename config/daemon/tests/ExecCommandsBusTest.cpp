// "reset_device", "ssh_debug" and "log_level" sent to the installed daemon over the
// sandbox's system bus: the replies, what is left in the files, the commands the fakes
// recorded, the audit records and the broadcasts.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "DaemonExecTest.h"
#include "FakeCommands.h"
#include "ParseJson.h"
#include "TempDir.h"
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

TEST_F(ExecOverTheBus, EveryResetInOneDaemonLifeRestoresTheFactoryDocument) {
    for (const char* kind : {"default", "factory"}) {
        SCOPED_TRACE(kind);
        const zqtest::BusReply changed = zqtest::DaemonBus::call(
            "updateConfig", "s", {R"({"test": {"data": {"value": "changed"}}})"});
        ASSERT_TRUE(changed.ok) << changed.errors;
        EXPECT_EQ(changed.values, parseJson("[0]"));
        EXPECT_EQ(testValue(), "changed");
        clearFakeCommands();
        EXPECT_EQ(exec("reset_device", kind, ""),
                  (ExecBusReply{"Device has successfully reset configuration data", 0}));
        EXPECT_EQ(fakeCommands(), kReboot);
        EXPECT_EQ(parseJson(readFile(CURRENT_CONFIG_PATH)), testDocument("factory"));
        EXPECT_EQ(testValue(), "factory");
    }
    // Nothing from before a reset comes back with a later change.
    const zqtest::BusReply other = zqtest::DaemonBus::call(
        "updateConfig", "s", {R"({"other": {"data": {"value": "o"}}})"});
    ASSERT_TRUE(other.ok) << other.errors;
    EXPECT_EQ(testValue(), "factory");
    EXPECT_EQ(parseJson(readFile(CURRENT_CONFIG_PATH))["configManager"]["sinks"]["test"]["data"],
              parseJson(R"({"value": "factory"})"));
}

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

// The daemon runs as its service user: the key is written as root, for root alone, and the
// daemon is its service user again after each call. The reply as plain fields: GCC 12 warns
// falsely about a string member of an aggregate nested in a brace-initialised list.
struct SshCase {
    std::string path;
    std::string params;
    bool keyFolder;                        ///< the key folder is there
    std::optional<std::string> keyBefore;  ///< the key file before the call, if any
    int systemctlStatus;                   ///< what systemctl answers
    const char* response;                  ///< the reply
    int status;                            ///< and its status
    bool keyChecked;                       ///< whether the key file is checked afterwards
    std::optional<std::string> keyAfter;   ///< the key file after the call, if any
    std::vector<std::string> commands;     ///< the commands run
};

void PrintTo(const SshCase& c, std::ostream* out) {
    *out << c.path << " [" << c.params << "] folder " << c.keyFolder << " systemctl "
         << c.systemctlStatus;
}

TEST_F(ExecOverTheBus, SshDebugWritesOrRemovesTheKeyAndStartsOrStopsTheSocket) {
    const std::string key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIGx0ZXN0a2V5 operator@desk";
    const std::string older = "an older, longer key text that must go away";
    const char* const started = "SSH debug mode enabled";
    const char* const removed = kKeyRemoved.c_str();
    const std::vector<std::string> none;
    std::vector<SshCase> cases = {
        {"start", key, true, older, 0, started, 0, true, key, kSocketStarted},
        {"start", "", true, older, 0, started, 0, true, "", kSocketStarted},
        {"start", "two\nlines; $(reboot) `id` \"quoted\" \\", true, older, 0, started, 0, true,
         "two\nlines; $(reboot) `id` \"quoted\" \\", kSocketStarted},
        {"start", key + "\nsecond line $(reboot)", true, {}, 0, started, 0, true,
         key + "\nsecond line $(reboot)", kSocketStarted},
        {"start", key, false, {}, 0, "Unable to write SSH key", -1, true, {}, none},
        // The key stays written.
        {"start", key, true, {}, 1, "SSH failed to start", -1, true, key, kSocketStarted},
        {"stop", "no_reboot", true, key, 1, "Failed to remove ssh public key", -1, false, {},
         kSocketStopped},
        {"stop", "no_reboot", true, key, 3, "Failed to remove ssh public key", -1, false, {},
         kSocketStopped},
        {"restart", key, true, {}, 0, "Schema Validation Error", -1, true, {}, none},
    };
    // "Reboot" is not "reboot": the key is removed instead.
    for (const std::string mode : {"no_reboot", "Reboot", ""}) {
        cases.push_back({"stop", mode, true, key, 0, removed, 0, true, {}, kSocketStopped});
        cases.push_back({"stop", mode, true, {}, 0, removed, 0, true, {}, kSocketStopped});
    }
    // Last: a reboot ends the session at once and keeps the key.
    cases.push_back({"stop", "reboot", true, key, 0, "", 0, true, key, kReboot});

    for (const SshCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c));
        std::filesystem::remove_all("/var/run/dropbear");
        if (c.keyFolder) std::filesystem::create_directories(kKeyFolder);
        if (c.keyBefore) writeFile(kKeyFile, *c.keyBefore);
        clearFakeCommands();
        std::optional<FakeFailure> systemctl;
        if (c.systemctlStatus != 0) systemctl.emplace("systemctl", c.systemctlStatus);
        EXPECT_EQ(exec("ssh_debug", c.path, c.params), (ExecBusReply{c.response, c.status}));
        EXPECT_EQ(fakeCommands(), c.commands);
        if (!c.keyChecked) continue;
        if (!c.keyAfter) {
            EXPECT_FALSE(exists(kKeyFile));
            continue;
        }
        EXPECT_EQ(readFile(kKeyFile), *c.keyAfter);
        if (c.path != "start") continue;
        struct stat status;
        ASSERT_EQ(stat(kKeyFile.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        EXPECT_EQ(status.st_uid, 0u);
    }
    EXPECT_TRUE(daemon.logged("Rebooting the device....")) << daemon.log();
}

TEST_F(ExecOverTheBus, ALinkAtTheKeyPathIsReplacedAndWhatItNamedIsKept) {
    std::filesystem::remove_all("/var/run/dropbear");
    std::filesystem::create_directories(kKeyFolder);
    zqtest::TempDir dir;
    const std::string victim = dir.write("hostname", "device-7\n");
    ASSERT_EQ(chmod(victim.c_str(), 0644), 0);
    std::filesystem::create_symlink(victim, kKeyFile);
    const std::string key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIGx0ZXN0a2V5 operator@desk";
    EXPECT_EQ(exec("ssh_debug", "start", key), (ExecBusReply{"SSH debug mode enabled", 0}));
    EXPECT_FALSE(std::filesystem::is_symlink(kKeyFile));
    EXPECT_EQ(readFile(kKeyFile), key);
    EXPECT_EQ(zqtest::fileMode(kKeyFile), 0600);
    EXPECT_EQ(readFile(victim), "device-7\n");
    EXPECT_EQ(zqtest::fileMode(victim), 0644);
}

// ---------------------------------------------------------------------------------------
// Any command

TEST_F(ExecOverTheBus, ACommandLargerThanARequestIsRefusedBeforeItsHandler) {
    constexpr size_t kLimit = 1024 * 1024;
    const std::string refused =
        "Command, path and parameter cannot be larger than 1048576 bytes together";
    const std::string large(8 * kLimit, 'k');
    // "ssh_debug" and "start" take 14 bytes: a key of the rest makes exactly the limit.
    const std::string largest(kLimit - 14, 'k');
    struct Row {
        std::string cmd, path, params;
        std::string response;
        int status;
        bool keyWritten;
    };
    const std::vector<Row> rows = {
        {"ssh_debug", "start", large, refused, -1, false},
        {"log_level", "level", large, refused, -1, false},
        {"ssh_debug", "start", largest + "k", refused, -1, false},
        {"ssh_debug", "start", largest, "SSH debug mode enabled", 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cmd + " of " + std::to_string(row.params.size()) + " bytes");
        std::filesystem::remove_all("/var/run/dropbear");
        std::filesystem::create_directories(kKeyFolder);
        clearFakeCommands();
        const zqtest::BusReply reply = zqtest::DaemonBus::callDirect(
            DBUS_SERVICE_NAME.c_str(), "exec", {row.cmd, row.path, row.params});
        ASSERT_TRUE(reply.ok) << reply.errors;
        ASSERT_EQ(reply.values.size(), 2u);
        EXPECT_EQ(reply.values[0].asString(), row.response);
        EXPECT_EQ(reply.values[1].asInt(), row.status);
        EXPECT_EQ(exists(kKeyFile), row.keyWritten);
        if (row.keyWritten) {
            EXPECT_EQ(readFile(kKeyFile).size(), row.params.size());
        }
        EXPECT_EQ(fakeCommands(), row.keyWritten ? kSocketStarted : std::vector<std::string>{});
        EXPECT_EQ(daemon.effectiveUser(), kServiceUser);
    }
}

// ---------------------------------------------------------------------------------------
// log_level

// Each word, accepted or refused, with its reply and broadcast: LogLevelCommandTest.
TEST_F(ExecOverTheBus, TheNewLevelHoldsForEveryLoggerOfTheDaemon) {
    // A refused word changes nothing and is not broadcast: its broadcast would arrive before
    // the ones below.
    EXPECT_EQ(exec("log_level", "level", "warn"),
              (ExecBusReply{"Error: Could not set Log Level to warn", -1}));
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
