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
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "CertificatePaths.h"
#include "CertificateStoreFixtures.h"
#include "CommandRunner.h"
#include "ConfigConstants.h"
#include "DaemonBus.h"
#include "DaemonProcess.h"
#include "HeldProgram.h"
#include "ParseJson.h"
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
        for (const char* name : {"site", "cut", "system"}) {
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

    // A document of the certificate sink alone, listing the authorities `ids` (of "site-ca"
    // and "cut-ca").
    Json::Value document(const std::vector<std::string>& ids) const {
        Json::Value document;
        document["version"] = "1.0";
        Json::Value& entry = document["configManager"]["sinks"]["certificate"];
        entry["filename"] = std::string(ZQ_PLUGIN_PATH) + "/libtaskor.so";
        entry["type"] = "shared";
        entry["data"] = parseJson(R"({"authorities": [], "certificates": []})");
        for (const std::string& id : ids)
            entry["data"]["authorities"].append(authority(id, id == "site-ca" ? siteCa : cutCa));
        return document;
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
    std::string siteCa, cutCa, systemCa;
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
