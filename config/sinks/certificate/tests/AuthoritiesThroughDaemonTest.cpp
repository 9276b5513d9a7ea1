// The authorities with the installed daemon and the real c_rehash: every path that writes
// them (a change, an import, a start with a file, a recovery, the start that applies the
// stored document again after a cut) leaves exactly the listed ones trusted, and the
// system's own certificates in the store as they were, also when the daemon is killed
// while c_rehash runs, after the files and hash links were made but before the list was
// stored.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <json/json.h>

#include "CertificatePaths.h"
#include "CertificateStoreFixtures.h"
#include "CommandRunner.h"
#include "ConfigConstants.h"
#include "DaemonBus.h"
#include "DaemonProcess.h"
#include "HeldProgram.h"
#include "ParseJson.h"
#include "Program.h"
#include "ReplacedFile.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestPki.h"

namespace {

namespace fs = std::filesystem;
using zqtest::BusReply;
using zqtest::DaemonBus;
using zqtest::DaemonProcess;
using zqtest::HeldProgram;
using zqtest::parseJson;
using zqtest::readFile;
using zqtest::TempDir;
using zqtest::TestPki;
using taskortest::authority;

const std::string kRehash = "/usr/bin/c_rehash";
// What the sandbox itself keeps in /run; everything else goes as at a device's restart.
const std::set<std::string> kSandboxRun = {"dbus", "zq-sandbox", "fake-commands.log",
                                           "fake-fail"};

std::string compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// Whether `openssl verify -CApath` of the store accepts `certificate`.
bool trusted(const std::string& certificate) {
    std::string output;
    return CommandRunner::run({"openssl", "verify", "-CApath", CERTS_DIR, certificate}, output) ==
           0;
}

// Whether the store's hash links alone make `certificate` trusted, as for a program given
// the store's folder only (the bundle, which `openssl verify` also reads by default, aside).
bool trustedThroughLinks(const std::string& certificate) {
    std::string output;
    return CommandRunner::run({"openssl", "verify", "-no-CAfile", "-CApath", CERTS_DIR,
                               certificate},
                              output) == 0;
}

// The ids of the authorities current.json lists, one a line in name order (the record's
// form).
std::string storedIds() {
    const Json::Value document = parseJson(readFile(CURRENT_CONFIG_PATH));
    std::set<std::string> ids;
    for (const Json::Value& entry :
         document["configManager"]["sinks"]["certificate"]["data"]["authorities"])
        ids.insert(entry["id"].asString());
    std::string text;
    for (const std::string& id : ids) text += id + "\n";
    return text;
}

// What the store holds: each name with a regular file's content, or "-> " and a link's
// target.
std::map<std::string, std::string> storeListing() {
    std::map<std::string, std::string> listing;
    for (const fs::directory_entry& item : fs::directory_iterator(CERTS_DIR)) {
        const std::string name = item.path().filename().string();
        listing[name] = item.is_symlink() ? "-> " + fs::read_symlink(item.path()).string()
                                          : item.is_regular_file() ? readFile(item.path())
                                                                   : "(other)";
    }
    return listing;
}

// The store folder on a file system of its own holding what it held, with room for few
// more files, while this lives: c_rehash, which removes every hash link and then makes
// them again, finds no room for some of them.
class StoreOutOfInodes {
public:
    StoreOutOfInodes() {
        fs::copy(CERTS_DIR, _saved.path(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        const size_t held = std::distance(fs::directory_iterator(CERTS_DIR), {});
        _mounted = zqtest::runProgram({"mount", "-t", "tmpfs", "-o",
                                       "size=16m,nr_inodes=" + std::to_string(held + 64), "tmpfs",
                                       CERTS_DIR})
                       .status == 0;
        fs::copy(_saved.path(), CERTS_DIR,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    ~StoreOutOfInodes() {
        if (_mounted) zqtest::runProgram({"umount", "-l", CERTS_DIR});
    }
    StoreOutOfInodes(const StoreOutOfInodes&) = delete;
    StoreOutOfInodes& operator=(const StoreOutOfInodes&) = delete;

    bool mounted() const { return _mounted; }
    /// Fills the file system with empty files until `free` inodes are left: true when so.
    bool leave(unsigned long free) {
        fs::create_directories(_filler);
        for (unsigned long left = freeInodes(), made = 0; left > free; --left, ++made)
            zqtest::writeFile(_filler + "/" + std::to_string(made), "");
        return freeInodes() == free;
    }
    /// Removes the files that filled it.
    void giveBack() { fs::remove_all(_filler); }

private:
    static unsigned long freeInodes() {
        struct statvfs info {};
        return statvfs(CERTS_DIR.c_str(), &info) == 0 ? info.f_ffree : 0;
    }

    TempDir _saved;
    bool _mounted = false;
    const std::string _filler = CERTS_DIR + "filler";
};

// A device's restart: /run is empty again.
void emptyRun() {
    for (const fs::directory_entry& item : fs::directory_iterator("/run"))
        if (!kSandboxRun.count(item.path().filename().string())) fs::remove_all(item.path());
}

class AuthoritiesThroughDaemon : public testing::Test {
protected:
    void SetUp() override {
        taskortest::emptyStoreFolder();

        pki.makeKey("site.key");
        siteCa = pki.selfSigned("site.pem", "site.key", "/O=Velmor/CN=Site CA", 365);
        pki.makeKey("cut.key");
        cutCa = pki.selfSigned("cut.pem", "cut.key", "/O=Elsewhere/CN=Cut Short CA", 365);
        pki.makeKey("system.key");
        systemCa = pki.selfSigned("system.pem", "system.key", "/O=Distributor/CN=System CA", 365);
        pki.makeKey("third.key");
        thirdCa = pki.selfSigned("third.pem", "third.key", "/O=Third/CN=Third CA", 365);
        for (const char* name : {"site", "cut", "system", "third"}) {
            const std::string issuer = name;
            pki.makeKey(issuer + "-leaf.key");
            pki.issued(issuer + "-leaf.pem", issuer + "-leaf.key", "/CN=leaf of " + issuer,
                       issuer + ".pem", issuer + ".key");
        }
        // The system's own certificate, linked as the distribution's tools do.
        zqtest::writeFile(CERTS_DIR + "system-ca.pem", systemCa);
        ASSERT_EQ(CommandRunner::run({kRehash, CERTS_DIR}), 0);
    }
    void TearDown() override {
        if (daemon) daemon->stop();
    }

    std::string leaf(const std::string& issuer) const {
        return pki.folder() + "/" + issuer + "-leaf.pem";
    }

    // A document of the certificate sink alone, listing the authorities `ids` (of "site-ca",
    // "cut-ca" and "third-ca").
    Json::Value document(const std::vector<std::string>& ids) const {
        Json::Value document;
        document["version"] = "1.0";
        Json::Value& entry = document["configManager"]["sinks"]["certificate"];
        entry["filename"] = std::string(ZQ_PLUGIN_PATH) + "/libtaskor.so";
        entry["type"] = "shared";
        entry["data"] = parseJson(R"({"authorities": [], "certificates": []})");
        for (const std::string& id : ids)
            entry["data"]["authorities"].append(authority(id, certificateOf(id)));
        return document;
    }
    // The certificate of the authority id `id`.
    const std::string& certificateOf(const std::string& id) const {
        return id == "site-ca" ? siteCa : id == "third-ca" ? thirdCa : cutCa;
    }
    // updateConfig's status for `change`.
    static int updateConfig(const Json::Value& change) {
        const BusReply reply = DaemonBus::call("updateConfig", "s", {compact(change)});
        EXPECT_TRUE(reply.ok) << reply.errors;
        return reply.ok ? reply.values[0].asInt() : 999;
    }

    // Starts the daemon with `arguments` after "-d".
    void start(std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), "-d");
        daemon = std::make_unique<DaemonProcess>(arguments);
        ASSERT_TRUE(daemon->start()) << daemon->log();
    }
    // Starts the daemon on `document`, pushed to the sinks as a -f start does.
    void start(const Json::Value& document) {
        start({"-f", dir.write("start.json", document.toStyledString())});
    }
    // The device restarts: the daemon is killed, /run emptied, and the daemon started anew.
    void restart() {
        daemon->stop();
        emptyRun();
        start();
    }

    // The authorities, of "site" and "cut", that the store trusts, in the record's form.
    std::string trustedIds() const {
        std::string ids;
        for (const char* issuer : {"cut", "site"})
            if (trusted(leaf(issuer))) ids += std::string(issuer) + "-ca\n";
        return ids;
    }
    // Exactly the stored authorities are trusted and recorded, and the system's own
    // certificate is as it was.
    void expectExactlyTheStoredOnes() const {
        EXPECT_EQ(trustedIds(), storedIds());
        EXPECT_EQ(zqtest::fileContent(INSTALLED_AUTHORITIES_PATH).value_or(""), storedIds());
        EXPECT_EQ(readFile(CERTS_DIR + "system-ca.pem"), systemCa);
        EXPECT_TRUE(trusted(leaf("system")));
    }

    TestPki pki;
    TempDir dir;
    std::string siteCa, cutCa, systemCa, thirdCa;
    std::unique_ptr<DaemonProcess> daemon;
};

TEST_F(AuthoritiesThroughDaemon, AnAddKilledWhileRehashingIsNotTrustedAfterTheRestart) {
    start(document({"site-ca"}));
    ASSERT_TRUE(trusted(leaf("site")));
    ASSERT_FALSE(trusted(leaf("cut")));

    Json::Value change;
    change["certificate"]["data"]["authorities"].append(authority("cut-ca", cutCa));
    {
        const HeldProgram rehash(kRehash, CERTS_DIR, HeldProgram::When::After);
        std::future<BusReply> reply = std::async(std::launch::async, [&change] {
            return DaemonBus::call("updateConfig", "s", {compact(change)});
        });
        ASSERT_TRUE(rehash.waitUntilHeld()) << daemon->log();
        ASSERT_EQ(kill(daemon->pid(), SIGKILL), 0);
        EXPECT_EQ(daemon->wait(), 128 + SIGKILL);
        rehash.release();
        EXPECT_FALSE(reply.get().ok) << "the daemon died before it answered";
    }
    // What the cut left: the authority trusted, but not stored.
    ASSERT_TRUE(trusted(leaf("cut")));
    ASSERT_EQ(storedIds(), "site-ca\n");

    // The device restarts: the start finds the mark the cut left beside the stored document
    // and applies that document again.
    ASSERT_TRUE(fs::exists(CURRENT_CONFIG_BEHIND_PATH));
    emptyRun();
    start();
    EXPECT_FALSE(fs::exists(CURRENT_CONFIG_BEHIND_PATH));

    EXPECT_FALSE(fs::exists(CERTS_PATH + "cut-ca.pem"));
    EXPECT_EQ(storedIds(), "site-ca\n");
    expectExactlyTheStoredOnes();
}

// Each path in turn, each listing other authorities than the one before.
TEST_F(AuthoritiesThroughDaemon, EveryPathThatWritesAuthoritiesLeavesExactlyTheListedOnesTrusted) {
    const std::string imported = dir.write("import.json", document({"site-ca"}).toStyledString());
    Json::Value add;
    add["certificate"]["data"]["authorities"].append(authority("cut-ca", cutCa));
    const zqtest::ReplacedFile factory(DEFAULT_CONFIG_PATH,
                                       document({"cut-ca"}).toStyledString());
    struct Step {
        const char* path;
        std::function<void()> run;
        const char* listed;
    };
    const std::vector<Step> steps = {
        {"a start with a file", [&] { start(document({"site-ca", "cut-ca"})); },
         "cut-ca\nsite-ca\n"},
        {"an import",
         [&] {
             const BusReply reply =
                 DaemonBus::call("exec", "sss", {"import_config", "config", imported});
             ASSERT_TRUE(reply.ok) << reply.errors;
             EXPECT_EQ(reply.values[1].asInt(), 0) << daemon->log();
         },
         "site-ca\n"},
        {"a plain restart", [&] { restart(); }, "site-ca\n"},
        {"a change", [&] { EXPECT_EQ(DaemonBus::call("updateConfig", "s", {compact(add)})
                                         .values[0].asInt(), 0); },
         "cut-ca\nsite-ca\n"},
        {"a recovery from a stored document that does not parse",
         [&] {
             daemon->stop();
             zqtest::writeFile(CURRENT_CONFIG_PATH, "{");
             emptyRun();
             start();
         },
         "cut-ca\n"},
        {"the start that applies the stored document again after a cut",
         [&] {
             daemon->stop();
             zqtest::writeFile(CURRENT_CONFIG_BEHIND_PATH, "");
             emptyRun();
             start();
         },
         "cut-ca\n"},
        {"a start with a file listing none", [&] {
             daemon->stop();
             start(document({}));
         },
         ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.path);
        step.run();
        ASSERT_TRUE(daemon && daemon->running());
        EXPECT_EQ(storedIds(), step.listed);
        expectExactlyTheStoredOnes();
    }
}

// A certificate of the system under the name of an authority id: a file of its own, and a
// link into the distribution's folder as its tools make them.
TEST_F(AuthoritiesThroughDaemon, AnIdNamingACertificateOfTheSystemIsRefusedAlsoWhenCutShort) {
    const std::string linkedTarget = "/usr/share/ca-certificates/zq-test/linked.crt";
    zqtest::writeFileCreatingFolders(linkedTarget, systemCa);
    fs::create_symlink(linkedTarget, CERTS_PATH + "linked-ca.pem");
    ASSERT_EQ(CommandRunner::run({kRehash, CERTS_DIR}), 0);
    start(document({"site-ca"}));
    const auto systemWhole = [&] {
        EXPECT_EQ(readFile(CERTS_DIR + "system-ca.pem"), systemCa);
        EXPECT_EQ(fs::read_symlink(CERTS_PATH + "linked-ca.pem"), linkedTarget);
        EXPECT_EQ(readFile(linkedTarget), systemCa);
        EXPECT_TRUE(trusted(leaf("system")));
        EXPECT_FALSE(trusted(leaf("cut")));
        EXPECT_EQ(storedIds(), "site-ca\n");
    };
    Json::Value add;
    for (const char* id : {"system-ca", "linked-ca"})
        add["certificate"]["data"]["authorities"].append(authority(id, cutCa));
    EXPECT_EQ(DaemonBus::call("updateConfig", "s", {compact(add)}).values[0].asInt(), -2);
    systemWhole();

    // Cut short: the start that applies the stored document again leaves them too.
    {
        const HeldProgram rehash(kRehash, CERTS_DIR, HeldProgram::When::After);
        std::future<BusReply> reply = std::async(std::launch::async, [&add] {
            return DaemonBus::call("updateConfig", "s", {compact(add)});
        });
        ASSERT_TRUE(rehash.waitUntilHeld()) << daemon->log();
        ASSERT_EQ(kill(daemon->pid(), SIGKILL), 0);
        EXPECT_EQ(daemon->wait(), 128 + SIGKILL);
        rehash.release();
        reply.get();
    }
    emptyRun();
    start();
    systemWhole();

    // Nor does a delete of the ids remove them.
    Json::Value blank;
    for (const char* id : {"system-ca", "linked-ca"})
        blank["certificate"]["data"]["authorities"].append(authority(id, ""));
    DaemonBus::call("updateConfig", "s", {compact(blank)});
    systemWhole();
    expectExactlyTheStoredOnes();
}

}  // namespace

namespace {

// The store's file system out of inodes: c_rehash cannot make every hash link and ends with
// 0 all the same. The change that added the authorities fails, as it left one untrusted,
// and the store's rehash mark stays; once there is room again, the next start makes the
// store trust every listed authority.
TEST_F(AuthoritiesThroughDaemon, AStoreOutOfRoomForItsLinksFailsTheChangeAndTheStartRepairsIt) {
    start(document({"site-ca"}));
    StoreOutOfInodes store;
    ASSERT_TRUE(store.mounted());
    ASSERT_TRUE(trusted(leaf("site")));
    // Room for the two authority files and the new bundle, none left for the links.
    ASSERT_TRUE(store.leave(3));
    Json::Value add;
    for (const char* id : {"cut-ca", "third-ca"})
        add["certificate"]["data"]["authorities"].append(authority(id, certificateOf(id)));
    const int status = updateConfig(add);
    // Both files were written and are listed; some link could not be made.
    ASSERT_EQ(storedIds(), "cut-ca\nsite-ca\nthird-ca\n");
    ASSERT_FALSE(trustedThroughLinks(leaf("cut")) && trustedThroughLinks(leaf("third")) &&
                 trustedThroughLinks(leaf("site")) && trustedThroughLinks(leaf("system")));
    EXPECT_EQ(status, -2) << daemon->log();
    EXPECT_TRUE(fs::exists(STORE_REHASH_MARK_PATH));

    store.giveBack();
    restart();
    for (const char* issuer : {"site", "cut", "third", "system"})
        EXPECT_TRUE(trustedThroughLinks(leaf(issuer))) << issuer << daemon->log();
    EXPECT_FALSE(fs::exists(STORE_REHASH_MARK_PATH));
    EXPECT_EQ(storedIds(), "cut-ca\nsite-ca\nthird-ca\n");
}

// One authority id twice in one list: a change naming it so is refused, and so is an
// import of a document naming it so; the stored document and the store stay as they were.
TEST_F(AuthoritiesThroughDaemon, AListNamingAnIdTwiceIsRefusedByAChangeAndAnImport) {
    start(document({"site-ca"}));
    const std::string stored = readFile(CURRENT_CONFIG_PATH);
    const std::map<std::string, std::string> store = storeListing();
    Json::Value twice;
    twice["certificate"]["data"]["authorities"].append(authority("cut-ca", cutCa));
    twice["certificate"]["data"]["authorities"].append(authority("cut-ca", thirdCa));
    EXPECT_EQ(updateConfig(twice), -2);
    EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), stored);
    EXPECT_EQ(storeListing(), store);

    Json::Value imported = document({"site-ca"});
    for (const Json::Value& entry : twice["certificate"]["data"]["authorities"])
        imported["configManager"]["sinks"]["certificate"]["data"]["authorities"].append(entry);
    const BusReply reply = DaemonBus::call(
        "exec", "sss",
        {"import_config", "config", dir.write("twice.json", imported.toStyledString())});
    ASSERT_TRUE(reply.ok) << reply.errors;
    EXPECT_EQ(reply.values[1].asInt(), -1) << daemon->log();
    EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), stored);
    EXPECT_EQ(storeListing(), store);
    for (const char* issuer : {"cut", "third"}) EXPECT_FALSE(trusted(leaf(issuer))) << issuer;
    expectExactlyTheStoredOnes();
}

// A reset whose record of installed authorities cannot be read rebuilds it from the files
// it can prove its own. A certificate file in the store that the sink did not write (as a
// distribution's tools or an operator write one, its body in lines of 64 characters) is
// none of them, though its name is one an authority id could give: it stays, and trusted.
TEST_F(AuthoritiesThroughDaemon, AResetWithAnUnreadableRecordKeepsACertificateFileNotTheSinks) {
    zqtest::writeFile(CERTS_DIR + "operator-ca.pem", cutCa);
    ASSERT_EQ(CommandRunner::run({kRehash, CERTS_DIR}), 0);
    const zqtest::ReplacedFile factory(DEFAULT_CONFIG_PATH, document({}).toStyledString());
    start(document({"site-ca"}));
    ASSERT_TRUE(trusted(leaf("cut")));
    fs::remove(INSTALLED_AUTHORITIES_PATH);
    ASSERT_EQ(mkfifo(INSTALLED_AUTHORITIES_PATH.c_str(), 0600), 0);
    const BusReply reply = DaemonBus::call("exec", "sss", {"reset_device", "default", "x"});
    ASSERT_TRUE(reply.ok) << reply.errors;
    EXPECT_EQ(reply.values[1].asInt(), 0) << daemon->log();
    EXPECT_FALSE(fs::exists(CERTS_PATH + "site-ca.pem"));
    EXPECT_EQ(readFile(CERTS_DIR + "operator-ca.pem"), cutCa);
    EXPECT_TRUE(trusted(leaf("cut")));
    EXPECT_FALSE(trusted(leaf("site")));
    EXPECT_TRUE(trusted(leaf("system")));
}

}  // namespace
