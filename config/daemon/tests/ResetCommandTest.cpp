// "reset_device" as the daemon runs it: the sinks reset through the reset hook, the stored
// document (and for a factory reset the user data) removed, the daemon initialised again,
// the audit trail, the pause and the reboot.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ConfigConstants.h"
#include "ConfigSinkInterfaceManager.h"
#include "DaemonStatus.h"
#include "ExecTestSupport.h"
#include "FakeCommands.h"
#include "LogCapture.h"
#include "ReadOnlyMount.h"
#include "StoredDocumentMark.h"
#include "SyslogListener.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "ZqLogger.h"

namespace {

using namespace exectest;
using namespace std::chrono_literals;
using zqtest::clearFakeCommands;
using zqtest::exists;
using zqtest::fakeCommands;
using zqtest::LogCapture;
using zqtest::PinnedFile;
using zqtest::SyslogListener;
using zqtest::TempDir;

const std::string kUserData = "/mnt/data/lib/user.bin";
const std::string kSuccess = "Device has successfully reset configuration data";
const std::string kFailed = "Device failed to reset configuration data";

class ResetDevice : public testing::Test {
protected:
    void SetUp() override {
        recorder.clear();
        ConfigSinkInterfaceManager::instance()->removeAllHandlers();
        clearFakeCommands();
        std::filesystem::create_directories("/mnt/data/lib");
        std::ofstream(kUserData) << "user data";
        std::ofstream(DATA_CURRENT_CONFIG_PATH) << "{\"stored\": true}";
    }

    HookRecorder& recorder = HookRecorder::get();
};

TEST_F(ResetDevice, ADefaultOrFactoryResetReinitialisesPausesAndReboots) {
    struct Case {
        const char* path;
        bool userDataKept;
    };
    for (const Case c : {Case{"default", true}, Case{"factory", false}}) {
        SCOPED_TRACE(c.path);
        SetUp();
        SyslogListener listener;
        LogCapture log("Execs");
        const auto start = Clock::now();
        const ExecReply reply = exec("reset_device", c.path, "ignored");
        const auto end = Clock::now();

        EXPECT_EQ(reply.response, kSuccess);
        EXPECT_EQ(reply.status, ExecStatus::Done);
        // The reset hook asked the registry, which holds no sink: nothing to fail.
        EXPECT_EQ(recorder.resets(), 1);
        EXPECT_EQ(recorder.initializations(), std::vector<std::string>{""});
        EXPECT_FALSE(exists(DATA_CURRENT_CONFIG_PATH));
        EXPECT_EQ(exists(kUserData), c.userDataKept);
        // The reply waits for the reboot, which comes after the pause.
        const std::vector<Clock::time_point> reboots = recorder.reboots();
        ASSERT_EQ(reboots.size(), 1u);
        EXPECT_GE(reboots[0] - start, 5s);
        EXPECT_LE(reboots[0], end);
        EXPECT_EQ(fakeCommands(), std::vector<std::string>{"reboot -f"});
        EXPECT_EQ(auditTexts(listener),
                  (std::vector<std::string>{"[CONFIGURATION_CHANGE] " + kSuccess,
                                            "[CONFIGURATION_CHANGE] Sync success! Forcing a "
                                            "reboot."}));
        EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "Sync success! Forcing a reboot."));
    }
}

// A sink that fails to reset fails the reset, which stays marked: nothing applies the stored
// document again, and the next reset (or start) completes it. A factory reset's mark stays a
// factory reset's, whichever kind the next reset asks for.
TEST_F(ResetDevice, ASinkThatFailsToResetLeavesTheResetMarkedForTheNextResetToComplete) {
    recorder.setResetResult(-1);
    SyslogListener listener;
    LogCapture log("ExecHandler");
    const ExecReply reply = exec("reset_device", "factory", "");
    EXPECT_EQ(reply.response, kFailed);
    EXPECT_EQ(reply.status, ExecStatus::Failed);
    EXPECT_TRUE(exists(DATA_CURRENT_CONFIG_PATH));
    // The user data, which a factory reset removes anyway, went first.
    EXPECT_FALSE(exists(kUserData));
    EXPECT_TRUE(recorder.initializations().empty());
    EXPECT_EQ(StoredDocumentMark::pendingReset(), "factory");
    EXPECT_TRUE(recorder.reboots().empty());
    EXPECT_TRUE(fakeCommands().empty());
    EXPECT_EQ(auditTexts(listener), std::vector<std::string>{"[CONFIGURATION_CHANGE] " + kFailed});
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_FATAL,
                                     "ExecHandler::resetConfigurationData Sinks have failed to "
                                     "reset their portion of configuration"));

    // A default reset now completes the factory reset: the user data goes too.
    recorder.clear();
    recorder.setResetResult(0);
    std::ofstream(kUserData) << "user data written since";
    const ExecReply next = exec("reset_device", "default", "");
    EXPECT_EQ(next.status, ExecStatus::Done) << next.response;
    EXPECT_FALSE(exists(kUserData));
    EXPECT_FALSE(exists(DATA_CURRENT_CONFIG_PATH));
    EXPECT_EQ(recorder.initializations(), std::vector<std::string>{""});
    StoredDocumentMark::clear();
}

// A removal that fails (a file that cannot go: a mount point) fails the reset, but after the
// sinks have reset their parts nothing applies the stored document again: with user data
// that stays, the reset goes on to the factory document; with a stored document that
// stays, the reset's mark stays, for the next start to complete the reset.
TEST_F(ResetDevice, ARemovalThatFailsNeverAppliesTheStoredDocumentAgain) {
    struct Case {
        const char* removal;
        std::string pinned;
        const char* logged;
        bool documentKept;
        std::vector<std::string> initialized;
    };
    const std::vector<Case> cases = {
        {"the user data", kUserData,
         "ExecHandler::resetConfigurationData failed to remove user data ", false, {""}},
        {"the stored document", DATA_CURRENT_CONFIG_PATH,
         "ExecHandler::resetConfigurationData failed to remove current configuration", true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removal);
        SetUp();
        LogCapture log("ExecHandler");
        ExecReply reply;
        {
            const PinnedFile pinned(c.pinned);
            reply = exec("reset_device", "factory", "");
        }
        EXPECT_EQ(reply.response, kFailed);
        EXPECT_EQ(reply.status, ExecStatus::Failed);
        EXPECT_EQ(exists(DATA_CURRENT_CONFIG_PATH), c.documentKept);
        EXPECT_EQ(recorder.resets(), 1);
        EXPECT_EQ(recorder.initializations(), c.initialized);
        if (c.documentKept) { EXPECT_EQ(StoredDocumentMark::pendingReset(), "factory"); }
        StoredDocumentMark::clear();
        EXPECT_TRUE(recorder.reboots().empty());
        EXPECT_TRUE(LogCapture::contains(ZQ_LOG_FATAL, c.logged));
    }
}

// A link in place of the user data's folder goes with a factory reset; the folder it names
// keeps what it holds.
TEST_F(ResetDevice, AFactoryResetRemovesALinkAtTheUserDataButNotWhatItNames) {
    TempDir elsewhere;
    std::ofstream(elsewhere / "keep.key") << "not the device's";
    std::filesystem::remove_all("/mnt/data/lib");
    std::filesystem::create_directory_symlink(elsewhere / "", "/mnt/data/lib");
    const ExecReply reply = exec("reset_device", "factory", "");
    EXPECT_EQ(reply.status, ExecStatus::Done) << reply.response;
    EXPECT_FALSE(std::filesystem::is_symlink("/mnt/data/lib"));
    EXPECT_TRUE(exists(elsewhere / "keep.key"));
    std::filesystem::create_directories("/mnt/data/lib");
}

// Puts a failing program in place of /bin/sync (in the sandbox's overlay) while it lives.
class FailingSync {
public:
    FailingSync() {
        std::filesystem::rename(kSync, kSaved);
        std::ofstream(kSync) << "#!/bin/sh\nexit 1\n";
        std::filesystem::permissions(kSync, std::filesystem::perms(0755));
    }
    ~FailingSync() { std::filesystem::rename(kSaved, kSync); }

private:
    const std::string kSync = "/usr/bin/sync";
    const std::string kSaved = "/usr/bin/sync.saved";
};

TEST_F(ResetDevice, AFailedSyncIsReportedAndDoesNotReboot) {
    SyslogListener listener;
    ExecReply reply;
    {
        FailingSync failing;
        reply = exec("reset_device", "default", "");
    }
    EXPECT_EQ(reply.response, "Failed to run sync.");
    EXPECT_EQ(reply.status, ExecStatus::Failed);
    EXPECT_EQ(recorder.initializations().size(), 1u);
    EXPECT_TRUE(recorder.reboots().empty());
    EXPECT_EQ(auditTexts(listener),
              (std::vector<std::string>{"[CONFIGURATION_CHANGE] " + kSuccess,
                                        "[CONFIGURATION_CHANGE] Failed to run sync."}));
}

TEST_F(ResetDevice, AnythingButDefaultOrFactoryIsRefusedByTheSchema) {
    const ExecReply reply = exec("reset_device", "everything", "");
    EXPECT_EQ(reply.response, "Schema Validation Error");
    EXPECT_EQ(reply.status, ExecStatus::Failed);
    EXPECT_EQ(recorder.resets(), 0);
    EXPECT_TRUE(exists(DATA_CURRENT_CONFIG_PATH));
}

}  // namespace
