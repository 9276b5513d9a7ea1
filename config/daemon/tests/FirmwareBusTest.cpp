// "fw_upgrade" sent to the installed daemon over the sandbox's system bus: a whole
// installation through Debian's SWUpdate daemon, followed by the broadcasts a client
// receives, ending in the reboot; and the root-partition swap. The daemon and SWUpdate find
// each other's sockets through TMPDIR, as on the device through the same environment; the
// folder is open to everyone as /tmp is, since the daemon's threads run as its service
// user.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <vector>

#include "ChildProcess.h"
#include "DaemonExecTest.h"
#include "FakeCommands.h"
#include "SwupdateTestSupport.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using namespace corvanetest;
using namespace std::chrono_literals;
using namespace swupdatetest;
using zqtest::clearFakeCommands;
using zqtest::DaemonBus;
using zqtest::exists;
using zqtest::fakeCommands;
using zqtest::FakeHang;
using zqtest::processesGone;
using zqtest::readFile;
using zqtest::removeFile;
using zqtest::TempDir;
using zqtest::writeFile;

const std::string kSockets = "/run/swupdate-sockets";
const std::string kStarted = "Firmware Upgrade Attempted to Initialize";
const std::string kRefused = "Firmware Upgrade Failed To Initialize";
const std::string kRegistered = "Register Firmware Update Progress";
const std::string kSucceeded = "FW Upgraded successfully";
// What the daemon logs when it refuses to talk to a process posing as SWUpdate.
const std::string kNotTalking = "not talking to";

class FirmwareOverTheBus : public DaemonExecTest {
protected:
    static void SetUpTestSuite() {
        std::filesystem::create_directories(kSockets);
        chmod(kSockets.c_str(), 01777);
        // The daemon started for each test inherits it.
        setenv("TMPDIR", kSockets.c_str(), 1);
        keys = new TempDir();
        signer = new ImageSigner(keys->path());
    }
    static void TearDownTestSuite() {
        delete signer;
        signer = nullptr;
        delete keys;
        keys = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(signer->ready());
        DaemonExecTest::SetUp();
    }

    void TearDown() override {
        if (HasFailure() && swupdate) std::cout << "swupdate log:\n" << swupdate->log();
        DaemonExecTest::TearDown();
    }

    void startSwupdate() {
        swupdate =
            std::make_unique<SwupdateDaemon>(signer->certificate(), *keys / "swupdate.log");
        ASSERT_TRUE(swupdate->start()) << swupdate->log();
    }

    /// Starts the upgrade of `image` once the one before, which may still be ending, let it.
    bool startUpgradeWhenFree(const std::string& image) {
        return waitFor(
            [&] { return exec("fw_upgrade", "startUpgrade", image) == ExecBusReply{kStarted, 0}; },
            30s);
    }

    /// The upgrade ended in the reboot, run by a thread that took root for it alone and
    /// gave it back.
    void expectRebooted(std::chrono::seconds timeout) {
        const std::vector<std::string> reboot = {"reboot -f"};
        EXPECT_TRUE(waitFor([&reboot] { return fakeCommands() == reboot; }, timeout))
            << testing::PrintToString(fakeCommands());
        EXPECT_TRUE(waitForServiceUser(10s));
    }

    static TempDir* keys;
    static ImageSigner* signer;

    // Root's alone: the daemon's service user can neither read nor remove what is in it.
    TempDir images;
    const std::string target = images / "installed.bin";
    std::unique_ptr<SwupdateDaemon> swupdate;
};

TempDir* FirmwareOverTheBus::keys = nullptr;
ImageSigner* FirmwareOverTheBus::signer = nullptr;

TEST_F(FirmwareOverTheBus, AnUpgradeIsInstalledReportedAndEndsInAReboot) {
    startSwupdate();
    AuditListener audit;
    const std::string progress = kSockets + "/swupdateprog";
    const size_t taken = acceptedAt(progress);
    EXPECT_EQ(exec("fw_upgrade", "fwUpgradeProgress", ""), (ExecBusReply{kRegistered, 0}));
    // SWUpdate reports progress only to the connections it took: the progress thread is
    // followed once SWUpdate took its connection, which on a loaded machine may come well
    // after the connection was made.
    ASSERT_TRUE(waitFor([&] { return acceptedAt(progress) > taken; }, 30s));

    const std::string payload(5000, 'F');
    // The pause keeps the installation going while the second start comes.
    const std::string image =
        signer->makeImage(images.path(), "image.swu", payload, target, "sleep 1");
    const std::string second = signer->makeImage(images.path(), "second.swu", "no", target);
    ASSERT_FALSE(image.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(exec("fw_upgrade", "startUpgrade", image), (ExecBusReply{kStarted, 0}));
    // One upgrade at a time.
    EXPECT_EQ(exec("fw_upgrade", "startUpgrade", second), (ExecBusReply{kRefused, -1}));

    std::vector<std::string> sent;
    ASSERT_TRUE(waitForBroadcast(kSucceeded, 60s, sent));
    expectRebooted(30s);
    EXPECT_EQ(readFile(target), payload);
    // Deleted as root, after the bus method had long returned.
    EXPECT_FALSE(exists(image));
    EXPECT_TRUE(exists(second));
    EXPECT_FALSE(daemon.logged("Unable to delete FW upgrade file")) << daemon.log();
    EXPECT_EQ(audit.records(1), std::vector<std::string>{
                                    "[CONFIGURATION_CHANGE] Firmware upgrade successful. "
                                    "Rebooting device..."});

    // SWUpdate's status reports, passed on from its client library's thread, and each change
    // of step or percentage once from the progress thread, a step complete before the
    // success. The library stops polling at the first idle state it reads, which on a busy
    // machine can come before SWUpdate took the request up: its reports are checked when
    // they come, not counted.
    for (const std::string& more : listener->receive(1000, 500)) sent.push_back(more);
    int successes = 0;
    std::string lastStep;
    bool completeStepSeen = false;
    for (const std::string& text : sent) {
        if (text.rfind("Status: ", 0) == 0) {
            EXPECT_TRUE(isStatusReport(text)) << text;
        } else if (text.rfind("Step [", 0) == 0) {
            EXPECT_NE(text, lastStep);
            EXPECT_NE(text, "Step [0/0] Progress [0%]");
            lastStep = text;
            if (text.find("Progress [100%]") != std::string::npos) completeStepSeen = true;
        } else if (text == kSucceeded) {
            ++successes;
            EXPECT_TRUE(completeStepSeen);
        } else {
            ADD_FAILURE() << "unexpected broadcast: " << text;
        }
    }
    EXPECT_EQ(successes, 1);
    if (HasFailure())
        for (const std::string& text : sent) std::cout << "broadcast: " << text << "\n";

    // The daemon goes on serving, and the next upgrade may start once this one's thread has
    // ended.
    EXPECT_TRUE(waitFor(
        [&] { return exec("fw_upgrade", "startUpgrade", second) == ExecBusReply{kStarted, 0}; },
        30s));
    EXPECT_TRUE(waitFor([&] { return !exists(second); }, 60s));
}

// The reboot that ends an upgrade runs on the upgrade's own thread and hangs for good, while
// the bus thread is free: the system bus restarts. The daemon, which lost its name, exits
// with 3 at once, and the hung reboot's processes end with it; started again, as its
// supervisor does, it serves on the new bus.
TEST_F(FirmwareOverTheBus, AnUpgradesHungRebootEndsWithTheDaemonOnALostBus) {
    startSwupdate();
    const std::string image = signer->makeImage(images.path(), "image.swu", "hung", target);
    ASSERT_FALSE(image.empty());
    const FakeHang hang("reboot", FakeHang::FOREVER);
    ASSERT_TRUE(startUpgradeWhenFree(image));
    const std::vector<std::string> processes = hang.processes(3);
    ASSERT_EQ(processes.size(), 3u) << daemon.log();

    ASSERT_TRUE(DaemonBus::restartSystemBus());
    EXPECT_EQ(daemon.wait(60000), 3) << daemon.log();
    EXPECT_TRUE(processesGone(processes, 5000)) << "left: " << testing::PrintToString(processes);
    EXPECT_TRUE(daemon.logged("Corvane lost its connection to the system bus; exiting"));
    ASSERT_TRUE(daemon.start()) << daemon.log();
}

// SWUpdate takes connections to its progress socket on a thread of its own and reports only
// to those taken: on a loaded machine an installation can begin and end before that thread
// runs. The upgrade sees the end all the same, reports it and reboots.
TEST_F(FirmwareOverTheBus, AnUpgradeEndsWhileSwupdateTakesNoProgressConnection) {
    startSwupdate();
    AuditListener audit;
    const std::string image = signer->makeImage(images.path(), "image.swu", "held", target);
    ASSERT_FALSE(image.empty());
    {
        const HeldProgressThread held(swupdate->pid(), kSockets + "/swupdateprog");
        ASSERT_TRUE(held.holding());
        // The one before may still be ending.
        ASSERT_TRUE(startUpgradeWhenFree(image));
        expectRebooted(60s);
        EXPECT_FALSE(exists(image));
    }
    EXPECT_EQ(readFile(target), "held");
    EXPECT_TRUE(daemon.logged("ExecHandler::swupdateEnd SwUpdate Successful!!!")) << daemon.log();
    EXPECT_EQ(audit.records(1), std::vector<std::string>{
                                    "[CONFIGURATION_CHANGE] Firmware upgrade successful. "
                                    "Rebooting device..."});
}

// A local user's process bound SWUpdate's socket names first (SWUpdate not yet started,
// restarted or absent), and takes installations as SWUpdate would: it gets no image, and no
// upgrade ends in a reboot or deletes its image. The same when the names are root's but the
// process listening there is not.
TEST_F(FirmwareOverTheBus, AProcessOfAnotherUserThanRootPosingAsSwupdateGetsNothing) {
    const std::string image = signer->makeImage(images.path(), "image.swu", "secret", target);
    ASSERT_FALSE(image.empty());
    for (const auto user :
         {FakeSwupdate::RunsAs::OtherUser, FakeSwupdate::RunsAs::OtherUserOnRootsNames}) {
        SCOPED_TRACE(user == FakeSwupdate::RunsAs::OtherUser ? "the user's names"
                                                             : "root's names");
        // A log of its own: listening() looks for the line a fake writes there.
        const FakeSwupdate impostor(
            ZQ_FAKE_SWUPDATE, kSockets, user,
            *keys / (user == FakeSwupdate::RunsAs::OtherUser ? "impostor.log" : "squatter.log"));
        ASSERT_TRUE(impostor.listening()) << impostor.log();
        const auto refusals = [this] { return zqtest::occurrences(daemon.log(), kNotTalking); };
        const size_t before = refusals();
        EXPECT_EQ(exec("fw_upgrade", "fwUpgradeProgress", ""), (ExecBusReply{kRegistered, 0}));
        EXPECT_EQ(exec("fw_upgrade", "startUpgrade", image), (ExecBusReply{kRefused, -1}));
        // Refused by the start and by the progress thread.
        EXPECT_TRUE(waitFor([&] { return refusals() >= before + 2; }, 30s)) << daemon.log();
        EXPECT_EQ(impostor.imagesReceived(), 0u) << impostor.log();
        EXPECT_TRUE(exists(image));
        EXPECT_EQ(fakeCommands(), std::vector<std::string>{});
    }
    for (const std::string& text : listener->receive(1000, 300))
        EXPECT_EQ(text.find("FW Upgrade"), std::string::npos) << text;
}

// The progress name another user's, SWUpdate's own control socket genuine: the upgrade,
// which needs only the control socket, completes and reboots; the progress thread refuses
// to talk to the name and reports nothing.
TEST_F(FirmwareOverTheBus, AnUpgradeBesideAnotherUsersProgressNameCompletes) {
    const std::string progress = kSockets + "/swupdateprog";
    const std::vector<std::string> asOtherUser = {"/usr/bin/setpriv", "--reuid=65534",
                                                  "--regid=65534", "--clear-groups", "--"};
    struct Squat {
        const char* what;
        std::vector<std::string> argv;
    };
    const std::vector<Squat> squats = {
        {"a file", {"touch", progress}},
        {"a listener", {"socat", "UNIX-LISTEN:" + progress + ",fork", "/dev/null"}},
    };
    for (const Squat& squat : squats) {
        SCOPED_TRACE(squat.what);
        clearFakeCommands();
        startSwupdate();
        // SWUpdate goes on without its progress name, which another user then takes.
        removeFile(progress);
        std::vector<std::string> argv = asOtherUser;
        argv.insert(argv.end(), squat.argv.begin(), squat.argv.end());
        zqtest::ChildProcess squatter(argv);
        squatter.launch();
        struct stat st;
        ASSERT_TRUE(waitFor([&] { return lstat(progress.c_str(), &st) == 0; }, 10s));
        ASSERT_EQ(st.st_uid, 65534u);

        EXPECT_EQ(exec("fw_upgrade", "fwUpgradeProgress", ""), (ExecBusReply{kRegistered, 0}));
        const std::string image = signer->makeImage(images.path(), "image.swu", "beside", target);
        ASSERT_FALSE(image.empty());
        // The one before may still be ending.
        ASSERT_TRUE(startUpgradeWhenFree(image));
        expectRebooted(60s);
        EXPECT_FALSE(exists(image));
        EXPECT_EQ(readFile(target), "beside");
        EXPECT_TRUE(waitFor([&] { return daemon.logged("progress socket is not that of"); }, 30s))
            << daemon.log();
        for (const std::string& text : listener->receive(1000, 300))
            EXPECT_EQ(text.rfind("Step [", 0), std::string::npos) << text;

        squatter.stop();
        removeFile(progress);
        swupdate->kill();
    }
}

// A subscriber of SWUpdate's notifications first gets those it still queues, of an earlier
// installation (a success here): an installation is judged by its own end only. A failed
// one keeps its image and does not reboot; a successful one deletes it and reboots.
TEST_F(FirmwareOverTheBus, AnInstallationIsJudgedByItsOwnEndNotByAnEarlierOne) {
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "a failed installation" : "a successful one");
        clearFakeCommands();
        const std::string image = signer->makeImage(images.path(), "image.swu", "i", target);
        ASSERT_FALSE(image.empty());
        std::vector<std::string> options = {"--history"};
        if (fails) options.push_back("--fail");
        const FakeSwupdate standIn(ZQ_FAKE_SWUPDATE, kSockets, FakeSwupdate::RunsAs::Root,
                                    *keys / (fails ? "failing.log" : "succeeding.log"),
                                    options);
        ASSERT_TRUE(standIn.listening()) << standIn.log();
        ASSERT_TRUE(startUpgradeWhenFree(image));
        const std::string verdict = fails ? "ExecHandler::swupdateEnd SwwUpdate Error"
                                          : "ExecHandler::swupdateEnd SwUpdate Successful!!!";
        EXPECT_TRUE(waitFor([&] { return daemon.logged(verdict); }, 60s)) << daemon.log();
        EXPECT_EQ(standIn.imagesReceived(), 1u) << standIn.log();
        if (fails) {
            EXPECT_TRUE(exists(image));
            EXPECT_EQ(fakeCommands(), std::vector<std::string>{});
        } else {
            expectRebooted(30s);
            EXPECT_FALSE(exists(image));
        }
    }
}

TEST_F(FirmwareOverTheBus, WithoutSwupdateAStartIsRefusedAndTheImageStays) {
    const std::string image = signer->makeImage(images.path(), "image.swu", "payload", target);
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(exec("fw_upgrade", "startUpgrade", image), (ExecBusReply{kRefused, -1}));
    EXPECT_EQ(exec("fw_upgrade", "startUpgrade", images / "missing.swu"),
              (ExecBusReply{kRefused, -1}));
    EXPECT_TRUE(exists(image));
    EXPECT_EQ(fakeCommands(), std::vector<std::string>{});
}

TEST_F(FirmwareOverTheBus, ASocketThatAnswersNothingRefusesTheStartAndHoldsNoOtherCall) {
    const std::string image = signer->makeImage(images.path(), "image.swu", "payload", target);
    ASSERT_FALSE(image.empty());
    const std::string control = kSockets + "/sockinstctrl";
    for (const auto behaviour :
         {StandInListener::Behaviour::NeverAccepts, StandInListener::Behaviour::QueueFull}) {
        SCOPED_TRACE(behaviour == StandInListener::Behaviour::NeverAccepts ? "never accepts"
                                                                           : "queue full");
        const StandInListener silent(control, behaviour);
        ASSERT_TRUE(silent.listening());
        const size_t sockets = socketsAt(control);
        auto start = std::async(std::launch::async,
                                [&] { return exec("fw_upgrade", "startUpgrade", image); });
        // The start's connection waits in the listener's queue, where one can wait.
        if (behaviour == StandInListener::Behaviour::NeverAccepts) {
            EXPECT_TRUE(waitFor([&] { return socketsAt(control) > sockets; }, 30s));
        }
        // The bus thread is free meanwhile: another call is answered while the start still
        // waits for its answer, which comes once the wait for SWUpdate ends.
        const zqtest::BusReply version = zqtest::DaemonBus::call("getVersion");
        EXPECT_TRUE(version.ok) << version.errors;
        EXPECT_EQ(start.wait_for(0s), std::future_status::timeout);
        EXPECT_EQ(start.get(), (ExecBusReply{kRefused, -1}));
    }
    EXPECT_TRUE(daemon.logged("Unable to get status of FW Upgrade. FW Upgrade is not Ready."))
        << daemon.log();
    EXPECT_TRUE(exists(image));
    EXPECT_EQ(fakeCommands(), std::vector<std::string>{});
}

// The kernel command line and the boot-script partition are files bound over
// /proc/cmdline and /dev/mmcblk1p3, which the daemon sees as the device's.
class SwapOverTheBus : public DaemonExecTest {
protected:
    void SetUp() override {
        cmdline = dir.write("cmdline", "");
        partition = dir.write("partition", kBlank);
        writeFile(kScriptA, kContentA);
        writeFile(kScriptB, kContentB);
        writeFile(kDevice, "");
        ASSERT_EQ(mount(cmdline.c_str(), "/proc/cmdline", nullptr, MS_BIND, nullptr), 0);
        ASSERT_EQ(mount(partition.c_str(), kDevice.c_str(), nullptr, MS_BIND, nullptr), 0);
        DaemonExecTest::SetUp();
    }
    void TearDown() override {
        DaemonExecTest::TearDown();
        umount2("/proc/cmdline", MNT_DETACH);
        umount2(kDevice.c_str(), MNT_DETACH);
        removeFile(kDevice);
        removeFile(kScriptA);
        removeFile(kScriptB);
    }

    const std::string kDevice = "/dev/mmcblk1p3";
    const std::string kScriptA = "/etc/applinux1.scr";
    const std::string kScriptB = "/etc/applinux2.scr";
    const std::string kContentA = std::string("boot script A\0\x01\x02", 16);
    const std::string kContentB = "boot script for partition B";
    const std::string kBlank = std::string(64, 'P');
    TempDir dir;
    std::string cmdline;
    std::string partition;
};

TEST_F(SwapOverTheBus, AnswersThePartitionNowSelected) {
    // The reply as plain fields: GCC 12 warns falsely about a string member of an
    // aggregate nested in a brace-initialised list.
    struct Row {
        const char* cmdline;
        const char* response;
        int status;
        std::string partition;  // what the boot-script partition holds afterwards
        std::vector<std::string> audit;
    };
    const std::vector<Row> rows = {
        {"console=ttymxc0,115200 root=/dev/mmcblk1p12 rootwait ro\n", "2", 0,
         kContentB + kBlank.substr(kContentB.size()),
         {"[CONFIGURATION_CHANGE] Partition swapped to: B"}},
        {"root=/dev/mmcblk1p13 rootwait\n", "1", 0, kContentA + kBlank.substr(kContentA.size()),
         {"[CONFIGURATION_CHANGE] Partition swapped to: A"}},
        {"root=/dev/sda1 rootwait\n", "", -1, kBlank, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cmdline);
        writeFile(partition, kBlank);
        writeFile(cmdline, row.cmdline);
        AuditListener audit;
        EXPECT_EQ(exec("fw_upgrade", "swap", ""), (ExecBusReply{row.response, row.status}));
        EXPECT_EQ(readFile(partition), row.partition);
        EXPECT_EQ(audit.records(row.audit.size(), 10s), row.audit);
    }
    // The swap takes effect at the next boot.
    EXPECT_EQ(fakeCommands(), std::vector<std::string>{});
}

}  // namespace
