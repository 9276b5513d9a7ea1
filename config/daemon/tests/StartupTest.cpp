// The installed daemon's start-up in the sandbox: its command line, what a plain start and
// a start with -f do to the stored document and the sinks, a second daemon, and who may
// call it on the system bus.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "BroadcastListener.h"
#include "ChildProcess.h"
#include "DaemonBus.h"
#include "DaemonProcess.h"
#include "FakeCommands.h"
#include "Program.h"
#include "SandboxFiles.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using namespace corvanetest;
using zqtest::BroadcastListener;
using zqtest::BusReply;
using zqtest::ChildProcess;
using zqtest::clearFakeCommands;
using zqtest::DaemonBus;
using zqtest::DaemonProcess;
using zqtest::exists;
using zqtest::fakeCommands;
using zqtest::ProgramResult;
using zqtest::readFile;
using zqtest::TempDir;
using zqtest::writeFile;

// The id effectiveUser() must report once a daemon is up. The setpriv command lines below spell
// the same number out, so the two have to change together.
constexpr long kServiceUser = 65534;
// Serves as a trace of how far a start got: SetUp removes it, a plain start makes it again, and a
// run that only prints the usage or finds the name taken must leave it absent.
const std::string kDataLogDir = "/mnt/data/log";
// Compared whole with the program's output, so the column spacing and the blank line at the end
// count as much as the words.
const std::string kUsage =
    "Usage: Corvane\n"
    "  -b,        --background:          Accepted and ignored (runs in the foreground)\n"
    "  -d,        --debug:               Set log level to debug\n"
    "  -f <file>, --file <file>:         Load <file> to configure the system\n"
    "  -h,        --help:                Show help\n\n";

/// The modification time of a file, to the nanosecond.
std::pair<time_t, long> modified(const std::string& path) {
    // Zeroed first because the result of stat is not looked at: a path it cannot read gives {0, 0}
    // rather than whatever was on the stack.
    struct stat status {};
    stat(path.c_str(), &status);
    // Both parts are needed: a rewrite within the same second changes only the nanoseconds, and
    // one with identical bytes would not show in a comparison of contents.
    return {status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

// Gives each test the same beginning: no recorded commands, the test document stored and no log
// folder. Daemons are locals of the test bodies, so they are destroyed before TearDown looks at
// the recorded commands.
class Startup : public testing::Test {
protected:
    void SetUp() override {
        clearFakeCommands();
        writeFile(CURRENT_CONFIG_PATH, testDocument().toStyledString());
        std::filesystem::remove_all(kDataLogDir);
    }
    // Holds for every test of this fixture, the ones that push a document included: nothing they
    // make the daemon do may run one of the faked system commands.
    void TearDown() override { EXPECT_EQ(fakeCommands(), std::vector<std::string>{}); }

    DocumentsGuard documents;
    TempDir dir;
};

TEST_F(Startup, HelpAndBadOptionsPrintTheUsageAndTouchNothing) {
    const std::string stored = readFile(CURRENT_CONFIG_PATH);
    // Covers an unknown short and long option, -f without its file, and help combined with others.
    // In the last row -h comes before -f, so x.json, which no test creates, must not matter.
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{"-h"}, {"--help"}, {"-x"}, {"--bogus"}, {"-f"},
                                               {"-d", "-h"}, {"-h", "-f", "x.json"}}) {
        std::vector<std::string> argv{DaemonProcess::PROGRAM};
        argv.insert(argv.end(), words.begin(), words.end());
        SCOPED_TRACE(argv.back());
        const ProgramResult result = zqtest::runProgram(argv);
        // Bad options end with 0 as well, just like a request for help.
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, kUsage);
        // A real start logs this line, as the next test checks; its absence shows that the program
        // ended before getting there.
        EXPECT_EQ(result.errors.find("build version"), std::string::npos) << result.errors;
    }
    EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), stored);
    EXPECT_FALSE(exists(kDataLogDir));
}

TEST_F(Startup, PlainStartRegistersTheSinksAndPushesNothing) {
    const std::string stored = readFile(CURRENT_CONFIG_PATH);
    const auto storedAt = modified(CURRENT_CONFIG_PATH);
    // Listens before the daemon is launched, since a broadcast sent during start-up would
    // otherwise be gone before anyone subscribed.
    BroadcastListener listener;
    DaemonProcess daemon({"-d"});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    // Waits up to 30 seconds for the first message; the next line then allows 300 ms for a second
    // one, which must not come.
    EXPECT_EQ(listener.receive(1, 30000), std::vector<std::string>{DaemonProcess::STARTED});
    EXPECT_TRUE(listener.receive(1, 300).empty());  // once
    EXPECT_EQ(daemon.effectiveUser(), kServiceUser);
    EXPECT_TRUE(daemon.logged("ConfigManager build version: 3502c17")) << daemon.log();
    EXPECT_TRUE(daemon.logged("Corvane::initialize")) << daemon.log();  // -d reached it
    // Constructed before -d took effect: its messages stayed below the level.
    EXPECT_FALSE(daemon.logged("Creating sink manager")) << daemon.log();
    EXPECT_TRUE(daemon.logged("ConfigSinkInterfaceManager::listHandlers: 2")) << daemon.log();
    // This message and the next are what a start with -f logs when it pushes a document, so their
    // absence is the proof that nothing was pushed.
    EXPECT_FALSE(daemon.logged("Setting up initial configs!!!")) << daemon.log();
    EXPECT_FALSE(daemon.logged("Success for sink")) << daemon.log();
    EXPECT_TRUE(daemon.logged("Corvane::Initialize No network sink configured")) << daemon.log();
    EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), stored);
    EXPECT_EQ(modified(CURRENT_CONFIG_PATH), storedAt);
    EXPECT_TRUE(exists(kDataLogDir));
    EXPECT_TRUE(exists("/mnt/data/etc/json"));
    BusReply live = DaemonBus::call("get", "s", {R"({"test": {"data": ["live"]}})"});
    // Has to stop the test on failure, because the next line indexes into the returned values.
    ASSERT_TRUE(live.ok) << live.errors;
    EXPECT_EQ(live.values[0].asString(), "{\n\t\"live\" : \"live:old\"\n}\n");
}

TEST_F(Startup, TempFilesLeftByAKilledWriterAreRemoved) {
    const std::string stale = JSON_CONFIG_DIR + ".current.json.tmp.999999.3";
    const std::string staleData = "/mnt/data/etc/json/.current.json.tmp.999999.4";
    // Shares the start of the name with the two stale files but lacks the "tmp" part, so a
    // clean-up that matched too widely would delete it.
    const std::string other = JSON_CONFIG_DIR + ".current.json.keep";
    writeFile(stale, "");
    // Made here because the write below comes before this test's daemon has had a chance to create
    // the folder.
    std::filesystem::create_directories("/mnt/data/etc/json");
    writeFile(staleData, "");
    writeFile(other, "not ours");
    DaemonProcess daemon;
    ASSERT_TRUE(daemon.start()) << daemon.log();
    EXPECT_FALSE(exists(stale));
    EXPECT_FALSE(exists(staleData));
    EXPECT_EQ(readFile(other), "not ours");
    // Lies in the real configuration folder and not in the test's temporary one, so nothing else
    // here would remove it.
    std::filesystem::remove(other);
}

TEST_F(Startup, BackgroundOptionChangesNothing) {
    for (const char* option : {"-b", "--background"}) {
        SCOPED_TRACE(option);
        DaemonProcess daemon({option});
        ASSERT_TRUE(daemon.start()) << daemon.log();
        // A daemon that forked into the background would let the launched process end, and
        // running() would then be false.
        const pid_t pid = daemon.pid();
        EXPECT_TRUE(daemon.running());  // still the process that was started
        EXPECT_EQ(daemon.pid(), pid);
        EXPECT_EQ(daemon.output(), "");
        EXPECT_TRUE(DaemonBus::call("getVersion").ok);
    }
}

TEST_F(Startup, FileOptionReplacesTheStoredDocumentAndPushesItOnce) {
    const std::string file = dir.write("import.json", testDocument("pushed").toStyledString());
    // A and B belong to no option: the daemon must start in spite of them and name them in its
    // log, each followed by a space.
    DaemonProcess daemon({"-d", "-f", file, "A", "B"});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    // Taken once, so that all the searches and counts below look at the same text.
    const std::string log = daemon.log();
    EXPECT_NE(log.find("Using config file: " + file), std::string::npos) << log;
    EXPECT_NE(log.find("Ignoring non-option ARGV-elements: A B \n"), std::string::npos) << log;
    EXPECT_EQ(zqtest::occurrences(log, "Setting up initial configs!!!"), 1u) << log;
    EXPECT_EQ(zqtest::occurrences(log, "Success for sink: test"), 1u) << log;
    EXPECT_EQ(zqtest::occurrences(log, "Success for sink: other"), 1u) << log;
    // Byte for byte, not just the same JSON: the file was written in the styled form that the
    // stored document has as well.
    EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), readFile(file));
    BusReply value = DaemonBus::call("get", "s", {R"({"test": {"data": ["value"]}})"});
    ASSERT_TRUE(value.ok) << value.errors;
    EXPECT_EQ(value.values[0].asString(), "{\n\t\"value\" : \"pushed\"\n}\n");
}

// A file that cannot be read, or that names a plug-in the loader refuses (its sink would be
// gone for good), is not taken: the stored document stays, and every sink is served.
TEST_F(Startup, FileOptionWithAnUnreadableFileKeepsTheStoredDocument) {
    const std::string stored = readFile(CURRENT_CONFIG_PATH);
    const std::string fifo = dir / "fifo.json";
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // daemon that simply opened it would never finish starting.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string outsidePlugin = dir / "libzqtestsink.so";
    // A true copy of a working plug-in under its own file name: the folder is the one thing wrong
    // with it, so the refusal must rest on the location.
    std::filesystem::copy_file(kTestPlugin, outsidePlugin);
    const std::string outside =
        dir.write("outside.json", testDocument("outside", outsidePlugin).toStyledString());
    struct Case {
        std::string file;
        std::string logged;
    };
    // In these rows / binds tighter than +, so dir / "missing.json" is joined to a path first and
    // the message text is put in front of it afterwards.
    const Case cases[] = {
        {dir / "missing.json", "cannot read " + dir / "missing.json"},
        {dir.path(), "cannot read " + dir.path()},
        {fifo, "cannot read " + fifo},
        {outside, outside + " names the plug-in " + outsidePlugin + ", which is not one of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        DaemonProcess daemon({"-f", c.file});
        ASSERT_TRUE(daemon.start()) << daemon.log();
        EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), stored);
        EXPECT_FALSE(daemon.logged("Setting up initial configs!!!")) << daemon.log();
        EXPECT_TRUE(daemon.logged("Corvane::setCurrentConfig " + c.logged)) << daemon.log();
        // Asks the second sink, whose value must still be the one from the stored document.
        const BusReply value = DaemonBus::call("get", "s", {R"({"other": {"data": ["value"]}})"});
        ASSERT_TRUE(value.ok) << value.errors;
        EXPECT_EQ(value.values[0].asString(), "{\n\t\"value\" : \"other\"\n}\n");
    }
}

TEST_F(Startup, ASecondDaemonLeavesTheNameAndEveryFileToTheFirst) {
    DaemonProcess first;
    ASSERT_TRUE(first.start()) << first.log();
    // The first daemon made this folder when it started. With it removed, its return could only be
    // the work of the second.
    std::filesystem::remove_all(kDataLogDir);
    const std::string stored = readFile(CURRENT_CONFIG_PATH);
    const auto storedAt = modified(CURRENT_CONFIG_PATH);
    const std::string file = dir.write("other.json", testDocument("second").toStyledString());

    DaemonProcess second({"-d", "-f", file});
    // Launched and waited for instead of started, since this daemon is expected to exit and not to
    // serve.
    second.launch();
    const int status = second.wait();
    EXPECT_NE(status, 0);
    // wait() gives -1 for a process that has not ended, which would pass the check for a status
    // other than 0, so it is ruled out separately.
    EXPECT_NE(status, -1) << "still running";
    EXPECT_TRUE(second.logged("com.velmor.video.ConfigManager is owned by another process"))
        << second.log();
    // Tells something only because of -d: the plain start above shows that this line appears at
    // debug level once initialisation is reached.
    EXPECT_FALSE(second.logged("Corvane::initialize")) << second.log();
    EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), stored);
    EXPECT_EQ(modified(CURRENT_CONFIG_PATH), storedAt);
    EXPECT_FALSE(exists(kDataLogDir));

    EXPECT_TRUE(first.running());
    EXPECT_TRUE(DaemonBus::call("getVersion").ok);
}

TEST_F(Startup, OnlyRootMayCallTheDaemon) {
    DaemonProcess daemon;
    ASSERT_TRUE(daemon.start()) << daemon.log();
    const std::string stored = readFile(CURRENT_CONFIG_PATH);
    // Command prefixes that run the bus call as someone else: the daemon's own user id, an
    // ordinary id, and an account given by name. The closing "--" keeps the words of the call from
    // being read as options of the prefix.
    const std::vector<std::vector<std::string>> users = {
        {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"},
        {"setpriv", "--reuid=1000", "--regid=1000", "--clear-groups", "--"},
        {"runuser", "-u", "nobody", "--"},
    };
    for (const std::vector<std::string>& user : users) {
        SCOPED_TRACE(user[1]);
        // The second member holds the D-Bus signature first and the arguments after it. For
        // example, {"ss", "extra", kTestPlugin} becomes signature "ss" with two arguments, while
        // {} is a call without any.
        for (const auto& call : std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {"getVersion", {}},
                 {"updateConfig", {"s", R"({"test": {"data": {"value": "intruder"}}})"}},
                 {"checksum", {"s", CURRENT_CONFIG_PATH}},
                 {"registerHandler", {"ss", "extra", kTestPlugin}}}) {
            SCOPED_TRACE(call.first);
            const std::string signature = call.second.empty() ? "" : call.second[0];
            // For a method without arguments both ends of the range are end(), which gives an
            // empty list; begin() + 1 on an empty vector would be out of range.
            const std::vector<std::string> arguments(
                call.second.empty() ? call.second.end() : call.second.begin() + 1,
                call.second.end());
            const BusReply reply = DaemonBus::call(call.first, signature, arguments, user);
            EXPECT_FALSE(reply.ok);
            // Asks for the refusal by its text, so that a call failing for another reason, such as
            // a bad argument, does not count as denied.
            EXPECT_NE(reply.errors.find("Access denied"), std::string::npos) << reply.errors;
        }
    }
    EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), stored);
    EXPECT_TRUE(DaemonBus::call("getVersion").ok);  // root may
}

// The daemon serves as user 65534, which other programs share: none of theirs may own its
// name before it runs, nor queue for it while it runs (and so own it once the daemon dies,
// and receive root's changes).
TEST_F(Startup, NoProgramOfTheServiceUserMayOwnOrQueueForTheName) {
    // The final "0" sets no flags, and RequestName then queues the caller when the name is taken
    // and still returns normally. Hence a failed call, not merely a name left with its owner, is
    // what shows that queueing is refused.
    const std::vector<std::string> requestName = {
        "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", "gdbus", "call",
        "--system", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
        "--method", "org.freedesktop.DBus.RequestName", DBUS_SERVICE_NAME, "0"};
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "while the daemon runs" : "before it runs");
        // Constructed in both rounds but started only in the second; in the first the name has no
        // owner when the request is made.
        DaemonProcess daemon;
        if (running) { ASSERT_TRUE(daemon.start()) << daemon.log(); }
        const ProgramResult squatter = zqtest::runProgram(requestName);
        EXPECT_NE(squatter.status, 0) << squatter.output;
        EXPECT_NE(squatter.errors.find("AccessDenied"), std::string::npos)
            << squatter.output << squatter.errors;
        if (running) {
            EXPECT_EQ(daemon.effectiveUser(), kServiceUser);
            EXPECT_TRUE(DaemonBus::call("getVersion").ok);
        }
    }
}

// The system bus restarted: the daemon's connection and its name went with the old bus. It
// exits with a status that is not 0, for its supervisor to start it again, and never lives
// on without its name; a daemon started on the new bus owns the name and serves.
TEST_F(Startup, ARestartedSystemBusEndsTheDaemonWithAStatusOtherThanZero) {
    DaemonProcess daemon;
    ASSERT_TRUE(daemon.start()) << daemon.log();
    ASSERT_TRUE(DaemonBus::restartSystemBus());
    // Gives the daemon 30 seconds to notice the lost connection. As with the second daemon above,
    // -1 means it has not ended.
    const int status = daemon.wait(30000);
    EXPECT_NE(status, -1) << "still running, without its name";
    EXPECT_NE(status, 0);
    EXPECT_TRUE(daemon.logged("Corvane lost its connection to the system bus; exiting"))
        << daemon.log();
    daemon.stop();
    DaemonProcess again;
    ASSERT_TRUE(again.start()) << again.log();
    EXPECT_TRUE(DaemonBus::call("getVersion").ok);
}

TEST_F(Startup, AnyUserMayHearTheBroadcasts) {
    DaemonProcess daemon;
    ASSERT_TRUE(daemon.start()) << daemon.log();
    // Runs as a user who may not call any of the methods tried above, so hearing the signals must
    // not depend on the right to call.
    ChildProcess monitor({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                          "--", "/usr/bin/gdbus", "monitor", "--system", "--dest",
                          DBUS_SERVICE_NAME});
    monitor.launch();
    // gdbus prints this once it has found the owner of the name; broadcasting earlier would be
    // pointless.
    ASSERT_TRUE(monitor.waitForOutput("is owned by", 1, 30000)) << monitor.errors();
    // The monitor's subscription may lag its first line: broadcast until it hears one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool heard = false;
    while (!heard && std::chrono::steady_clock::now() < deadline) {
        // An empty change names no sink, yet it is accepted and broadcast, so it can be repeated
        // without altering any setting. Each round then listens for 300 ms.
        ASSERT_TRUE(DaemonBus::call("updateConfig", "s", {"{}"}).ok);
        heard = monitor.waitForOutput("broadcastMessage", 1, 300);
    }
    EXPECT_TRUE(heard) << monitor.output() << monitor.errors();
    EXPECT_NE(monitor.output().find("Corvane::updateConfig ***** Broadcast"), std::string::npos)
        << monitor.output();
}

}  // namespace
