// The installed daemon with its real sinks, serving the factory document, killed, restarted
// and run out of room as a device would be: the device's files and the stored document
// agree again after every kill and restart (in a change, an import or a reset), a document
// applied again leaves it and the files as they were, no accepted change leaves a document
// too large to change, and an imported document cannot give two sinks one plug-in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <tuple>
#include <memory>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <json/json.h>

#include "ChildProcess.h"
#include "ConfigConstants.h"
#include "DaemonBus.h"
#include "DaemonProcess.h"
#include "FakeCommands.h"
#include "ParseJson.h"
#include "ReadOnlyMount.h"
#include "ReplacedFile.h"
#include "Program.h"
#include "SandboxFiles.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestPki.h"

namespace {

using namespace zqtest;
using corvanetest::DocumentsGuard;
using corvanetest::keepAFewSystemCertificates;

namespace fs = std::filesystem;

const std::string kOldHostname = "old-name\n";
const std::string kNtpData =
    R"({"server": [{"msgid": "ntpclient", "operation": "add", "host": "10.0.0.5",
        "keyseq": "3"}], "keys": [{"operation": "add", "seq": "3", "encryption": "SHA1",
        "passwd": "KeyText"}]})";
const std::string kChronyLine = "server 10.0.0.5 iburst key 3 maxpoll 10 minpoll 6\n";
// What the change cut short sets besides the host name.
const std::string kEth0Static =
    R"({"interface": "eth0", "mode": "static", "enable": true, "onBoot": true, "revision": "v4",
        "ip": "10.99.0.1", "subnet": "255.255.255.0", "gateway": "10.99.0.254"})";
// The largest document a change may leave (a quarter of the 16 MiB start-up reads).
constexpr size_t kMaxStoredBytes = 4 * 1024 * 1024;
constexpr int kDeadlineMs = 60000;

// Waits (bounded) until `done` holds.
bool waitFor(const std::function<bool()>& done) {
    for (int waited = 0; waited < kDeadlineMs; waited += 20) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

bool fakeRan(const std::string& line) {
    const std::vector<std::string> lines = fakeCommands();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A device restart empties /run: what the daemon left there goes.
void emptyRunOfTheDaemonsFiles() {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/run", ignored))
        if (entry.path().filename().string().rfind("corvane", 0) == 0)
            fs::remove_all(entry.path(), ignored);
}

// The folder `folder` (a mount point of the sandbox) on a small storage of its own, holding
// what it held, and full, while this lives.
class FullStorage {
public:
    explicit FullStorage(std::string folder) : _folder(std::move(folder)) {
        fs::copy(_folder, _saved.path(), fs::copy_options::recursive);
        const ProgramResult mounted =
            runProgram({"mount", "-t", "tmpfs", "-o", "size=16m", "tmpfs", _folder});
        EXPECT_EQ(mounted.status, 0) << mounted.errors;
        fs::copy(_saved.path(), _folder, fs::copy_options::recursive);
        const std::string filler = _folder + "/filler";
        const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::string block(65536, 'x');
        while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
        }
        EXPECT_EQ(errno, ENOSPC);
        if (fd >= 0) close(fd);
        // The last pages too: nothing more fits.
        const int tail = open(filler.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        while (tail >= 0 && write(tail, "x", 1) > 0) {
        }
        if (tail >= 0) close(tail);
    }
    ~FullStorage() { runProgram({"umount", "-l", _folder}); }
    FullStorage(const FullStorage&) = delete;
    FullStorage& operator=(const FullStorage&) = delete;

private:
    std::string _folder;
    TempDir _saved;
};

// c_rehash cut short by a power cut at its worst instant, while it lives: the stand-in does
// what c_rehash does first (it removes every hash link of the store, the system's own
// included), tells that it got there and waits; released, it ends without making the
// links again, as the cut real program would never have.
class CutRehash {
public:
    CutRehash() {
        fs::remove_all(kGate);
        fs::create_directories(kGate);
        fs::rename(kRehash, kSaved);
        writeFile(kRehash,
                  "#!/bin/sh\n"
                  "find \"$1\" -maxdepth 1 -type l -regextype posix-extended "
                  "-regex '.*/[0-9a-f]{8}\\.r?[0-9]+' -delete\n"
                  ": > " + kGate + "reached\n"
                  "while [ ! -e " + kGate + "release ]; do sleep 0.05; done\n"
                  "exit 1\n");
        fs::permissions(kRehash, fs::perms(0755));
    }
    ~CutRehash() {
        writeFile(kGate + "release", "");
        fs::rename(kSaved, kRehash);
    }
    CutRehash(const CutRehash&) = delete;
    CutRehash& operator=(const CutRehash&) = delete;

    bool waitUntilReached() const {
        for (int waited = 0; waited < kDeadlineMs && !exists(kGate + "reached"); waited += 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return exists(kGate + "reached");
    }

private:
    const std::string kRehash = "/usr/bin/c_rehash";
    const std::string kSaved = "/usr/bin/c_rehash.cut";
    const std::string kGate = "/run/zq-cut-rehash/";
};

class StoredDocument : public testing::Test {
protected:
    void SetUp() override {
        factory = parseJson(readFile(DEFAULT_CONFIG_PATH));
        writeFile(CURRENT_CONFIG_PATH, factory.toStyledString());
        fs::create_directories("/etc/network");
        writeFile(HOSTNAME_FILE, kOldHostname);
        writeFile(INTERFACES_FILE, "# old\n");
        fs::remove(CHRONY_CONF_PATH);
        fs::remove(CHRONY_KEYS_PATH);
        removeFile(CURRENT_CONFIG_BEHIND_PATH);
        clearFakeCommands();
    }
    void TearDown() override {
        if (daemon) {
            if (HasFailure()) std::cout << "corvane log:\n" << daemon->log();
            daemon.reset();
        }
        removeFile(CURRENT_CONFIG_BEHIND_PATH);  // the next start applies nothing
    }

    void start(const std::vector<std::string>& arguments = {}) {
        daemon = std::make_unique<DaemonProcess>(arguments);
        ASSERT_TRUE(daemon->start()) << daemon->log();
    }
    /// A power cut, as far as the daemon can tell.
    void killDaemon() {
        ASSERT_EQ(kill(daemon->pid(), SIGKILL), 0);
        EXPECT_EQ(daemon->wait(kDeadlineMs), 128 + SIGKILL);
        EXPECT_TRUE(DaemonBus::waitForName(false, kDeadlineMs));
    }
    /// The device starts again: /run is empty, the daemon starts from what the storage holds
    /// (and the command line `arguments`).
    void restartDevice(const std::vector<std::string>& arguments = {}) {
        emptyRunOfTheDaemonsFiles();
        clearFakeCommands();
        start(arguments);
    }
    /// Calls a method in the background: it does not return while a fake is held.
    static std::unique_ptr<ChildProcess> callInBackground(const std::vector<std::string>& call) {
        std::vector<std::string> argv = {"/usr/bin/busctl", "--system", "call", DBUS_SERVICE_NAME,
                                         DBUS_OBJECT_PATH, DBUS_SERVICE_NAME};
        argv.insert(argv.end(), call.begin(), call.end());
        auto child = std::make_unique<ChildProcess>(argv);
        child->launch();
        return child;
    }
    /// updateConfig's status. A change of many certificates keeps a loaded machine busy for
    /// a minute or more: by default the call waits as long as it takes; `seconds` bounds it.
    static int updateConfig(const std::string& tree, int seconds = 600) {
        const ProgramResult result =
            runProgram({"busctl", "--system", "--timeout=" + std::to_string(seconds), "call",
                        DBUS_SERVICE_NAME, DBUS_OBJECT_PATH, DBUS_SERVICE_NAME, "updateConfig",
                        "s", tree},
                       (seconds + 30) * 1000);
        EXPECT_EQ(result.status, 0) << result.errors;
        return result.status == 0 && result.output.rfind("i ", 0) == 0
                   ? std::stoi(result.output.substr(2))
                   : 999;
    }
    /// `value` as one line without white space (a change as one argument of busctl).
    static std::string compact(const Json::Value& value) {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        return Json::writeString(builder, value);
    }
    static Json::Value execReply(const std::string& cmd, const std::string& path,
                                 const std::string& params) {
        const BusReply reply = DaemonBus::call("exec", "sss", {cmd, path, params});
        EXPECT_TRUE(reply.ok) << reply.errors;
        return reply.values;
    }
    static Json::Value stored() { return parseJson(readFile(CURRENT_CONFIG_PATH)); }
    static Json::Value storedData(const std::string& sink) {
        return stored()["configManager"]["sinks"][sink]["data"];
    }
    static std::string liveHostname() {
        const BusReply reply =
            DaemonBus::call("get", "s", {R"({"network": {"data": ["hostname"]}})"});
        EXPECT_TRUE(reply.ok) << reply.errors;
        return reply.ok ? parseJson(reply.values[0].asString())["hostname"].asString() : "";
    }
    /// The stored host name is the one the device's files and the daemon hold.
    void expectHostnameAgrees(const std::string& name) {
        EXPECT_EQ(storedData("network")["hostname"].asString(), name);
        EXPECT_EQ(readFile(HOSTNAME_FILE), name + "\n");
        EXPECT_EQ(liveHostname(), name);
    }

    DocumentsGuard documents;
    Json::Value factory;
    std::unique_ptr<DaemonProcess> daemon;
};

TEST_F(StoredDocument, AChangeCutShortWhileIfupRunsIsUndoneAtTheNextStart) {
    start();
    ASSERT_EQ(updateConfig(R"({"network": {"data": {"hostname": "camera-1"}}})"), 0);
    {
        FakeHold ifup("ifup");
        clearFakeCommands();
        const auto call = callInBackground(
            {"updateConfig", "s",
             R"({"network": {"data": {"hostname": "camera-2", "networks": [)" + kEth0Static +
                 "]}}}"});
        ASSERT_TRUE(waitFor([] { return fakeRan("ifup -a"); })) << daemon->log();
        killDaemon();
        // The device's files hold the change, the stored document does not.
        EXPECT_EQ(readFile(HOSTNAME_FILE), "camera-2\n");
        EXPECT_EQ(storedData("network")["hostname"].asString(), "camera-1");
    }
    restartDevice();
    EXPECT_EQ(occurrences(daemon->log(), "Corvane::Initialize " + CURRENT_CONFIG_PATH +
                                                     " is behind the device's files; applying "
                                                     "it again"),
              1u)
        << daemon->log();
    expectHostnameAgrees("camera-1");
    // Written from the stored document: eth0 by DHCP, no static address.
    EXPECT_NE(readFile(INTERFACES_FILE).find("iface eth0 inet dhcp"), std::string::npos);
    EXPECT_EQ(readFile(INTERFACES_FILE).find("10.99.0.1"), std::string::npos);
    EXPECT_EQ(fakeCommands(), (std::vector<std::string>{"ifdown -a", "ifup -a"}));
    EXPECT_FALSE(exists(CURRENT_CONFIG_BEHIND_PATH));

    // They agree for good: the next start applies nothing, and a later change is stored.
    daemon.reset();
    restartDevice();
    EXPECT_FALSE(daemon->logged("behind the device's files")) << daemon->log();
    EXPECT_TRUE(fakeCommands().empty());
    EXPECT_EQ(updateConfig(R"({"vesk": {"data": {"name": "cam-7"}}})"), 0);
    expectHostnameAgrees("camera-1");
}

TEST_F(StoredDocument, AnImportCutShortIsCompletedAtTheNextStart) {
    Json::Value imported = factory;
    imported["version"] = "2.0";
    imported["configManager"]["sinks"]["network"]["data"]["hostname"] = "imported";
    imported["configManager"]["sinks"]["ntp"]["data"] = parseJson(kNtpData);
    TempDir dir;  // root's alone: the daemon reads it inside its bus method
    const std::string path = dir.write("import.json", imported.toStyledString());
    start();
    {
        FakeHold ifup("ifup");
        const auto call = callInBackground({"exec", "sss", "import_config", "config", path});
        ASSERT_TRUE(waitFor([] { return fakeRan("ifup -a"); })) << daemon->log();
        killDaemon();
        // The network sink ran, the time sink after it did not.
        EXPECT_EQ(readFile(HOSTNAME_FILE), "imported\n");
        EXPECT_NE(readFile(CHRONY_CONF_PATH), kChronyLine);
    }
    restartDevice();
    EXPECT_TRUE(daemon->logged(" is behind the device's files; applying it again"))
        << daemon->log();
    EXPECT_EQ(stored()["version"], Json::Value("2.0"));
    expectHostnameAgrees("imported");
    EXPECT_EQ(readFile(CHRONY_CONF_PATH), kChronyLine);
    EXPECT_EQ(readFile(CHRONY_KEYS_PATH), "3 SHA1 KeyText\n");
    EXPECT_FALSE(exists(CURRENT_CONFIG_BEHIND_PATH));
}

TEST_F(StoredDocument, OnAFullStorageAChangeIsRefusedBeforeAnySinkRuns) {
    start();
    ASSERT_EQ(updateConfig(R"({"network": {"data": {"hostname": "camera-1"}}})"), 0);
    const std::string before = readFile(CURRENT_CONFIG_PATH);
    FullStorage full(JSON_CONFIG_DIR);
    clearFakeCommands();
    EXPECT_EQ(updateConfig(R"({"network": {"data": {"hostname": "camera-2"}}})"), -1);
    EXPECT_EQ(readFile(HOSTNAME_FILE), "camera-1\n");
    EXPECT_TRUE(fakeCommands().empty());
    EXPECT_TRUE(daemon->logged("the mark that the device's files are changing cannot be written"))
        << daemon->log();
    EXPECT_EQ(liveHostname(), "camera-1");
    // An import is refused the same way.
    TempDir dir;
    Json::Value imported = factory;
    imported["configManager"]["sinks"]["network"]["data"]["hostname"] = "imported";
    EXPECT_EQ(execReply("import_config", "config",
                        dir.write("import.json", imported.toStyledString())),
              parseJson(R"(["failed to stage file to be imported", -1])"));
    EXPECT_EQ(readFile(HOSTNAME_FILE), "camera-1\n");

    // A power cut, and the device starts on the same full storage.
    killDaemon();
    restartDevice();
    EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), before);
    expectHostnameAgrees("camera-1");
    EXPECT_TRUE(fakeCommands().empty());
}

// Each authority's subject and issuer are stored as the certificate sink reads them out:
// every byte of a non-ASCII name as "\xHH", which the stored document escapes once more, so
// an authority takes about four times its own size in the document.
TEST_F(StoredDocument, AuthoritiesTheSinkFillsInNeverLeaveADocumentTooLargeToChange) {
    TempDir pki;
    const std::string key = pki / "key.pem";
    ASSERT_EQ(runProgram({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt",
                          "ec_paramgen_curve:P-256", "-out", key})
                  .status,
              0);
    std::string longName;
    while (longName.size() < 5400) longName += "\xc3\xa9";  // "é"
    // Four authorities, then eight more.
    std::vector<Json::Value> changes(2, Json::Value());
    for (int i = 0; i < 12; ++i) {
        const std::string id = "ca" + std::to_string(i);
        const std::string file = pki / (id + ".pem");
        const ProgramResult made =
            runProgram({"openssl", "req", "-x509", "-new", "-utf8", "-key", key, "-subj",
                        "/name=" + longName + "/CN=" + id, "-days", "30", "-out", file});
        ASSERT_EQ(made.status, 0) << made.errors;
        Json::Value authority;
        authority["id"] = id;
        authority["certificateValue"] = readFile(file);
        ASSERT_LE(authority["certificateValue"].asString().size(), 16384u);
        changes[i < 4 ? 0 : 1]["certificate"]["data"]["authorities"].append(authority);
    }
    // A document near the limit: its other members leave room for the first four (about
    // 280 kB stored), not for the eight more (about 560 kB stored, from 130 kB of text).
    Json::Value document = factory;
    document["ballast"] = std::string(3600000, 'x');
    writeFile(CURRENT_CONFIG_PATH, document.toStyledString());
    start();
    EXPECT_EQ(updateConfig(compact(changes[0])), 0);
    const std::string stored = readFile(CURRENT_CONFIG_PATH);
    EXPECT_LE(stored.size(), kMaxStoredBytes);
    const std::string bundle = readFile(CA_BUNDLE_PATH);
    ASSERT_EQ(storedData("certificate")["authorities"].size(), 4u);

    // The eight would take the document past the limit: refused as a whole.
    EXPECT_EQ(updateConfig(compact(changes[1])), -2);
    EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), stored);
    EXPECT_EQ(readFile(CA_BUNDLE_PATH), bundle);
    EXPECT_TRUE(daemon->logged("CSIM refusing the incoming config: the current config would be "))
        << daemon->log();
    EXPECT_FALSE(exists(CURRENT_CONFIG_BEHIND_PATH));

    // Changes that do not make it larger are taken: another, a deletion, and again after a
    // restart.
    EXPECT_EQ(updateConfig(R"({"network": {"data": {"hostname": "camera-1"}}})"), 0);
    EXPECT_EQ(updateConfig(R"({"certificate": {"data": {"authorities": [{"id": "ca0",
        "certificateValue": ""}]}}})"),
              0);
    EXPECT_EQ(storedData("certificate")["authorities"].size(), 3u);
    daemon.reset();
    start();
    EXPECT_EQ(updateConfig(R"({"network": {"data": {"hostname": "camera-2"}}})"), 0);
    expectHostnameAgrees("camera-2");
}

// An imported document is refused as a whole when its sinks would not each get a plug-in of
// their own from the plug-in folder: two sinks naming one plug-in (by the same name, or
// through another path to the same file), or a plug-in the loader refuses (one outside the
// folder, a copy of a real one included). Every domain is still served as it was.
TEST_F(StoredDocument, AnImportWhoseSinksWouldNotEachGetAPluginIsRefusedAsAWhole) {
    start();
    ASSERT_EQ(updateConfig(R"({"network": {"data": {"hostname": "camera-1"}}})"), 0);
    const std::string document = readFile(CURRENT_CONFIG_PATH);
    const std::string interfaces = readFile(INTERFACES_FILE);
    const Json::Value identity = storedData("vesk");
    const std::string plugin = factory["configManager"]["sinks"]["network"]["filename"].asString();
    const std::string folder = plugin.substr(0, plugin.rfind('/'));
    TempDir dir;
    const std::string outside = dir / "evil.so";
    fs::copy_file(factory["configManager"]["sinks"]["vesk"]["filename"].asString(), outside);
    struct Case {
        std::string sink;
        std::string filename;
        std::string logged;
    };
    const std::string shared = "a second sink names the plug-in ";
    const std::vector<Case> cases = {
        {"network2", plugin, shared},
        {"network2", folder + "/." + plugin.substr(folder.size()), shared},
        {"vesk", outside, "it names the plug-in " + outside + ", which is not one of " + folder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filename);
        clearFakeCommands();
        Json::Value imported = factory;
        Json::Value& sinks = imported["configManager"]["sinks"];
        sinks["network"]["data"]["hostname"] = "imported";
        if (c.sink == "network2") {
            // Registered after "network", in name order: its data would win.
            sinks["network2"] = sinks["network"];
            sinks["network2"]["data"]["hostname"] = "intruder";
            sinks["network2"]["data"]["networks"] = parseJson("[" + kEth0Static + "]");
        }
        sinks[c.sink]["filename"] = c.filename;
        EXPECT_EQ(execReply("import_config", "config",
                            dir.write("import.json", imported.toStyledString())),
                  parseJson(R"(["file to be imported is not a valid configuration", -1])"));
        EXPECT_TRUE(daemon->logged(c.logged)) << daemon->log();
        EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), document);
        EXPECT_EQ(readFile(HOSTNAME_FILE), "camera-1\n");
        EXPECT_EQ(readFile(INTERFACES_FILE), interfaces);
        EXPECT_TRUE(fakeCommands().empty());
        expectHostnameAgrees("camera-1");
        const BusReply name = DaemonBus::call("get", "s", {R"({"vesk": {"data": ["name"]}})"});
        ASSERT_TRUE(name.ok) << name.errors;
        EXPECT_EQ(parseJson(name.values[0].asString())["name"], identity["name"]);
    }
    // The identity domain keeps its sink: it takes a change.
    EXPECT_EQ(updateConfig(R"({"vesk": {"data": {"name": "cam-7"}}})"), 0);
    EXPECT_EQ(storedData("vesk")["name"], "cam-7");
}

// An imported document naming a sink's plug-in through a link outside the plug-in folder,
// owned by another user and leading into the folder, is stored with the plug-in's real name
// in the folder, never the name outside: when the link's owner later makes it dangle, the
// domain keeps its sink after a restart.
TEST_F(StoredDocument, AnImportedPluginNamedThroughALinkOutsideTheFolderIsStoredByItsRealName) {
    start();
    const std::string plugin = factory["configManager"]["sinks"]["vesk"]["filename"].asString();
    const std::string real = fs::canonical(plugin).string();
    TempDir dir;
    fs::create_directories(dir / "plug");
    const std::string link = dir / "plug/libout.so";
    fs::create_symlink(plugin, link);
    ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
    Json::Value imported = factory;
    imported["configManager"]["sinks"]["vesk"]["filename"] = link;
    imported["configManager"]["sinks"]["vesk"]["data"]["name"] = "imported";
    const std::string file = dir.write("import.json", imported.toStyledString());
    // The sinks apply the whole document (the certificate store rehashed): the call waits as
    // long as that takes on a loaded machine.
    const ProgramResult imports =
        runProgram({"busctl", "--system", "--timeout=600", "call", DBUS_SERVICE_NAME, DBUS_OBJECT_PATH,
                    DBUS_SERVICE_NAME, "exec", "sss", "import_config", "config", file},
                   630 * 1000);
    EXPECT_EQ(imports.output, "si \"initializing config from target" + file + "\" 0\n") << imports.errors;
    EXPECT_EQ(stored()["configManager"]["sinks"]["vesk"]["filename"].asString(), real);
    EXPECT_EQ(readFile(CURRENT_CONFIG_PATH).find(link), std::string::npos);
    // The link's owner makes it dangle; the device starts again.
    fs::remove(link);
    fs::create_symlink("/nonexistent/libout.so", link);
    daemon.reset();
    restartDevice();
    const BusReply name = DaemonBus::call("get", "s", {R"({"vesk": {"data": ["name"]}})"});
    ASSERT_TRUE(name.ok) << name.errors;
    EXPECT_EQ(parseJson(name.values[0].asString())["name"].asString(), "imported");
    EXPECT_EQ(updateConfig(R"({"vesk": {"data": {"name": "cam-8"}}})"), 0);
}

// A site's own certificate authority, and a leaf certificate it issued.
class SiteAuthority {
public:
    SiteAuthority() {
        _pki.makeKey("site.key");
        _certificate = _pki.selfSigned("site.pem", "site.key", "/CN=Site CA", 30);
        _pki.makeKey("leaf.key");
        _pki.issued("leaf.pem", "leaf.key", "/CN=leaf", "site.pem", "site.key");
    }
    /// The authority as an entry of the certificate sink's "authorities".
    Json::Value entry() const {
        Json::Value authority;
        authority["id"] = "site-ca";
        authority["certificateValue"] = _certificate;
        return authority;
    }
    std::string leaf() const { return _pki.folder() + "/leaf.pem"; }
    /// Whether the store trusts the leaf, that is the authority.
    bool trusted() const {
        return runProgram({"openssl", "verify", "-CApath", CERTS_DIR, leaf()}).status == 0;
    }

private:
    TestPki _pki;
    std::string _certificate;
};

// What a reset leaves on the device, compared after the restart that follows it.
struct DeviceFiles {
    std::string document, hostname, chronyConf, chronyKeys, interfaces;
    bool siteTrusted = false, recorded = false, userData = false, marked = false;

    static DeviceFiles read(const std::string& siteLeaf) {
        const auto text = [](const std::string& path) {
            return fileContent(path).value_or("<none>");
        };
        return {text(CURRENT_CONFIG_PATH),
                text(HOSTNAME_FILE),
                text(CHRONY_CONF_PATH),
                text(CHRONY_KEYS_PATH),
                text(INTERFACES_FILE),
                runProgram({"openssl", "verify", "-CApath", CERTS_DIR, siteLeaf}).status == 0,
                exists(DATA_DIR + CERTS_DIR + "installed-authorities"),
                exists(kUserData),
                exists(CURRENT_CONFIG_BEHIND_PATH)};
    }
    bool operator==(const DeviceFiles& o) const {
        return std::tie(document, hostname, chronyConf, chronyKeys, interfaces, siteTrusted,
                        recorded, userData, marked) ==
               std::tie(o.document, o.hostname, o.chronyConf, o.chronyKeys, o.interfaces,
                        o.siteTrusted, o.recorded, o.userData, o.marked);
    }

    static inline const std::string kUserData = "/mnt/data/lib/user.bin";
};

std::ostream& operator<<(std::ostream& out, const DeviceFiles& files) {
    return out << "hostname " << files.hostname << "chrony.conf " << files.chronyConf
               << "\nsite trusted " << files.siteTrusted << ", recorded " << files.recorded
               << ", user data " << files.userData << ", marked " << files.marked
               << "\ncurrent.json " << files.document;
}

// The device's files after a start that completed a factory reset: those the first such
// start of the test left (`first`, taken by the first call), which trust and record no
// authority of the user's and hold no user data and no mark.
DeviceFiles completedReset(const std::string& siteLeaf, std::unique_ptr<DeviceFiles>& first) {
    const DeviceFiles files = DeviceFiles::read(siteLeaf);
    if (!first) {
        first = std::make_unique<DeviceFiles>(files);
        EXPECT_EQ(parseJson(files.document)["configManager"]["sinks"]["certificate"]["data"]
                                            ["authorities"],
                  Json::Value(Json::arrayValue));
        EXPECT_FALSE(files.siteTrusted);
        EXPECT_FALSE(files.recorded);
        EXPECT_FALSE(files.userData);
        EXPECT_FALSE(files.marked);
    }
    EXPECT_EQ(files, *first);
    return files;
}

// Every file and link in the store folder, with its content or its link target.
std::map<std::string, std::string> storeFiles() {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(CERTS_DIR))
        if (!entry.is_directory())
            files[entry.path().filename().string()] =
                entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
                                   : readFile(entry.path().string());
    return files;
}

// A factory reset, cut short at each moment named (or at none), and the device restarted:
// the reset is completed, and the device's files are those of a reset that ran to its end.
TEST_F(StoredDocument, AResetCutShortAnywhereIsCompletedAtTheNextStart) {
    const SiteAuthority site;
    const std::string siteLeaf = site.leaf();
    keepAFewSystemCertificates();
    const std::map<std::string, std::string> system = storeFiles();
    Json::Value user;
    user["network"]["data"]["hostname"] = "camera-1";
    user["ntp"]["data"] = parseJson(kNtpData);
    user["certificate"]["data"]["authorities"].append(site.entry());

    enum class Moment {
        Pause,    ///< the pause before the reboot: everything done
        Rehash,   ///< inside the certificate sink's c_rehash, its hash links removed
        Apply,    ///< the factory document's apply
    };
    std::unique_ptr<DeviceFiles> completed;
    for (const Moment moment : {Moment::Pause, Moment::Rehash, Moment::Apply}) {
        SCOPED_TRACE(static_cast<int>(moment));
        SetUp();
        writeFileCreatingFolders(DeviceFiles::kUserData, "user data");
        start();
        ASSERT_EQ(updateConfig(compact(user)), 0);
        ASSERT_TRUE(site.trusted());
        ASSERT_TRUE(exists(CHRONY_CONF_PATH));
        {
            std::unique_ptr<CutRehash> rehash;
            std::unique_ptr<FakeHold> ifup;
            if (moment == Moment::Rehash) rehash = std::make_unique<CutRehash>();
            if (moment == Moment::Apply) ifup = std::make_unique<FakeHold>("ifup");
            clearFakeCommands();
            const auto call = callInBackground({"exec", "sss", "reset_device", "factory", "x"});
            if (rehash) {
                ASSERT_TRUE(rehash->waitUntilReached());
                EXPECT_FALSE(exists(CERTS_PATH + "site-ca.pem"));
            } else {
                ASSERT_TRUE(waitFor([moment] {
                    return fakeRan("ifup -a") &&
                           (moment == Moment::Apply || !exists(CURRENT_CONFIG_BEHIND_PATH));
                }));
            }
            killDaemon();
        }
        restartDevice();
        const DeviceFiles files = completedReset(siteLeaf, completed);
        EXPECT_EQ(files.chronyConf.find("10.0.0.5"), std::string::npos);
        EXPECT_EQ(storeFiles(), system);
        for (const auto& file : system) {
            if (file.first.size() > 4 && file.first.substr(file.first.size() - 4) == ".pem") {
                EXPECT_EQ(runProgram({"openssl", "verify", "-CApath", CERTS_DIR,
                                      CERTS_DIR + file.first})
                              .status,
                          0)
                    << file.first;
            }
        }
        daemon.reset();
    }
}

// A factory reset whose step fails or is cut short, and what comes next before the reset
// can complete: a start at which a sink fails (given a document to take in), a change, a
// change that fails, an import. Nothing applies the old document again or makes the reset's
// mark another; the device serves meanwhile, and the first start that can completes the
// reset: the 802.1X password and the authority are gone for good.
TEST_F(StoredDocument, AResetThatFailsOrIsCutIsCompletedByTheNextStartThatCan) {
    const SiteAuthority site;
    keepAFewSystemCertificates();
    const std::string password = "Secret-Pass-7";
    Json::Value user;
    user["network"]["data"]["hostname"] = "camera-1";
    Json::Value& port = user["8021x"]["data"]["network"];
    port["key_mgmt"] = "IEEE8021X";
    port["eap"] = "MD5";
    port["identity"] = "camera";
    port["password"] = password;
    user["certificate"]["data"]["authorities"].append(site.entry());
    Json::Value imported = factory;
    imported["configManager"]["sinks"]["network"]["data"]["hostname"] = "imported";
    TempDir dir;
    const std::string importFile = dir.write("import.json", imported.toStyledString());

    const auto holdsPassword = [&password](const std::string& path) {
        return fileContent(path).value_or("").find(password) != std::string::npos;
    };
    const auto resetMarked = [] {
        return fileContent(CURRENT_CONFIG_BEHIND_PATH).value_or("") == "reset factory\n" ||
               exists(CURRENT_CONFIG_PATH + ".reset-factory");
    };
    // c_rehash failing: a pass of the certificate sink that changes the store fails with it.
    const auto failingRehash = [] {
        return std::make_unique<ReplacedFile>("/usr/bin/c_rehash", "#!/bin/sh\nexit 1\n");
    };

    enum class Step {
        Cut,               ///< a power cut once the reset is marked, before any sink reset
        SinkFails,         ///< the certificate sink's reset fails
        RemovalFailsOnce,  ///< current.json cannot be removed, then can
        RemovalFails,      ///< current.json can be neither removed nor written, until the end
    };
    enum class Next { StartWithASinkFailing, Change, FailedChange, Import };
    struct Row {
        Step step;
        Next next;
    };
    const Row rows[] = {
        {Step::Cut, Next::StartWithASinkFailing},
        {Step::SinkFails, Next::Change},
        {Step::SinkFails, Next::Import},
        {Step::RemovalFailsOnce, Next::Change},
        {Step::RemovalFails, Next::FailedChange},
        {Step::RemovalFailsOnce, Next::Import},
    };
    std::unique_ptr<DeviceFiles> completed;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "step " << static_cast<int>(row.step) << ", next "
                                        << static_cast<int>(row.next));
        SetUp();
        writeFileCreatingFolders(DeviceFiles::kUserData, "user data");
        start();
        ASSERT_EQ(updateConfig(compact(user)), 0);
        ASSERT_TRUE(site.trusted());
        ASSERT_TRUE(holdsPassword(WPA_SUPPLICANT_CONF_PATH));

        std::vector<std::unique_ptr<PinnedFile>> pinned;
        if (row.step == Step::RemovalFailsOnce || row.step == Step::RemovalFails)
            for (const std::string& path : {DATA_CURRENT_CONFIG_PATH, CURRENT_CONFIG_PATH})
                pinned.push_back(std::make_unique<PinnedFile>(path));
        if (row.step == Step::Cut) {
            // What the cut leaves: the reset's mark, written and synced first, over the old
            // document and the device's files as it applied them.
            killDaemon();
            daemon.reset();
            writeFile(CURRENT_CONFIG_BEHIND_PATH, "reset factory\n");
        } else {
            std::unique_ptr<ReplacedFile> rehash;
            if (row.step == Step::SinkFails) rehash = failingRehash();
            EXPECT_EQ(execReply("reset_device", "factory", "x"),
                      parseJson(R"(["Device failed to reset configuration data", -1])"));
        }
        if (row.step != Step::RemovalFails) pinned.clear();
        EXPECT_TRUE(resetMarked());

        std::unique_ptr<ReplacedFile> rehash;
        switch (row.next) {
        case Next::StartWithASinkFailing:
            // With a document to take in, which waits for the reset too.
            rehash = failingRehash();
            daemon.reset();
            restartDevice({"-f", importFile});
            EXPECT_TRUE(daemon->logged("Corvane::Initialize the factory reset could not be "
                                       "completed; the next start or reset completes it"))
                << daemon->log();
            EXPECT_TRUE(daemon->logged("Corvane::Initialize " + importFile +
                                       " is not taken: the factory reset is not complete"))
                << daemon->log();
            break;
        case Next::Change:
        case Next::FailedChange:
            EXPECT_EQ(updateConfig(R"({"network": {"data": {"hostname": "camera-2"}}})"), -1);
            EXPECT_TRUE(daemon->logged("a factory reset is pending")) << daemon->log();
            break;
        case Next::Import:
            EXPECT_EQ(execReply("import_config", "config", importFile),
                      parseJson(R"(["failed to import: a factory reset is pending; the next )"
                                R"(start or reset_device completes it", -1])"));
            break;
        }
        // Pending: the old document applied again nowhere, the device serving with what the
        // sinks left; the authority they removed stays untrusted.
        EXPECT_TRUE(resetMarked());
        EXPECT_TRUE(DaemonBus::call("getVersion").ok);
        EXPECT_FALSE(daemon->logged("applying it again")) << daemon->log();
        EXPECT_FALSE(daemon->logged("Setting up initial configs")) << daemon->log();
        EXPECT_FALSE(site.trusted());
        EXPECT_NE(readFile(HOSTNAME_FILE), "camera-2\n");
        EXPECT_NE(readFile(HOSTNAME_FILE), "imported\n");

        daemon.reset();
        rehash.reset();
        pinned.clear();
        restartDevice();
        EXPECT_TRUE(daemon->logged("Corvane::Initialize a factory reset was cut short; "
                                   "completing it"))
            << daemon->log();
        const DeviceFiles files = completedReset(site.leaf(), completed);
        EXPECT_EQ(files.document.find(password), std::string::npos);
        EXPECT_FALSE(resetMarked());
        EXPECT_FALSE(holdsPassword(WPA_SUPPLICANT_CONF_PATH));
        daemon.reset();
    }
}

// A change that makes every interface static leaves the DNS settings and the resolver file
// alone; the stored document applied again, by a start with it as its file and by the start
// after a cut, leaves both as they were.
TEST_F(StoredDocument, AStoredDocumentAppliedAgainLeavesItAndTheFilesAsTheyWere) {
    const std::string resolver = "nameserver 10.99.0.53\n";  // as the DHCP client left it
    writeFile(RESOLV_CONF_FILE, resolver);
    TempDir dir;
    daemon = std::make_unique<DaemonProcess>(std::vector<std::string>{
        "-f", dir.write("factory.json", factory.toStyledString())});
    ASSERT_TRUE(daemon->start()) << daemon->log();
    ASSERT_EQ(updateConfig(R"({"network": {"data": {"networks": [)" + kEth0Static + "]}}}"), 0);
    EXPECT_EQ(storedData("network")["systemDns"]["mode"], "dhcp");
    EXPECT_EQ(readFile(RESOLV_CONF_FILE), resolver);
    const std::string document = readFile(CURRENT_CONFIG_PATH);

    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "the start after a cut" : "a start with the document as its file");
        daemon.reset();
        emptyRunOfTheDaemonsFiles();
        std::vector<std::string> arguments;
        if (cut)
            writeFile(CURRENT_CONFIG_BEHIND_PATH, "");
        else
            arguments = {"-f", dir.write("again.json", document)};
        daemon = std::make_unique<DaemonProcess>(arguments);
        ASSERT_TRUE(daemon->start()) << daemon->log();
        EXPECT_TRUE(daemon->logged("Setting up initial configs!!!") ||
                    daemon->logged("applying it again"));
        EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), document);
        EXPECT_EQ(readFile(RESOLV_CONF_FILE), resolver);
        EXPECT_FALSE(exists(CURRENT_CONFIG_BEHIND_PATH));
    }
}

// The 802.1X sink's files are named by the caller (and then by the stored document): what a
// local user of the daemon's own id makes there, a FIFO in /tmp, or a device, is refused at
// once as no regular file. The bus thread never waits on one, neither in a change nor in a
// start that applies a stored document naming a path a user has since made a FIFO.
TEST_F(StoredDocument, An8021xPathThatIsNoRegularFileIsRefusedWithoutWaiting) {
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all | fs::perms::sticky_bit);
    const std::string ca = dir.write("ca.pem", "CA\n");
    const std::string client = dir.write("client.pem", "client\n");
    const std::string fifo = dir / "user.fifo";
    ASSERT_EQ(runProgram({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--",
                          "mkfifo", fifo})
                  .status,
              0);
    const auto network = [&](const std::string& caCert) {
        Json::Value change;
        Json::Value& value = change["8021x"]["data"]["network"];
        value["key_mgmt"] = "IEEE8021X";
        value["eap"] = "TLS";
        value["identity"] = "camera";
        value["ca_cert"] = caCert;
        value["client_cert"] = client;
        value["private_key"] = dir / "client.key";
        value["fragment_size"] = 1398;
        return compact(change);
    };
    // Lets an open that waits on the FIFO return, so that a daemon held by it can end.
    const auto unblock = [&fifo] {
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) close(writer);
    };
    start();
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        const std::unique_ptr<ChildProcess> call =
            callInBackground({"updateConfig", "s", network(path)});
        const BusReply version = DaemonBus::call("getVersion");
        EXPECT_TRUE(version.ok) << "the bus thread waits: " << version.errors;
        if (call->wait(30000) == -1) ADD_FAILURE() << "updateConfig waits";
        // A daemon held by an open of the FIFO goes on, whether or not the call gave up.
        unblock();
        call->wait(kDeadlineMs);
        EXPECT_EQ(call->output(), "i -2\n") << call->errors();
        EXPECT_NE(storedData("8021x")["network"]["ca_cert"].asString(), path);
        EXPECT_TRUE(daemon->logged("CA certificate file is not a regular file.")) << path;
    }
    // Bounded on its own: a daemon that waits on the FIFO again fails the test, not ctest.
    const int status = updateConfig(network(ca), 60);
    if (status != 0) unblock();
    ASSERT_EQ(status, 0);
    EXPECT_EQ(storedData("8021x")["network"]["ca_cert"].asString(), ca);

    // A local user puts a FIFO where the stored document names the authority's file.
    daemon.reset();
    fs::remove(ca);
    ASSERT_EQ(runProgram({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--",
                          "mkfifo", ca})
                  .status,
              0);
    const std::string document = readFile(CURRENT_CONFIG_PATH);
    for (const bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "the start after a cut" : "a start with the document as its file");
        std::vector<std::string> arguments;
        if (cut)
            writeFile(CURRENT_CONFIG_BEHIND_PATH, "");
        else
            arguments = {"-f", dir.write("again.json", document)};
        daemon = std::make_unique<DaemonProcess>(arguments);
        const bool started = daemon->start(30000);
        if (!started) unblock();
        EXPECT_TRUE(started) << daemon->log();
        EXPECT_TRUE(DaemonBus::call("getVersion").ok);
        daemon.reset();
        emptyRunOfTheDaemonsFiles();
    }
}

// What a reset removes, with links where its folders are (to folders of keys kept
// elsewhere): the links go, and what they name keeps all it holds.
TEST_F(StoredDocument, AResetRemovesNothingThroughALink) {
    TempDir elsewhere;
    const std::vector<std::string> linked = {OTHER_CERTS_DIR, CHRONY_DIR, DATA_DIR + "/lib/"};
    std::vector<std::string> kept;
    for (const std::string& folder : linked) {
        const std::string target = elsewhere / std::to_string(kept.size());
        fs::create_directories(target + "/private");
        kept.push_back(target + "/private/keep.key");
        writeFile(kept.back(), "not the device's\n");
        writeFile(target + "/keep.pem", "not the device's\n");
        kept.push_back(target + "/keep.pem");
        std::error_code ignored;
        fs::remove_all(folder.substr(0, folder.size() - 1), ignored);
        fs::create_directories(fs::path(folder).parent_path().parent_path());
        fs::create_directory_symlink(target, folder.substr(0, folder.size() - 1));
    }
    start();
    const Json::Value reply = execReply("reset_device", "factory", "x");
    EXPECT_EQ(reply[1].asInt(), 0) << reply[0].asString() << daemon->log();
    for (const std::string& folder : linked)
        EXPECT_FALSE(fs::is_symlink(folder.substr(0, folder.size() - 1))) << folder;
    for (const std::string& file : kept) {
        EXPECT_TRUE(exists(file)) << file;
        EXPECT_EQ(fileContent(file).value_or(""), "not the device's\n") << file;
    }
}

// Whatever the record of installed authorities holds, a reset completes: it removes the
// authority files it can still prove its own, leaves the system's, and the device trusts
// what the factory document lists.
TEST_F(StoredDocument, AResetCompletesWhateverTheAuthorityRecordHolds) {
    TestPki pki;
    pki.makeKey("site.key");
    const std::string siteCa = pki.selfSigned("site.pem", "site.key", "/CN=Site CA", 30);
    keepAFewSystemCertificates();
    const std::map<std::string, std::string> system = storeFiles();
    Json::Value authority;
    authority["id"] = "site-ca";
    authority["certificateValue"] = siteCa;
    Json::Value user;
    user["certificate"]["data"]["authorities"].append(authority);
    const std::string record = DATA_DIR + CERTS_DIR + "installed-authorities";
    struct Case {
        const char* holds;
        std::function<void()> make;
    };
    const std::vector<Case> cases = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(record.c_str(), 0600), 0); }},
        {"70 KB", [&] { writeFile(record, std::string(70 * 1024, 'x')); }},
        {"a folder", [&] { fs::create_directories(record + "/inside"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holds);
        SetUp();
        start();
        ASSERT_EQ(updateConfig(compact(user)), 0);
        ASSERT_TRUE(exists(CERTS_PATH + "site-ca.pem"));
        fs::remove(record);
        c.make();
        // Every authority change is refused while the sink cannot tell its own files.
        EXPECT_EQ(updateConfig(compact(user)), -2);
        for (int attempt = 0; attempt < 2; ++attempt) {
            const Json::Value reply = execReply("reset_device", "default", "x");
            EXPECT_EQ(reply[1].asInt(), 0) << reply[0].asString() << daemon->log();
        }
        EXPECT_FALSE(exists(CERTS_PATH + "site-ca.pem"));
        EXPECT_EQ(storeFiles(), system);
        EXPECT_EQ(storedData("certificate")["authorities"], Json::Value(Json::arrayValue));
        // The record is the sink's again: a change of authorities is taken.
        EXPECT_EQ(updateConfig(compact(user)), 0);
        EXPECT_TRUE(exists(CERTS_PATH + "site-ca.pem"));
        daemon.reset();
        std::error_code ignored;
        fs::remove_all(record, ignored);
        fs::remove(CERTS_PATH + "site-ca.pem", ignored);
        fs::remove(CA_BUNDLE_PATH, ignored);
    }
}

}  // namespace
