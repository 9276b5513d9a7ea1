// The installed daemon with its real sinks when the device's tools misbehave: a tool that
// hangs past the commands' time limit, one that never returns and leaves a grandchild
// holding its output, and one that is missing are each handled as that tool's plain
// failure, within the limit, leaving none of its processes; no command outlives the
// daemon; and a second daemon leaves every file alone while the first still runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "ChildProcess.h"
#include "CommandRunner.h"
#include "ConfigConstants.h"
#include "DaemonBus.h"
#include "DaemonProcess.h"
#include "FakeCommands.h"
#include "ParseJson.h"
#include "ProcessStatus.h"
#include "Program.h"
#include "ReplacedFile.h"
#include "SandboxFiles.h"
#include "TestFiles.h"
#include "TestPki.h"

namespace {

using namespace zqtest;
using corvanetest::DocumentsGuard;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The commands' limit in these tests, and how long past it a loaded machine may take to
// answer.
constexpr int kLimitSeconds = 3;
constexpr auto kAnswerMargin = std::chrono::seconds(20);
constexpr int kDeadlineMs = 60000;

const std::string kRehash = "/usr/bin/c_rehash";
const std::string kLock = "/run/corvane.lock";

std::string eth0(const std::string& address) {
    return R"({"network": {"data": {"networks": [{"interface": "eth0", "mode": "static",
        "enable": true, "onBoot": true, "revision": "v4", "ip": ")" +
           address + R"(", "subnet": "255.255.255.0", "gateway": "10.99.0.254"}]}}})";
}

std::string dot1x(const std::string& password) {
    return R"({"8021x": {"data": {"network": {"key_mgmt": "IEEE8021X", "eap": "MD5",
        "identity": "camera-7", "password": ")" +
           password + R"("}}}})";
}

std::string authority(const std::string& pem) {
    Json::Value change;
    Json::Value& entry = change["certificate"]["data"]["authorities"].append(Json::Value());
    entry["id"] = "site-ca";
    entry["certificateValue"] = pem;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, change);
}

std::string settime(const std::string& when) {
    return R"({"ntp": {"data": {"server": [{"msgid": "ntpserver", "operation": "chronyc",
        "chronycp": {"cid": "settime", "cmdp": ")" +
           when + R"("}}]}}})";
}

// A tool a sink runs, the change that runs it, and what that change touches.
struct Tool {
    std::string name;
    std::string path;
    std::string only;      ///< the run that misbehaves (its first argument); empty: every run
    std::string sink;
    std::string key;       ///< the member the change sets
    std::string baseline;  ///< a change applied with the tool working, before each case
    std::string change;
    std::vector<std::string> files;  ///< the device's files the change writes
};

// How a tool misbehaves.
enum class Trouble { FailsPlainly, HangsPastTheLimit, NeverReturnsWithAGrandchild, Missing };

const char* describe(Trouble trouble) {
    switch (trouble) {
        case Trouble::FailsPlainly: return "fails plainly";
        case Trouble::HangsPastTheLimit: return "hangs past the limit";
        case Trouble::NeverReturnsWithAGrandchild: return "never returns, a grandchild holding its output";
        case Trouble::Missing: return "missing";
    }
    return "";
}

// What a change left: its answer, the stored member, the member the daemon serves, and
// the device's files.
struct Outcome {
    int answer = 999;
    Json::Value stored;
    Json::Value served;
    std::vector<std::string> files;
};

// The recording fake in place of c_rehash while it lives; it runs the real one unless told
// otherwise.
class FakeRehash {
public:
    FakeRehash() {
        fs::rename(kRehash, kRehash + ".real");
        fs::copy_file("/usr/sbin/ifdown", kRehash);
        fs::permissions(kRehash, fs::perms(0755));
    }
    ~FakeRehash() { fs::rename(kRehash + ".real", kRehash); }
    FakeRehash(const FakeRehash&) = delete;
    FakeRehash& operator=(const FakeRehash&) = delete;
};

// The program at `path` gone while this lives.
class MissingProgram {
public:
    explicit MissingProgram(std::string path) : _path(std::move(path)) {
        fs::rename(_path, _path + ".missing");
    }
    ~MissingProgram() { fs::rename(_path + ".missing", _path); }
    MissingProgram(const MissingProgram&) = delete;
    MissingProgram& operator=(const MissingProgram&) = delete;

private:
    std::string _path;
};

class DeviceTools : public testing::Test {
protected:
    void SetUp() override {
        setenv(CommandRunner::LIMIT_VARIABLE, std::to_string(kLimitSeconds).c_str(), 1);
        writeFile(CURRENT_CONFIG_PATH, readFile(DEFAULT_CONFIG_PATH));
        removeFile(CURRENT_CONFIG_BEHIND_PATH);
        std::error_code ignored;
        fs::remove_all(CERTS_DIR, ignored);
        fs::create_directories(CERTS_DIR);
        fs::create_directories("/etc/network");
        clearFakeCommands();
        clearFakeFailures();
    }
    void TearDown() override {
        if (daemon) {
            if (HasFailure()) std::cout << "corvane log:\n" << daemon->log();
            daemon.reset();
        }
        removeFile(CURRENT_CONFIG_BEHIND_PATH);
        unsetenv(CommandRunner::LIMIT_VARIABLE);
    }

    void start() {
        daemon = std::make_unique<DaemonProcess>();
        ASSERT_TRUE(daemon->start()) << daemon->log();
    }
    static int updateConfig(const std::string& change) {
        const ProgramResult result =
            runProgram({"busctl", "--system", "--timeout=60", "call", DBUS_SERVICE_NAME,
                        DBUS_OBJECT_PATH, DBUS_SERVICE_NAME, "updateConfig", "s", change},
                       90000);
        return result.status == 0 && result.output.rfind("i ", 0) == 0
                   ? std::stoi(result.output.substr(2))
                   : 999;
    }
    static Json::Value served(const Tool& tool) {
        const BusReply reply = DaemonBus::call(
            "get", "s", {R"({")" + tool.sink + R"(": {"data": [")" + tool.key + R"("]}})"});
        return reply.ok ? parseJson(reply.values[0].asString())[tool.key] : Json::Value();
    }
    static Outcome outcome(const Tool& tool, int answer) {
        Outcome result;
        result.answer = answer;
        result.stored = parseJson(readFile(CURRENT_CONFIG_PATH))["configManager"]["sinks"]
                                 [tool.sink]["data"][tool.key];
        result.served = served(tool);
        for (const std::string& file : tool.files) {
            const std::vector<std::string> listing =
                fs::is_directory(file) ? treeListing(file)
                                       : std::vector<std::string>{file + "\n" + readFile(file)};
            result.files.insert(result.files.end(), listing.begin(), listing.end());
        }
        return result;
    }

    DocumentsGuard documents;
    std::unique_ptr<DaemonProcess> daemon;
};

TEST_F(DeviceTools, EachToolThatHangsOrIsMissingFailsWithinTheLimitAsItsPlainFailureDoes) {
    TestPki pki;
    pki.makeKey("ca.key");
    const std::string ca = pki.selfSigned("ca.pem", "ca.key", "/O=Velmor/CN=Site CA", 365);
    const std::string renewed =
        pki.selfSigned("renewed.pem", "ca.key", "/O=Velmor/CN=Site CA 2", 365);
    const std::vector<Tool> tools = {
        {"ifdown", "/usr/sbin/ifdown", "", "network", "networks", eth0("10.99.0.1"),
         eth0("10.99.0.2"), {INTERFACES_FILE}},
        {"ifup", "/usr/sbin/ifup", "", "network", "networks", eth0("10.99.0.1"),
         eth0("10.99.0.2"), {INTERFACES_FILE}},
        {"systemctl", "/usr/bin/systemctl", "", "8021x", "network", dot1x("before"),
         dot1x("after"), {WPA_SUPPLICANT_CONF_PATH}},
        {"c_rehash", kRehash, "", "certificate", "authorities", authority(ca), authority(renewed),
         {CERTS_DIR}},
        {"chronyc", "/usr/bin/chronyc", "settime", "ntp", "server",
         settime("2030-01-02 03:04:05"), settime("2031-01-02 03:04:05"), {CHRONY_CONF_PATH}},
    };
    const FakeRehash rehash;
    start();
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.name);
        Outcome failed;
        for (const Trouble trouble : {Trouble::FailsPlainly, Trouble::HangsPastTheLimit,
                                      Trouble::NeverReturnsWithAGrandchild, Trouble::Missing}) {
            SCOPED_TRACE(describe(trouble));
            ASSERT_EQ(updateConfig(tool.baseline), 0);
            std::unique_ptr<FakeFailure> failure;
            std::unique_ptr<FakeHang> hang;
            std::unique_ptr<MissingProgram> missing;
            switch (trouble) {
                case Trouble::FailsPlainly:
                    failure = std::make_unique<FakeFailure>(tool.name, 1);
                    break;
                case Trouble::HangsPastTheLimit:
                    hang = std::make_unique<FakeHang>(tool.name, 20 * kLimitSeconds, tool.only);
                    break;
                case Trouble::NeverReturnsWithAGrandchild:
                    hang = std::make_unique<FakeHang>(tool.name, FakeHang::FOREVER, tool.only);
                    break;
                case Trouble::Missing:
                    missing = std::make_unique<MissingProgram>(tool.path);
                    break;
            }
            const std::string limited = "did not end within " + std::to_string(kLimitSeconds) +
                                        " s; ending its process group";
            const size_t limitedBefore = occurrences(daemon->log(), limited);
            const auto began = Clock::now();
            const int answer = updateConfig(tool.change);
            const auto took = Clock::now() - began;
            EXPECT_LT(took, std::chrono::seconds(kLimitSeconds) + kAnswerMargin);
            if (hang) {
                EXPECT_GE(took, std::chrono::seconds(kLimitSeconds));
                const size_t count = trouble == Trouble::HangsPastTheLimit ? 2 : 3;
                const std::vector<std::string> processes = hang->processes(count);
                EXPECT_EQ(processes.size(), count);
                EXPECT_TRUE(processesGone(processes, 5000))
                    << "left: " << testing::PrintToString(processes);
                EXPECT_EQ(occurrences(daemon->log(), limited), limitedBefore + 1) << daemon->log();
            }
            const Outcome now = outcome(tool, answer);
            // Another caller is answered, and the document, what the daemon serves and the
            // files agree as after the tool's plain failure.
            EXPECT_EQ(now.served, now.stored);
            if (trouble == Trouble::FailsPlainly) {
                failed = now;
                continue;
            }
            EXPECT_EQ(now.answer, failed.answer);
            EXPECT_EQ(now.stored, failed.stored);
            EXPECT_EQ(now.files, failed.files);
        }
    }
}

const char* const kReportFailed = "A sink could not report a value asked for";

// A chronyc that prints up to, past and without end of the daemon's bound on a command's
// output, asked for a report and to set the time: the daemon reads no more of it than the
// bound, ends it there as that command's failure (a report past it is answered an error,
// never taken for a value or its absence), and its memory stays bounded.
TEST_F(DeviceTools, AToolPrintingWithoutEndIsEndedAtTheOutputBound) {
    const std::string printed = "/run/zq-chronyc-prints";
    const ReplacedFile chatty("/usr/bin/chronyc",
                              "#!/bin/sh\n"
                              "case \"$1\" in\n"
                              "settime) exec yes chatty;;\n"
                              "tracking) n=$(cat " + printed + ")\n"
                              "  [ \"$n\" = endless ] && exec yes chatty\n"
                              "  yes chatty | head -c \"$n\";;\n"
                              "esac\n");
    start();
    ASSERT_TRUE(resetPeakResident(daemon->pid()));
    const long before = peakResidentKiB(daemon->pid());
    const std::string ended = "printed more than 1048576 bytes; ending its process group";
    struct Case {
        std::string prints;
        bool answered;
    };
    const Case cases[] = {{"1048576", true}, {"1048577", false}, {"4194304", false},
                          {"endless", false}};
    size_t endedBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prints);
        writeFile(printed, c.prints);
        const BusReply report =
            DaemonBus::call("get", "s", {R"({"ntp": {"data": ["cmd_chronyc_tracking"]}})"});
        EXPECT_EQ(report.ok, c.answered) << report.errors;
        if (c.answered) {
            const Json::Value value = parseJson(report.values[0].asString());
            EXPECT_EQ(value["cmd_chronyc_tracking"].asString().size(), 1048576u);
        } else {
            EXPECT_NE(report.errors.find(kReportFailed), std::string::npos) << report.errors;
            EXPECT_TRUE(daemon->logged("the sink ntp could not report cmd_chronyc_tracking"));
        }
        const size_t endedNow = occurrences(daemon->log(), ended);
        EXPECT_EQ(endedNow, endedBefore + (c.answered ? 0 : 1)) << daemon->log();
        endedBefore = endedNow;
    }
    EXPECT_NE(updateConfig(settime("2030-01-02 03:04:05")), 0);
    EXPECT_EQ(occurrences(daemon->log(), ended), endedBefore + 1) << daemon->log();
    EXPECT_LT(peakResidentKiB(daemon->pid()) - before, 64 * 1024);
    EXPECT_TRUE(daemon->running());
    removeFile(printed);
}

// A report of the time service whose chronyc hangs, under the commands' own limit: the get
// is answered (busctl waits 25 s), with the error of a report that failed, once the short
// limit of a command a query runs has passed, and none of the tool's processes is left.
TEST_F(DeviceTools, AReportThatHangsEndsAtTheLimitOfAQuery) {
    unsetenv(CommandRunner::LIMIT_VARIABLE);
    start();
    const FakeHang hang("chronyc", FakeHang::FOREVER, "tracking");
    const BusReply report =
        DaemonBus::call("get", "s", {R"({"ntp": {"data": ["cmd_chronyc_tracking"]}})"});
    EXPECT_FALSE(report.ok);
    EXPECT_NE(report.errors.find(kReportFailed), std::string::npos) << report.errors;
    EXPECT_TRUE(daemon->logged("/usr/bin/chronyc tracking did not end within " +
                               std::to_string(CommandRunner::QUERY_LIMIT.count()) + " s"))
        << daemon->log();
    const std::vector<std::string> processes = hang.processes(3);
    EXPECT_TRUE(processesGone(processes, 5000)) << "left: " << testing::PrintToString(processes);
}

// The daemon ends while a command of a change hangs for good: by a signal, or on the system
// bus's restart, which took its name (it then ends the command at its limit, finishes the
// change and exits with 3). The command's processes end with it.
TEST_F(DeviceTools, NoCommandOutlivesTheDaemon) {
    struct Ending {
        std::string what;
        int signal;  ///< 0: the bus restarts
        int status;
    };
    std::vector<Ending> endings;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        endings.push_back({strsignal(signal), signal, 128 + signal});
    endings.push_back({"the bus restarts", 0, 3});
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.what);
        start();
        FakeHang hang("ifdown", FakeHang::FOREVER);
        ChildProcess call({"/usr/bin/busctl", "--system", "call", DBUS_SERVICE_NAME,
                           DBUS_OBJECT_PATH, DBUS_SERVICE_NAME, "updateConfig", "s",
                           eth0("10.99.0.3")});
        call.launch();
        const std::vector<std::string> processes = hang.processes(3);
        ASSERT_EQ(processes.size(), 3u);
        // The daemon's lock stays its own.
        for (const std::string& process : processes) {
            std::error_code ignored;
            for (const auto& fd : fs::directory_iterator("/proc/" + process + "/fd", ignored))
                EXPECT_NE(fs::read_symlink(fd.path(), ignored), kLock);
        }
        if (ending.signal != 0)
            ASSERT_EQ(kill(daemon->pid(), ending.signal), 0);
        else
            ASSERT_TRUE(DaemonBus::restartSystemBus());
        EXPECT_EQ(daemon->wait(kDeadlineMs), ending.status) << daemon->log();
        EXPECT_TRUE(processesGone(processes, 5000))
            << "left: " << testing::PrintToString(processes);
        if (ending.signal == 0) {
            EXPECT_TRUE(daemon->logged("Corvane lost its connection to the system bus; exiting"));
        }
        daemon.reset();
    }
}

// After a bus restart the first daemon may still be applying a change while a second one
// owns the new bus's name: the second waits until the first has exited.
TEST_F(DeviceTools, ASecondDaemonTouchesNoFileWhileTheFirstRuns) {
    unsetenv(CommandRunner::LIMIT_VARIABLE);
    start();
    ASSERT_EQ(updateConfig(R"({"network": {"data": {"hostname": "camera-1"}}})"), 0);
    auto held = std::make_unique<FakeHold>("ifup");
    ChildProcess call({"/usr/bin/busctl", "--system", "--timeout=120", "call", DBUS_SERVICE_NAME,
                       DBUS_OBJECT_PATH, DBUS_SERVICE_NAME, "updateConfig", "s",
                       R"({"network": {"data": {"hostname": "camera-2", "networks": )" +
                           parseJson(eth0("10.99.0.4"))["network"]["data"]["networks"]
                               .toStyledString() +
                           "}}}"});
    call.launch();
    for (int waited = 0; waited < kDeadlineMs; waited += 20) {
        const std::vector<std::string> lines = fakeCommands();
        if (std::find(lines.begin(), lines.end(), "ifup -a") != lines.end()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(DaemonBus::restartSystemBus());
    const std::string document = readFile(CURRENT_CONFIG_PATH);
    const std::string hostname = readFile(HOSTNAME_FILE);
    const std::string interfaces = readFile(INTERFACES_FILE);

    DaemonProcess second;
    second.launch();
    ASSERT_TRUE(DaemonBus::waitForName(true, kDeadlineMs)) << second.log();
    for (int waited = 0; waited < kDeadlineMs && !second.logged("Corvane waits until"); waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(second.logged("Corvane waits until the corvane that holds /var/run/corvane.lock "
                              "has exited"))
        << second.log();
    EXPECT_FALSE(second.logged(DaemonProcess::STARTED)) << second.log();
    EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), document);
    EXPECT_EQ(readFile(HOSTNAME_FILE), hostname);
    EXPECT_EQ(readFile(INTERFACES_FILE), interfaces);
    EXPECT_TRUE(daemon->running());

    // The first ends its change and exits on its lost bus; then the second starts.
    held.reset();
    EXPECT_EQ(daemon->wait(kDeadlineMs), 3) << daemon->log();
    for (int waited = 0; waited < kDeadlineMs && !second.logged(DaemonProcess::STARTED);
         waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(second.logged(DaemonProcess::STARTED)) << second.log();
    const Json::Value stored = parseJson(readFile(CURRENT_CONFIG_PATH));
    EXPECT_EQ(stored["configManager"]["sinks"]["network"]["data"]["hostname"], "camera-2");
    EXPECT_EQ(readFile(HOSTNAME_FILE), "camera-2\n");
    EXPECT_NE(readFile(INTERFACES_FILE).find("10.99.0.4"), std::string::npos);
    const BusReply reply = DaemonBus::call("get", "s", {R"({"network": {"data": ["hostname"]}})"});
    ASSERT_TRUE(reply.ok) << reply.errors;
    EXPECT_EQ(parseJson(reply.values[0].asString())["hostname"], "camera-2");
    second.stop();
}

// Only root may write in /var/run; should anything but root's own file lie at the lock's
// name, the daemon neither follows it nor waits on it, and leaves every file alone.
TEST_F(DeviceTools, TheLockIsARegularFileOfRootsOwn) {
    const std::string target = "/run/zq-lock-target";
    const struct {
        const char* what;
        std::function<void()> plant;
        const char* logged;
    } cases[] = {
        {"a link",
         [&] {
             writeFile(target, "kept\n");
             fs::permissions(target, fs::perms(0644));
             fs::create_symlink(target, kLock);
         },
         "Corvane cannot open its lock /var/run/corvane.lock: "},
        {"a FIFO", [] { mkfifo(kLock.c_str(), 0600); },
         "Corvane refuses its lock /var/run/corvane.lock: it is not a regular file of root's"},
        {"another user's file",
         [] {
             writeFile(kLock, "");
             ASSERT_EQ(chown(kLock.c_str(), 65534, 65534), 0);
         },
         "Corvane refuses its lock /var/run/corvane.lock: it is not a regular file of root's"},
    };
    const std::string document = readFile(CURRENT_CONFIG_PATH);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        removeFile(kLock);
        c.plant();
        DaemonProcess refused;
        refused.launch();
        EXPECT_EQ(refused.wait(kDeadlineMs), 4) << refused.log();
        EXPECT_TRUE(refused.logged(c.logged)) << refused.log();
        EXPECT_FALSE(refused.logged(DaemonProcess::STARTED)) << refused.log();
        EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), document);
        EXPECT_TRUE(DaemonBus::waitForName(false, kDeadlineMs));
    }
    EXPECT_EQ(readFile(target), "kept\n");
    EXPECT_EQ(fileMode(target), 0644);
    removeFile(kLock);
    removeFile(target);
}

}  // namespace
