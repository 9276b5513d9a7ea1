// "fw_upgrade" "startUpgrade" and "fwUpgradeProgress" against Debian's SWUpdate daemon, run
// in the sandbox with a test certificate; the images are signed and packed here. Its
// sockets live in a private TMPDIR, which the client library reads too.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <network_ipc.h>

#include "CAudit.h"
#include "DaemonStatus.h"
#include "ExecHandler.h"
#include "ExecTestSupport.h"
#include "FakeCommands.h"
#include "FirmwareTestSeam.h"
#include "LogCapture.h"
#include "SwupdateTestSupport.h"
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
using zqtest::readFile;
using zqtest::SyslogListener;
using zqtest::TempDir;
using namespace swupdatetest;

const char* const kLogger = "ExecHandler";
const std::string kStarted = "Firmware Upgrade Attempted to Initialize";
const std::string kRefused = "Firmware Upgrade Failed To Initialize";
const std::string kRegistered = "Register Firmware Update Progress";
const std::string kEnded = "progressFirmware ended";

bool logged(int level, const std::string& text) {
    return LogCapture::contains(level, text);
}

bool loggedStartingWith(int level, const std::string& prefix) {
    for (const zqtest::LogLine& line : LogCapture::lines())
        if (line.level == level && line.text.rfind(prefix, 0) == 0) return true;
    return false;
}

class FirmwareUpgrade : public testing::Test {
protected:
    static void SetUpTestSuite() {
        work = new TempDir();
        sockets = *work / "tmp";
        std::filesystem::create_directories(sockets);
        setenv("TMPDIR", sockets.c_str(), 1);
        signer = new ImageSigner(work->path());
        ASSERT_TRUE(signer->ready());
    }
    static void TearDownTestSuite() {
        delete signer;
        signer = nullptr;
        delete work;
        work = nullptr;
    }

    void SetUp() override {
        recorder.clear();
        clearFakeCommands();
        images = std::make_unique<TempDir>();
        target = *images / "installed.bin";
    }

    void TearDown() override {
        if (HasFailure()) {
            for (const std::string& line : LogCapture::texts())
                std::cout << "ExecHandler: " << line << "\n";
            for (const std::string& text : recorder.broadcasts())
                std::cout << "broadcast: " << text << "\n";
            std::cout << readFile(*work / "swupdate.log");
        }
        // A progress thread ends once SWUpdate is gone; none is left for the next test.
        swupdate.reset();
        if (progressStarted) {
            EXPECT_TRUE(waitFor([] { return logged(ZQ_LOG_DEBUG, kEnded); }, 10s));
        }
    }

    void startSwupdate() {
        swupdate =
            std::make_unique<SwupdateDaemon>(signer->certificate(), *work / "swupdate.log");
        ASSERT_TRUE(swupdate->start()) << swupdate->log();
    }

    // A signed image that installs `payload` into `target`; a preinstall script of
    // `script` runs first when given.
    std::string makeImage(const std::string& name, const std::string& payload,
                          const std::string& script = "", Signer by = Signer::Trusted) {
        const std::string image =
            signer->makeImage(images->path(), name, payload, target, script, by);
        EXPECT_FALSE(image.empty());
        return image;
    }

    // Starts the progress thread; with SWUpdate running, waits until SWUpdate has taken the
    // thread's connection to its progress socket (it reports only to those it took), so no
    // broadcast of the next installation is missed.
    void followProgress() {
        const std::string progress = sockets + "/swupdateprog";
        const size_t taken = acceptedAt(progress);
        EXPECT_EQ(exec("fw_upgrade", "fwUpgradeProgress", "").response, kRegistered);
        progressStarted = true;
        if (swupdate && swupdate->running()) {
            EXPECT_TRUE(waitFor([&] { return acceptedAt(progress) > taken; }, 30s));
        }
    }

    static TempDir* work;
    static std::string sockets;
    static ImageSigner* signer;

    HookRecorder& recorder = HookRecorder::get();
    LogCapture log{kLogger};
    std::unique_ptr<TempDir> images;
    std::string target;
    std::unique_ptr<SwupdateDaemon> swupdate;
    bool progressStarted = false;
};

TempDir* FirmwareUpgrade::work = nullptr;
std::string FirmwareUpgrade::sockets;
ImageSigner* FirmwareUpgrade::signer = nullptr;

TEST_F(FirmwareUpgrade, WithoutSwupdateNoUpgradeStartsAndTheImageStays) {
    const std::string image = makeImage("image.swu", "payload");
    const ExecReply reply = exec("fw_upgrade", "startUpgrade", image);
    EXPECT_EQ(reply.response, kRefused);
    EXPECT_EQ(reply.status, ExecStatus::Failed);
    EXPECT_TRUE(
        logged(ZQ_LOG_ERROR, "Unable to get status of FW Upgrade. FW Upgrade is not Ready."));
    EXPECT_TRUE(logged(ZQ_LOG_ERROR, "Unable to start Firmware Upgrade"));
    EXPECT_TRUE(exists(image));
}

TEST_F(FirmwareUpgrade, WithoutSwupdateAProgressThreadEndsAtOnce) {
    followProgress();
    EXPECT_TRUE(waitFor([] { return logged(ZQ_LOG_DEBUG, kEnded); }, 5s));
    EXPECT_TRUE(logged(ZQ_LOG_WARN,
                       "progressFirmware: SWUpdate is not reachable; progress is no longer "
                       "reported"));
    EXPECT_TRUE(recorder.broadcasts().empty());
}

TEST_F(FirmwareUpgrade, AProgressThreadPausesBeforeConnectingAgain) {
    auto dropper = std::make_unique<StandInListener>(sockets + "/swupdateprog",
                                                     StandInListener::Behaviour::DropsAtOnce);
    ASSERT_TRUE(dropper->listening());
    followProgress();
    ASSERT_TRUE(waitFor([&] { return dropper->dropped() > 0; }, 10s));
    std::this_thread::sleep_for(2s);
    // Without a pause the thread connects again thousands of times a second.
    EXPECT_LE(dropper->dropped(), 10u);
    // With the socket gone, the thread's next connect fails and it ends.
    dropper.reset();
    EXPECT_TRUE(waitFor([] { return logged(ZQ_LOG_DEBUG, kEnded); }, 10s));
}

TEST_F(FirmwareUpgrade, OnlyAnExistingRegularFileIsInstalled) {
    startSwupdate();
    const std::string folder = *images / "folder.swu";
    const std::string fifo = *images / "fifo.swu";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string why;
    };
    for (const Case& c : {Case{*images / "missing.swu", "No such file or directory"},
                          Case{folder, "not a regular file"}, Case{fifo, "not a regular file"},
                          Case{"", "No such file or directory"}}) {
        SCOPED_TRACE(c.path);
        LogCapture::clear();
        const ExecReply reply = exec("fw_upgrade", "startUpgrade", c.path);
        EXPECT_EQ(reply.response, kRefused);
        EXPECT_EQ(reply.status, ExecStatus::Failed);
        EXPECT_TRUE(logged(ZQ_LOG_ERROR,
                           "Error opening swupdate file: " + c.path + ", error: " + c.why));
    }
    EXPECT_TRUE(exists(folder));
    EXPECT_TRUE(exists(fifo));
    // Refusals leave no upgrade behind: a real one starts.
    const std::string image = makeImage("image.swu", "after the refusals");
    EXPECT_EQ(exec("fw_upgrade", "startUpgrade", image).response, kStarted);
    EXPECT_TRUE(recorder.waitForReboots(1, 30s));
}

// What a whole installation shows over the bus (the replies, one upgrade at a time, the
// image installed and then deleted, the audit record, the broadcasts, the reboot) is checked
// there, against the installed daemon; here what only the process itself shows.
TEST_F(FirmwareUpgrade, ASuccessfulUpgradeIsLoggedAndRebootsAfterItsPause) {
    startSwupdate();
    followProgress();
    // One progress thread at a time: a second command leaves the first to follow the next
    // installation too.
    EXPECT_EQ(exec("fw_upgrade", "fwUpgradeProgress", "").response, kRegistered);
    EXPECT_TRUE(logged(ZQ_LOG_DEBUG,
                       "progressFirmware already runs; it follows the next installation too"));

    const std::string image = makeImage("image.swu", std::string(5000, 'F'));
    const auto start = Clock::now();
    const ExecReply reply = exec("fw_upgrade", "startUpgrade", image);
    EXPECT_EQ(reply.response, kStarted);
    EXPECT_EQ(reply.status, ExecStatus::Done);

    EXPECT_TRUE(recorder.waitForBroadcast("FW Upgraded successfully", 30s));
    ASSERT_TRUE(recorder.waitForReboots(1, 30s));
    EXPECT_GE(recorder.reboots()[0] - start, ExecHandler::FW_REBOOT_PAUSE);
    EXPECT_TRUE(logged(ZQ_LOG_INFO, "Deleted FW upgrade file " + image));
    EXPECT_TRUE(logged(ZQ_LOG_WARN, "ExecHandler::swupdateEnd SwUpdate Successful!!!"));
    EXPECT_FALSE(logged(ZQ_LOG_ERROR, "ExecHandler::swupdateEnd SwwUpdate Error"));
    // The image's one step is reported complete before the success.
    const std::vector<std::string> sent = recorder.broadcasts();
    const auto complete = std::find(sent.begin(), sent.end(), "Step [1/1] Progress [100%]");
    const auto success = std::find(sent.begin(), sent.end(), "FW Upgraded successfully");
    EXPECT_NE(success, sent.end());
    EXPECT_LT(complete, success);
    // The second progress command has the thread follow the next installation as well.
    EXPECT_FALSE(logged(ZQ_LOG_DEBUG, kEnded));
}

TEST_F(FirmwareUpgrade, AFailedInstallationKeepsTheImageAndDoesNotReboot) {
    startSwupdate();
    followProgress();
    const std::string image =
        makeImage("stranger.swu", "payload", "", Signer::Stranger);
    SyslogListener listener;
    EXPECT_EQ(exec("fw_upgrade", "startUpgrade", image).response, kStarted);
    EXPECT_TRUE(recorder.waitForBroadcast("FW Upgrade Failed", 30s));
    EXPECT_TRUE(waitFor(
        [&] {
            return logged(ZQ_LOG_WARN,
                          "Keeping FW upgrade file " + image + " after the failed installation");
        },
        30s));
    EXPECT_TRUE(exists(image));
    EXPECT_FALSE(recorder.waitForReboots(1, ExecHandler::FW_REBOOT_PAUSE + 1s));
    EXPECT_TRUE(fakeCommands().empty());
    EXPECT_FALSE(exists(target));
    // The log tells the same outcome as the broadcast, however early the client library
    // gave up waiting.
    EXPECT_TRUE(logged(ZQ_LOG_ERROR, "ExecHandler::swupdateEnd SwwUpdate Error"));
    EXPECT_FALSE(logged(ZQ_LOG_WARN, "ExecHandler::swupdateEnd SwUpdate Successful!!!"));
    EXPECT_TRUE(auditTexts(listener).empty());
    // The failed upgrade is over: the next one may start.
    const std::string good = makeImage("good.swu", "good");
    EXPECT_EQ(exec("fw_upgrade", "startUpgrade", good).response, kStarted);
    EXPECT_TRUE(recorder.waitForReboots(1, 30s));
}

TEST_F(FirmwareUpgrade, AStartWhileSwupdateInstallsForSomeoneElseIsRefused) {
    startSwupdate();
    const std::string slow = makeImage("slow.swu", "slow", "sleep 3");
    ProcessGroup client({"swupdate-client", slow}, *work / "client.log");
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(waitFor(
        [] {
            ipc_message message;
            return ipc_get_status(&message) == 0 && message.data.status.current != IDLE;
        },
        10s));
    const std::string image = makeImage("image.swu", "mine");
    const ExecReply reply = exec("fw_upgrade", "startUpgrade", image);
    EXPECT_EQ(reply.response, kRefused);
    EXPECT_EQ(reply.status, ExecStatus::Failed);
    EXPECT_TRUE(loggedStartingWith(ZQ_LOG_ERROR,
                                   "FW Upgrade is not Ready. Current State of FW Upgrade is "));
    EXPECT_TRUE(exists(image));
    // The other installation goes on undisturbed to its end. (Its client's own verdict is
    // not examined: SWUpdate hands its queued notifications to whoever asks first.)
    EXPECT_GE(client.wait(), 0);
    EXPECT_TRUE(waitFor(
        [] {
            ipc_message message;
            return ipc_get_status(&message) == 0 && message.data.status.current == IDLE &&
                   message.data.status.desc[0] == '\0';
        },
        10s));
    EXPECT_EQ(readFile(target), "slow");
    EXPECT_TRUE(recorder.reboots().empty());
}

TEST_F(FirmwareUpgrade, AProgressThreadEndsWhenSwupdateGoesAway) {
    startSwupdate();
    followProgress();
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(logged(ZQ_LOG_DEBUG, kEnded));
    swupdate->kill();
    EXPECT_TRUE(waitFor([] { return logged(ZQ_LOG_DEBUG, kEnded); }, 5s));
    // A later command starts a new thread.
    LogCapture::clear();
    followProgress();
    EXPECT_TRUE(waitFor([] { return logged(ZQ_LOG_DEBUG, kEnded); }, 5s));
    EXPECT_TRUE(logged(ZQ_LOG_DEBUG, "progressFirmware"));
}

// SWUpdate reports the end, but its status replies never tell it is idle again, so its
// client library never ends: the upgrade ends all the same once it waited as long as it
// waits, reboots, and lets the next upgrade start. Last of the tests: the library's thread
// ends only once the stand-in is gone.
TEST_F(FirmwareUpgrade, AClientLibraryThatNeverEndsHoldsTheUpgradeOnlySoLong) {
    constexpr std::chrono::seconds kWait{2};
    FirmwareTestSeam::setLibraryEndWait(kWait);
    {
        const FakeSwupdate standIn(ZQ_FAKE_SWUPDATE, sockets, FakeSwupdate::RunsAs::Root,
                                   *work / "busy.log", {"--stays-busy"});
        ASSERT_TRUE(standIn.listening()) << standIn.log();
        const std::string image = makeImage("image.swu", "payload");
        EXPECT_EQ(exec("fw_upgrade", "startUpgrade", image).response, kStarted);
        EXPECT_TRUE(recorder.waitForReboots(1, 30s));
        EXPECT_TRUE(logged(ZQ_LOG_ERROR, "fwupgrade: the SWUpdate client library did not end "
                                         "within 2 s"));
        EXPECT_FALSE(exists(image));
        EXPECT_EQ(standIn.imagesReceived(), 1u) << standIn.log();
    }
    FirmwareTestSeam::setLibraryEndWait(ExecHandler::FW_LIBRARY_END_WAIT);
}

}  // namespace
