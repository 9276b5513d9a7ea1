// The installed daemon with its real sinks among what else a device holds: hidden files and
// copies of the document a factory reset must not leave behind, user data folders of any
// depth, a data partition full of the user's data or of the device's logs, and a daemon
// started with a umask that lets everyone write, beside a local process of the service user.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <json/json.h>

#include "ChildProcess.h"
#include "ConfigConstants.h"
#include "DaemonBus.h"
#include "DaemonProcess.h"
#include "FakeCommands.h"
#include "HeldProgram.h"
#include "ParseJson.h"
#include "Program.h"
#include "SandboxFiles.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestPki.h"

namespace {

using namespace zqtest;
using corvanetest::DocumentsGuard;

namespace fs = std::filesystem;

const std::string kUserDataDir = DATA_DIR + "/lib";
const std::string kImportCopy = "/var/run/corvane-import.json";
const std::string kDot1xPassword = "Dot1xSecret";
const std::string kNtpData =
    R"({"server": [{"msgid": "ntpclient", "operation": "add", "host": "10.0.0.5",
        "keyseq": "3"}], "keys": [{"operation": "add", "seq": "3", "encryption": "SHA1",
        "passwd": "KeyText"}]})";
// The room the daemon holds on the data partition for a reset's mark.
const std::string kHeldRoom = CURRENT_CONFIG_PATH + ".room";
const std::vector<std::string> kAsServiceUser = {"setpriv", "--reuid=65534", "--regid=65534",
                                                 "--clear-groups", "--"};

/// `value` as one line without white space (a change as one argument of busctl).
std::string compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

/// The names in `folder`, hidden ones included; none when it is missing.
std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator(folder, missing))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/// The temp copies of current.json in its folder (".current.json.tmp.<process>.<count>").
std::vector<std::string> documentCopies() {
    std::vector<std::string> copies;
    for (const std::string& name : entriesOf(JSON_CONFIG_DIR))
        if (name.rfind(".current.json.tmp.", 0) == 0) copies.push_back(name);
    return copies;
}

/// Makes a chain of `depth` folders "d" below the folder `top` (deeper than any path may
/// name) and returns the deepest, open; -1 when it could not be made.
int makeChain(const std::string& top, int depth) {
    fs::create_directories(top);
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; fd >= 0 && level < depth; ++level) {
        const int below = mkdirat(fd, "d", 0755) == 0
                              ? openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                              : -1;
        close(fd);
        fd = below;
    }
    return fd;
}

/// Writes `content` into the new file `name` of the folder open as `folder`.
bool writeAt(int folder, const char* name, const std::string& content, mode_t mode = 0600) {
    const int fd = openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    const bool written = write(fd, content.data(), content.size()) ==
                         static_cast<ssize_t>(content.size());
    close(fd);
    return written;
}

/// Binds a Unix socket at the name `name` of the folder open as `folder`, from within it
/// (its path is longer than a socket address holds); the socket is closed, its name stays.
bool bindSocketAt(int folder, const char* name) {
    const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, name, sizeof address.sun_path - 1);
    const bool bound = here >= 0 && fd >= 0 && fchdir(folder) == 0 &&
                       bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (here >= 0 && fchdir(here) != 0) ADD_FAILURE() << "cannot go back to the folder";
    if (here >= 0) close(here);
    if (fd >= 0) close(fd);
    return bound;
}

/// The peak of the resident memory of the process `pid` (kB), from /proc.
long peakMemoryKb(pid_t pid) {
    const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("VmHWM:");
    return at == std::string::npos ? -1 : std::stol(status.substr(at + 6));
}

/// This process's descriptor limit lowered to `limit` while this lives: the programs it
/// starts meanwhile keep it.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t limit) {
        getrlimit(RLIMIT_NOFILE, &_saved);
        rlimit lowered = _saved;
        lowered.rlim_cur = limit;
        _set = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &_saved); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

    bool set() const { return _set; }

private:
    rlimit _saved{};
    bool _set = false;
};

/// The data partition on a small storage of its own, holding what it held, with /etc/json
/// bound on its copy of the document folder as on the device, while this lives.
class SmallDataPartition {
public:
    SmallDataPartition() {
        fs::copy(DATA_DIR, _saved.path(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        _mounted = runProgram({"mount", "-t", "tmpfs", "-o", "size=16m", "tmpfs", DATA_DIR})
                       .status == 0;
        fs::copy(_saved.path(), DATA_DIR,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        _bound = _mounted && runProgram({"mount", "--bind", DATA_DIR + JSON_CONFIG_DIR,
                                         JSON_CONFIG_DIR})
                                     .status == 0;
    }
    ~SmallDataPartition() {
        if (_bound) runProgram({"umount", "-l", JSON_CONFIG_DIR});
        if (_mounted) runProgram({"umount", "-l", DATA_DIR});
    }
    SmallDataPartition(const SmallDataPartition&) = delete;
    SmallDataPartition& operator=(const SmallDataPartition&) = delete;

    bool ready() const { return _mounted && _bound; }
    /// Fills what room is left with the file `path`: true once nothing more fits.
    static bool fillWith(const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        const std::string block(65536, 'u');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        while (write(fd, "u", 1) > 0) {
        }
        const bool full = errno == ENOSPC;
        close(fd);
        return full;
    }

private:
    TempDir _saved;
    bool _mounted = false;
    bool _bound = false;
};

class Neighbours : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(corvanetest::keepAFewSystemCertificates());
        factory = parseJson(readFile(DEFAULT_CONFIG_PATH));
        writeFile(CURRENT_CONFIG_PATH, factory.toStyledString());
        removeFile(CURRENT_CONFIG_BEHIND_PATH);
        clearFakeCommands();
    }
    void TearDown() override {
        if (daemon) {
            if (HasFailure()) std::cout << "corvane log:\n" << daemon->log();
            daemon.reset();
        }
        removeFile(CURRENT_CONFIG_BEHIND_PATH);
    }

    void start(std::vector<std::string> arguments = {}) {
        daemon = std::make_unique<DaemonProcess>(std::move(arguments));
        ASSERT_TRUE(daemon->start()) << daemon->log();
    }
    static int updateConfig(const Json::Value& change) {
        const ProgramResult result =
            runProgram({"busctl", "--system", "--timeout=120", "call", DBUS_SERVICE_NAME,
                        DBUS_OBJECT_PATH, DBUS_SERVICE_NAME, "updateConfig", "s",
                        compact(change)},
                       150000);
        EXPECT_EQ(result.status, 0) << result.errors;
        return result.status == 0 && result.output.rfind("i ", 0) == 0
                   ? std::stoi(result.output.substr(2))
                   : 999;
    }
    static Json::Value execReply(const std::string& cmd, const std::string& path,
                                 const std::string& params) {
        const BusReply reply = DaemonBus::call("exec", "sss", {cmd, path, params});
        EXPECT_TRUE(reply.ok) << reply.errors;
        return reply.values;
    }
    /// A factory reset over the bus, given as long as a large one takes: its status.
    static int factoryReset() {
        const ProgramResult result =
            runProgram({"busctl", "--system", "--timeout=300", "call", DBUS_SERVICE_NAME,
                        DBUS_OBJECT_PATH, DBUS_SERVICE_NAME, "exec", "sss", "reset_device",
                        "factory", "x"},
                       330000);
        EXPECT_EQ(result.status, 0) << result.errors;
        const size_t last = result.output.find_last_of(' ');
        return result.status == 0 && last != std::string::npos
                   ? std::stoi(result.output.substr(last + 1))
                   : 999;
    }
    /// Sets an 802.1X password through the bus; its place in the document and in the
    /// supplicant's file is checked.
    void storeDot1xPassword() {
        Json::Value change;
        change["8021x"]["data"]["network"] = parseJson(
            R"({"key_mgmt": "IEEE8021X", "eap": "MD5", "identity": "u", "password": ")" +
            kDot1xPassword + "\"}");
        ASSERT_EQ(updateConfig(change), 0) << daemon->log();
        ASSERT_NE(readFile(CURRENT_CONFIG_PATH).find(kDot1xPassword), std::string::npos);
        ASSERT_NE(readFile(WPA_SUPPLICANT_CONF_PATH).find(kDot1xPassword), std::string::npos);
    }
    /// Whether the 802.1X password is gone from the document and the supplicant's file.
    static bool dot1xPasswordGone() {
        return readFile(CURRENT_CONFIG_PATH).find(kDot1xPassword) == std::string::npos &&
               readFile(WPA_SUPPLICANT_CONF_PATH).find(kDot1xPassword) == std::string::npos;
    }
    /// Installs `pem` as the authority `id` through the bus.
    void storeAuthority(const std::string& id, const std::string& pem) {
        Json::Value change;
        Json::Value& entry = change["certificate"]["data"]["authorities"].append(Json::Value());
        entry["id"] = id;
        entry["certificateValue"] = pem;
        ASSERT_EQ(updateConfig(change), 0) << daemon->log();
        ASSERT_NE(readFile(CURRENT_CONFIG_PATH).find(id), std::string::npos);
    }
    /// Whether the store makes the certificate in the file `certificate` trusted.
    static bool trusted(const std::string& certificate) {
        return runProgram({"openssl", "verify", "-CApath", CERTS_DIR, certificate}).status == 0;
    }
    static Json::Value storedData(const std::string& sink) {
        return parseJson(readFile(CURRENT_CONFIG_PATH))["configManager"]["sinks"][sink]["data"];
    }

    DocumentsGuard documents;
    Json::Value factory;
    std::unique_ptr<DaemonProcess> daemon;
};

// A factory reset empties the user data folder and the time sink's folder whole, hidden
// files and folders included, and removes every temp copy of the stored document (they hold
// its passwords), one of the daemon's own process number among them; so does a start.
TEST_F(Neighbours, AFactoryResetLeavesNoHiddenFileAndNoCopyOfTheDocument) {
    const std::vector<std::string> hidden = {kUserDataDir + "/.keys/id_rsa",
                                             kUserDataDir + "/.netrc",
                                             kUserDataDir + "/.config/token",
                                             kUserDataDir + "/photo.jpg",
                                             CHRONY_DIR + ".old.keys",
                                             CHRONY_DIR + ".cache/state"};
    for (const std::string& file : hidden) writeFileCreatingFolders(file, "secret\n");
    start();
    ASSERT_EQ(updateConfig(parseJson(R"({"ntp": {"data": )" + kNtpData + "}}")), 0);
    const std::vector<std::string> copies = {
        ".current.json.tmp." + std::to_string(daemon->pid()) + ".0",
        ".current.json.tmp.4242.1"};
    for (const std::string& copy : copies)
        writeFile(JSON_CONFIG_DIR + copy, R"({"8021x": {"data": {"password": "p"}}})");
    writeFile(kImportCopy, "{}");
    // A copy of the 802.1X sink's file left half-written beside the system's files.
    const std::string wpaCopy =
        "/etc/.wpa_supplicant.conf.tmp." + std::to_string(daemon->pid()) + ".3";
    writeFile(wpaCopy, "network={\n\tpassword=\"p\"\n}\n");

    const Json::Value reply = execReply("reset_device", "factory", "x");
    EXPECT_EQ(reply[1].asInt(), 0) << reply[0].asString() << daemon->log();
    EXPECT_EQ(entriesOf(kUserDataDir), std::vector<std::string>{});
    for (const std::string& name : entriesOf(CHRONY_DIR)) EXPECT_NE(name[0], '.') << name;
    for (const std::string& file : hidden) EXPECT_FALSE(exists(file)) << file;
    EXPECT_EQ(documentCopies(), std::vector<std::string>{});
    EXPECT_FALSE(exists(kImportCopy));
    EXPECT_FALSE(exists(wpaCopy));
    EXPECT_EQ(storedData("ntp"), factory["configManager"]["sinks"]["ntp"]["data"]);

    // A start removes them too, those of its own process number included. The numbers the
    // next processes get follow the one a program just started got.
    daemon.reset();
    ChildProcess marker({"/bin/true"});
    marker.launch();
    const pid_t from = marker.pid();
    marker.wait(10000);
    for (pid_t pid = from + 1; pid < from + 400; ++pid)
        writeFile(JSON_CONFIG_DIR + ".current.json.tmp." + std::to_string(pid) + ".0", "p");
    writeFile(kImportCopy, "{}");
    start();
    ASSERT_GT(daemon->pid(), from);
    ASSERT_LT(daemon->pid(), from + 400);
    EXPECT_EQ(documentCopies(), std::vector<std::string>{});
    EXPECT_FALSE(exists(kImportCopy));
}

// The data partition full of the user's data: the factory reset, whose mark finds no room,
// removes that data first and completes.
TEST_F(Neighbours, AFactoryResetCompletesOnAFullDataPartition) {
    SmallDataPartition partition;
    ASSERT_TRUE(partition.ready());
    writeFile(CURRENT_CONFIG_PATH, factory.toStyledString());
    start();
    ASSERT_EQ(updateConfig(parseJson(R"({"ntp": {"data": )" + kNtpData + "}}")), 0);
    ASSERT_NE(readFile(CHRONY_CONF_PATH), "");
    ASSERT_TRUE(SmallDataPartition::fillWith(kUserDataDir + "/recordings/all.bin"));

    const Json::Value reply = execReply("reset_device", "factory", "x");
    EXPECT_EQ(reply[1].asInt(), 0) << reply[0].asString() << daemon->log();
    EXPECT_EQ(entriesOf(kUserDataDir), std::vector<std::string>{});
    EXPECT_FALSE(exists(CURRENT_CONFIG_BEHIND_PATH));
    EXPECT_EQ(storedData("ntp"), factory["configManager"]["sinks"]["ntp"]["data"]);
    EXPECT_EQ(readFile(CHRONY_CONF_PATH), "");
    const std::vector<std::string> ran = fakeCommands();
    ASSERT_FALSE(ran.empty());
    EXPECT_EQ(ran.back(), "reboot -f");
}

// The user data folder holds chains of folders deeper than the daemon's descriptor limit
// (the usual 1024) and far deeper, with secrets, a FIFO, a socket, a link and another user's
// folder at mode 000 at their ends: a factory reset empties it whole, following no link, and
// its memory stays bounded.
TEST_F(Neighbours, AFactoryResetEmptiesFoldersOfAnyDepth) {
    {
        const DescriptorLimit usual(1024);
        ASSERT_TRUE(usual.set());
        start();
    }
    storeDot1xPassword();
    TempDir outside;
    const std::string kept = outside.write("kept", "not the user's");
    for (const int depth : {1100, 20000}) {
        const int bottom = makeChain(kUserDataDir + "/chain" + std::to_string(depth), depth);
        ASSERT_GE(bottom, 0) << depth;
        EXPECT_TRUE(writeAt(bottom, ".secret", "secret\n"));
        EXPECT_EQ(mkfifoat(bottom, "fifo", 0600), 0);
        EXPECT_EQ(symlinkat(kept.c_str(), bottom, "link"), 0);
        EXPECT_EQ(mkdirat(bottom, "theirs", 0755), 0);
        const int theirs = openat(bottom, "theirs", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        EXPECT_TRUE(writeAt(theirs, "private", "theirs\n", 0));
        EXPECT_EQ(fchown(theirs, 65534, 65534), 0);
        EXPECT_EQ(fchmod(theirs, 0), 0);
        close(theirs);
        EXPECT_TRUE(bindSocketAt(bottom, "socket"));
        close(bottom);
    }
    // The peak from here on is the reset's.
    writeFile("/proc/" + std::to_string(daemon->pid()) + "/clear_refs", "5");
    const long before = peakMemoryKb(daemon->pid());

    EXPECT_EQ(factoryReset(), 0) << daemon->log();
    EXPECT_EQ(entriesOf(kUserDataDir), std::vector<std::string>{});
    EXPECT_EQ(readFile(kept), "not the user's");
    EXPECT_TRUE(dot1xPasswordGone());
    EXPECT_FALSE(exists(CURRENT_CONFIG_BEHIND_PATH));
    // A full path per level took hundreds of megabytes at this depth.
    EXPECT_LT(peakMemoryKb(daemon->pid()) - before, 64 * 1024);
}

// The data partition full of the device's own log folder, which a reset does not remove,
// and no user data: two factory resets in a row still complete, the 802.1X password gone
// and the factory document stored. (Whether current.json can then be written once more
// after the sinks applied it depends on the room left: when it cannot, a plain mark stays,
// and the next start applies the factory document again.)
TEST_F(Neighbours, FactoryResetsCompleteOnADataPartitionFullOfItsLogs) {
    SmallDataPartition partition;
    ASSERT_TRUE(partition.ready());
    writeFile(CURRENT_CONFIG_PATH, factory.toStyledString());
    start();
    storeDot1xPassword();
    ASSERT_TRUE(SmallDataPartition::fillWith(DATA_LOG_DIR + "/messages"));
    ASSERT_EQ(entriesOf(kUserDataDir), std::vector<std::string>{});

    for (int reset = 1; reset <= 2; ++reset) {
        SCOPED_TRACE("reset " + std::to_string(reset));
        EXPECT_EQ(factoryReset(), 0) << daemon->log();
        EXPECT_TRUE(dot1xPasswordGone());
        EXPECT_EQ(storedData("8021x"), factory["configManager"]["sinks"]["8021x"]["data"]);
        // No reset is left for a start to complete.
        if (exists(CURRENT_CONFIG_BEHIND_PATH)) {
            EXPECT_EQ(readFile(CURRENT_CONFIG_BEHIND_PATH).rfind("reset ", 0), std::string::npos);
        }
        EXPECT_TRUE(exists(DATA_LOG_DIR + "/messages"));
    }
    const std::vector<std::string> ran = fakeCommands();
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "reboot -f"), 2);
}

// A factory reset on a data partition that something filled, with an authority and an
// 802.1X password configured: full of the user's data; full of the device's logs after a
// start that made no change (all the room the reset finds is what that start held for it);
// full of the user's data, or of logs, before the daemon started (no room was ever held, and
// with logs removing the user data frees none), the last also with the password alone (the
// stored document then takes no more blocks than the factory one, all the room the reset
// frees for it). The reset answers 0 and leaves the password neither in the document nor in
// the supplicant's file, and the authority neither listed nor trusted.
TEST_F(Neighbours, AFactoryResetCompletesOnADataPartitionFullOfAnything) {
    TestPki pki;
    pki.makeKey("ca.key");
    enum class Start { Once, AfreshBeforeFilling, AfreshOnceFull };
    const struct {
        const char* what;
        std::string filler;
        Start start;
        bool authority;
    } cases[] = {
        {"full of the user's data", kUserDataDir + "/recordings/all.bin", Start::Once, true},
        {"full of logs since a start", DATA_LOG_DIR + "/messages", Start::AfreshBeforeFilling,
         true},
        {"full of the user's data before the start", kUserDataDir + "/recordings/all.bin",
         Start::AfreshOnceFull, true},
        {"full of logs before the first start", DATA_LOG_DIR + "/messages",
         Start::AfreshOnceFull, true},
        {"full of logs before the first start, the password alone", DATA_LOG_DIR + "/messages",
         Start::AfreshOnceFull, false},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row installs an authority of its own: one a failed row left trusted, or under
        // a name the next row's sink would take for another's, stays that row's.
        const std::string id = "site-ca-" + std::to_string(++row);
        const std::string authority =
            pki.selfSigned(id + ".pem", "ca.key", "/CN=Site CA " + std::to_string(row));
        const std::string caFile = pki.folder() + "/" + id + ".pem";
        SmallDataPartition partition;
        ASSERT_TRUE(partition.ready());
        writeFile(CURRENT_CONFIG_PATH, factory.toStyledString());
        start();
        storeDot1xPassword();
        if (c.authority) {
            storeAuthority(id, authority);
            ASSERT_TRUE(trusted(caFile));
        }
        if (c.start != Start::Once) {
            // Only a start holds room from here on: what the changes left goes.
            daemon.reset();
            removeFile(kHeldRoom);
            if (c.start == Start::AfreshOnceFull) {
                ASSERT_TRUE(SmallDataPartition::fillWith(c.filler));
            }
            start();
        }
        if (c.start != Start::AfreshOnceFull) { ASSERT_TRUE(SmallDataPartition::fillWith(c.filler)); }

        EXPECT_EQ(factoryReset(), 0) << daemon->log();
        EXPECT_TRUE(dot1xPasswordGone());
        EXPECT_EQ(readFile(CURRENT_CONFIG_PATH).find(id), std::string::npos);
        EXPECT_FALSE(exists(CERTS_PATH + id + ".pem"));
        EXPECT_FALSE(trusted(caFile));
        EXPECT_EQ(storedData("certificate"),
                  factory["configManager"]["sinks"]["certificate"]["data"]);
        daemon.reset();
    }
}

// The data partition full of logs before the start, and no user data: the factory reset's
// mark is an empty file whose name tells its kind. A link at that name at a start begins no reset. A FIFO
// there, and a link at the other kind's name, make way for the reset's mark; the daemon
// killed right after the mark was made (in the reset's first command, the certificate
// sink's c_rehash) and started again on the partition still full completes the reset, and
// the file each link named stays as it was.
TEST_F(Neighbours, AResetMarkedWithoutRoomIsCompletedAfterACut) {
    TestPki pki;
    pki.makeKey("ca.key");
    const std::string authority = pki.selfSigned("site-ca.pem", "ca.key", "/CN=Site CA");
    const std::string caFile = pki.folder() + "/site-ca.pem";
    const std::string factoryMark = CURRENT_CONFIG_PATH + ".reset-factory";
    const std::string defaultMark = CURRENT_CONFIG_PATH + ".reset-default";
    TempDir outside;
    const std::string named = outside.write("named", "not a mark");
    SmallDataPartition partition;
    ASSERT_TRUE(partition.ready());
    writeFile(CURRENT_CONFIG_PATH, factory.toStyledString());
    start();
    storeDot1xPassword();
    storeAuthority("site-ca", authority);
    daemon.reset();
    removeFile(kHeldRoom);
    ASSERT_TRUE(SmallDataPartition::fillWith(DATA_LOG_DIR + "/messages"));

    ASSERT_EQ(symlink(named.c_str(), factoryMark.c_str()), 0);
    start();
    EXPECT_FALSE(dot1xPasswordGone());

    fs::remove(factoryMark);
    ASSERT_EQ(mkfifo(factoryMark.c_str(), 0600), 0);
    ASSERT_EQ(symlink(named.c_str(), defaultMark.c_str()), 0);
    {
        const HeldProgram rehash("/usr/bin/c_rehash", CERTS_PATH, HeldProgram::When::Before);
        ChildProcess reset({"/usr/bin/busctl", "--system", "call", DBUS_SERVICE_NAME,
                            DBUS_OBJECT_PATH, DBUS_SERVICE_NAME, "exec", "sss", "reset_device",
                            "factory", "x"});
        reset.launch();
        ASSERT_TRUE(rehash.waitUntilHeld()) << daemon->log();
        struct stat st {};
        EXPECT_EQ(lstat(factoryMark.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, 0);
        EXPECT_FALSE(fs::is_symlink(defaultMark));
        ASSERT_EQ(kill(daemon->pid(), SIGKILL), 0);
        EXPECT_EQ(daemon->wait(), 128 + SIGKILL);
        EXPECT_TRUE(DaemonBus::waitForName(false, 60000));
    }
    start();
    EXPECT_TRUE(dot1xPasswordGone());
    EXPECT_EQ(readFile(CURRENT_CONFIG_PATH).find("site-ca"), std::string::npos);
    EXPECT_FALSE(trusted(caFile));
    EXPECT_EQ(storedData("certificate"), factory["configManager"]["sinks"]["certificate"]["data"]);
    EXPECT_FALSE(fs::exists(fs::symlink_status(factoryMark)));
    EXPECT_EQ(readFile(named), "not a mark");
}

// An app of the device writes a file every 50 ms into its folder of the user data, making
// the folder again should it go, while a factory reset empties that folder of the many files
// it holds: what the app wrote meanwhile goes too, the reset answers 0 and nothing of the
// 802.1X password is left.
TEST_F(Neighbours, AFactoryResetCompletesBesideAnAppWritingItsData) {
    start();
    storeDot1xPassword();
    const std::string app = kUserDataDir + "/app";
    fs::create_directories(app);
    for (int i = 0; i < 20000; ++i) writeFile(app + "/old" + std::to_string(i), "data\n");
    ChildProcess writer({"/bin/sh", "-c",
                         "i=0; while :; do mkdir -p " + app + "; echo $i > " + app +
                             "/new$i; echo $i; i=$((i+1)); sleep 0.05; done"});
    writer.launch();
    ASSERT_TRUE(writer.waitForOutput("\n", 1, 10000));

    EXPECT_EQ(factoryReset(), 0) << daemon->log();
    writer.stop();
    EXPECT_TRUE(dot1xPasswordGone());
    EXPECT_FALSE(exists(app + "/old0"));
    EXPECT_FALSE(exists(CURRENT_CONFIG_BEHIND_PATH));
}

// Started with umask 000, the daemon and its sinks still make every file and folder
// writable by their owner only, and the files holding secrets readable by it only: a
// process of the service user can neither add an id to the record of installed
// authorities (which a reset would then take for the sink's and remove) nor put a file
// into the record's folder.
TEST_F(Neighbours, UnderAUmaskThatLetsEveryoneWriteNoFileOrFolderIsWritableByOthers) {
    TestPki pki;
    const std::string key = pki.makeKey("client.key");
    const std::string certificate = pki.selfSigned("client.pem", "client.key", "/CN=camera");
    const std::string authority = pki.selfSigned("ca.pem", "client.key", "/CN=Site CA");
    // What the daemon and its sinks make anew (the document folder holds the schemas).
    for (const std::string& folder :
         {DATA_DIR + "/etc/ssl", CHRONY_DIR, DATA_DIR + "/etc/network", SYSLOG_NG_DIR,
          LOGROTATE_DIR, DATA_LOG_DIR, CERTS_DIR + "8021x", CERTS_DIR + "other",
          std::string("/var/run/dropbear")})
        fs::remove_all(folder);
    fs::create_directories("/etc/network");
    TempDir dir;
    const std::string startFile = dir.write("factory.json", factory.toStyledString());
    const mode_t before = umask(0);
    start({"-f", startFile});
    umask(before);

    Json::Value change;
    Json::Value ca;
    ca["id"] = "site-ca";
    ca["certificateValue"] = authority;
    change["certificate"]["data"]["authorities"].append(ca);
    Json::Value identity;
    identity["id"] = "client";
    identity["domain"] = "DOT1xIdentity";
    identity["format"] = "PEM";
    identity["certificateValue"] = certificate;
    identity["keyValue"] = key;
    change["certificate"]["data"]["certificates"].append(identity);
    change["ntp"]["data"] = parseJson(kNtpData);
    change["8021x"]["data"]["network"] =
        parseJson(R"({"key_mgmt": "IEEE8021X", "eap": "MD5", "identity": "u", "password": "p"})");
    change["network"]["data"]["hostname"] = "camera-1";
    ASSERT_EQ(updateConfig(change), 0) << daemon->log();
    const Json::Value ssh = execReply("ssh_debug", "start", "ssh-ed25519 AAAA test");
    ASSERT_EQ(ssh[1].asInt(), 0) << ssh[0].asString();

    // Everything the daemon made in its folders, and the files it wrote elsewhere.
    std::vector<std::string> made;
    for (const std::string& top :
         {DATA_DIR, CERTS_DIR + "8021x", std::string("/var/run/dropbear")}) {
        made.push_back(top);
        std::error_code missing;
        for (const auto& entry : fs::recursive_directory_iterator(top, missing))
            if (!entry.is_symlink()) made.push_back(entry.path().string());
    }
    for (const std::string& file :
         {CERTS_PATH + "site-ca.pem", CA_BUNDLE_PATH, WPA_SUPPLICANT_CONF_PATH, HOSTNAME_FILE,
          INTERFACES_FILE})
        made.push_back(file);
    for (const std::string& path : made)
        EXPECT_EQ(fileMode(path) & 022, 0) << path << " has mode 0" << std::oct << fileMode(path);
    for (const std::string& secret :
         {CHRONY_KEYS_PATH, DOT1X_CLIENT_KEY_PATH, WPA_SUPPLICANT_CONF_PATH, CURRENT_CONFIG_PATH,
          SSH_AUTHORIZED_KEY_PATH})
        EXPECT_EQ(fileMode(secret), 0600) << secret;

    const std::string record = DATA_DIR + CERTS_DIR + "installed-authorities";
    const std::string recorded = readFile(record);
    std::vector<std::string> append = kAsServiceUser;
    append.insert(append.end(), {"sh", "-c", "echo system-ca >> " + record});
    EXPECT_NE(runProgram(append).status, 0);
    std::vector<std::string> plant = kAsServiceUser;
    plant.insert(plant.end(), {"touch", DATA_DIR + CERTS_DIR + "planted"});
    EXPECT_NE(runProgram(plant).status, 0);
    EXPECT_EQ(readFile(record), recorded);
    EXPECT_FALSE(exists(DATA_DIR + CERTS_DIR + "planted"));
}

}  // namespace
