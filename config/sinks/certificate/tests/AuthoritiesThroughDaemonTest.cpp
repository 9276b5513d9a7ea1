// An authority add cut short, with the installed daemon: the daemon is killed while c_rehash
// runs, after the authority's file and hash link were made but before the list was stored.
// The start that applies the stored document leaves only the stored authorities trusted,
// and the system's own certificate in the store as it was.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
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
#include "ParseJson.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestPki.h"

namespace {

namespace fs = std::filesystem;
using zqtest::BusReply;
using zqtest::DaemonBus;
using zqtest::DaemonProcess;
using zqtest::parseJson;
using zqtest::readFile;
using zqtest::TempDir;
using zqtest::TestPki;
using taskortest::authority;

const std::string kRehash = "/usr/bin/c_rehash";
const std::string kRealRehash = kRehash + ".real";
// Where the stand-in c_rehash tells that the real one ran, and waits to be let go. The
// daemon may run it as its own user: the folder is open to all.
const std::string kGate = "/run/zq-rehash-gate/";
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

class AuthoritiesThroughDaemon : public testing::Test {
protected:
    void SetUp() override {
        taskortest::emptyStoreFolder();
        std::error_code ignored;
        fs::remove_all(kGate, ignored);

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
        releaseRehash();
    }

    std::string leaf(const std::string& issuer) const {
        return pki.folder() + "/" + issuer + "-leaf.pem";
    }

    // Starts the daemon on `document`, pushed to the sinks as a -f start does.
    void start(const Json::Value& document) {
        const std::string file = dir.write("start.json", document.toStyledString());
        daemon = std::make_unique<DaemonProcess>(std::vector<std::string>{"-d", "-f", file});
        ASSERT_TRUE(daemon->start()) << daemon->log();
    }

    // Puts a c_rehash in place that runs the real one, tells so, and then waits.
    void holdRehash() {
        fs::create_directories(kGate);
        fs::permissions(kGate, fs::perms::all);
        fs::rename(kRehash, kRealRehash);
        zqtest::writeFile(kRehash, "#!/bin/sh\n" + kRealRehash + " \"$@\"\n: > " + kGate +
                                       "rehashed\nwhile [ ! -e " + kGate +
                                       "release ]; do sleep 0.05; done\n");
        fs::permissions(kRehash, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    }
    // Lets a waiting stand-in end and puts the real c_rehash back.
    void releaseRehash() {
        if (!fs::exists(kRealRehash)) return;
        zqtest::writeFile(kGate + "release", "");
        fs::rename(kRealRehash, kRehash);
    }

    TestPki pki;
    TempDir dir;
    std::string siteCa, cutCa, systemCa;
    std::unique_ptr<DaemonProcess> daemon;
};

TEST_F(AuthoritiesThroughDaemon, AnAddKilledWhileRehashingIsNotTrustedAfterTheRestart) {
    Json::Value document;
    document["version"] = "1.0";
    Json::Value& entry = document["configManager"]["sinks"]["certificate"];
    entry["filename"] = std::string(ZQ_PLUGIN_PATH) + "/libtaskor.so";
    entry["type"] = "shared";
    entry["data"] = parseJson(R"({"authorities": [], "certificates": []})");
    entry["data"]["authorities"].append(authority("site-ca", siteCa));
    start(document);
    ASSERT_TRUE(trusted(leaf("site")));
    ASSERT_FALSE(trusted(leaf("cut")));

    holdRehash();
    Json::Value change;
    change["certificate"]["data"]["authorities"].append(authority("cut-ca", cutCa));
    std::future<BusReply> reply = std::async(std::launch::async, [&change] {
        return DaemonBus::call("updateConfig", "s", {compact(change)});
    });
    for (int i = 0; i < 1200 && !fs::exists(kGate + "rehashed"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(kGate + "rehashed")) << daemon->log();
    ASSERT_EQ(kill(daemon->pid(), SIGKILL), 0);
    EXPECT_EQ(daemon->wait(), 128 + SIGKILL);
    releaseRehash();
    EXPECT_FALSE(reply.get().ok) << "the daemon died before it answered";
    // What the cut left: the authority trusted, but not stored.
    ASSERT_TRUE(trusted(leaf("cut")));
    ASSERT_EQ(storedIds(), "site-ca\n");

    // The device restarts: /run is empty again, and the start finds the mark the cut left
    // beside the stored document and applies that document again.
    ASSERT_TRUE(fs::exists(CURRENT_CONFIG_BEHIND_PATH));
    for (const fs::directory_entry& item : fs::directory_iterator("/run"))
        if (!kSandboxRun.count(item.path().filename().string())) fs::remove_all(item.path());
    daemon = std::make_unique<DaemonProcess>(std::vector<std::string>{"-d"});
    ASSERT_TRUE(daemon->start()) << daemon->log();
    EXPECT_FALSE(fs::exists(CURRENT_CONFIG_BEHIND_PATH));

    EXPECT_FALSE(trusted(leaf("cut")));
    EXPECT_FALSE(fs::exists(CERTS_PATH + "cut-ca.pem"));
    EXPECT_TRUE(trusted(leaf("site")));
    EXPECT_EQ(storedIds(), "site-ca\n");
    EXPECT_EQ(readFile(INSTALLED_AUTHORITIES_PATH), storedIds());
    EXPECT_EQ(readFile(CERTS_DIR + "system-ca.pem"), systemCa);
    EXPECT_TRUE(trusted(leaf("system")));
}

}  // namespace
