// The certificate, 802.1X and remote-logging sinks as the installed daemon drives them:
// changes and queries sent with busctl on the sandbox's system bus, the system files read
// back from their real paths, the supplicant restarts from the recording systemctl.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "ConfigConstants.h"
#include "DaemonBus.h"
#include "DaemonProcess.h"
#include "FakeCommands.h"
#include "ParseJson.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestPki.h"

namespace {

namespace fs = std::filesystem;
using zqtest::BusReply;
using zqtest::clearFakeCommands;
using zqtest::DaemonBus;
using zqtest::DaemonProcess;
using zqtest::fakeCommands;
using zqtest::fileMode;
using zqtest::parseJson;
using zqtest::readFile;
using zqtest::TempDir;
using zqtest::TestPki;

const std::string kPluginFolder = ZQ_PLUGIN_PATH;
const std::vector<std::string> kRestart = {"systemctl restart wpa_supplicant"};

std::string compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// Every file and link the three sinks own, with its content or link target.
std::vector<std::string> systemFiles() {
    std::vector<std::string> listing = zqtest::treeListing(CERTS_DIR);
    for (const std::string& path :
         {WPA_SUPPLICANT_CONF_PATH, SYSLOG_NG_CONF_PATH, LOGROTATE_SYSLOG_NG_PATH})
        listing.push_back(path + "\n" + (fs::exists(path) ? readFile(path) : "<none>"));
    return listing;
}

Json::Value sinkEntry(const std::string& plugin, const std::string& data) {
    Json::Value entry;
    entry["filename"] = kPluginFolder + "/" + plugin;
    entry["type"] = "shared";
    entry["data"] = parseJson(data);
    return entry;
}

// A document of the three sinks holding their factory data.
Json::Value factoryDocument() {
    Json::Value document;
    document["version"] = "1.0";
    Json::Value& sinks = document["configManager"]["sinks"];
    sinks["certificate"] = sinkEntry("libtaskor.so", R"({"authorities": [], "certificates": []})");
    sinks["8021x"] = sinkEntry("libwarrel.so", R"({"network": {"key_mgmt": "NONE"}})");
    sinks["syslog-ng"] = sinkEntry("libfennick.so", R"({"destination": [], "logrotate": []})");
    return document;
}

class SinksThroughDaemon : public testing::Test {
protected:
    void SetUp() override {
        std::error_code ignored;
        fs::remove_all(CERTS_DIR, ignored);
        fs::create_directories(CERTS_DIR);
        for (const std::string& path :
             {WPA_SUPPLICANT_CONF_PATH, SYSLOG_NG_CONF_PATH, LOGROTATE_SYSLOG_NG_PATH})
            fs::remove(path, ignored);
        clearFakeCommands();

        pki.makeKey("ca.key");
        ca = pki.selfSigned("ca.pem", "ca.key", "/O=Velmor/CN=Site CA", 365);
        key = pki.makeKey("device.key");
        certificate =
            pki.issued("device.pem", "device.key", "/O=Velmor/CN=camera-7", "ca.pem", "ca.key");
    }
    void TearDown() override {
        if (daemon) daemon->stop();
    }

    // Starts the daemon on `document`, pushed to the sinks as a -f start does.
    void start(const Json::Value& document) {
        const std::string file = dir.write("start.json", document.toStyledString());
        daemon = std::make_unique<DaemonProcess>(std::vector<std::string>{"-d", "-f", file});
        ASSERT_TRUE(daemon->start()) << daemon->log();
    }
    static int updateConfig(const Json::Value& change) {
        const BusReply reply = DaemonBus::call("updateConfig", "s", {compact(change)});
        EXPECT_TRUE(reply.ok) << reply.errors;
        return reply.ok && reply.values.size() == 1 ? reply.values[0].asInt() : 999;
    }
    static Json::Value get(const std::string& sink, const std::string& keys) {
        const BusReply reply =
            DaemonBus::call("get", "s", {R"({")" + sink + R"(": {"data": )" + keys + "}}"});
        EXPECT_TRUE(reply.ok) << reply.errors;
        return reply.ok ? parseJson(reply.values[0].asString()) : Json::Value();
    }
    static Json::Value stored(const std::string& sink) {
        return parseJson(readFile(CURRENT_CONFIG_PATH))["configManager"]["sinks"][sink]["data"];
    }

    // The certificate change that installs the CA and the device's 802.1X and syslog
    // identities.
    Json::Value certificates() {
        Json::Value data;
        Json::Value& authority = data["authorities"].append(Json::Value());
        authority["id"] = "site-ca";
        authority["domain"] = "CertificateAuthority";
        authority["format"] = "PEM";
        authority["certificateValue"] = ca;
        for (const char* domain : {"DOT1xIdentity", "SyslogIdentity"}) {
            Json::Value& entry = data["certificates"].append(Json::Value());
            entry["id"] = std::string("id-") + domain;
            entry["domain"] = domain;
            entry["format"] = "PEM";
            entry["certificateValue"] = certificate;
            entry["keyValue"] = key;
        }
        Json::Value change;
        change["certificate"]["data"] = data;
        return change;
    }
    static Json::Value tlsNetwork() {
        return parseJson(R"({"8021x": {"data": {"network": {"key_mgmt": "IEEE8021X", "eap": "TLS",
            "identity": "camera-7", "ca_cert": "/etc/ssl/certs/ca-certificates.crt",
            "client_cert": "/etc/ssl/certs/8021x/client.pem",
            "private_key": "/etc/ssl/certs/8021x/private/client.key", "fragment_size": 1343}}}})");
    }
    static Json::Value remoteLogging() {
        return parseJson(R"({"syslog-ng": {"data": {
            "destination": [{"ip": "logs.example.com", "port": "6514", "authmode": 2}],
            "logrotate": ["/var/log/messages", "/mnt/data/log/*.log"]}}})");
    }

    TestPki pki;
    TempDir dir;
    std::string ca, key, certificate;
    std::unique_ptr<DaemonProcess> daemon;
};

TEST_F(SinksThroughDaemon, TheFactoryDataWritesTheOffStates) {
    start(factoryDocument());
    for (const char* sink : {"certificate", "8021x", "syslog-ng"})
        EXPECT_TRUE(daemon->logged(std::string("Success for sink: ") + sink)) << daemon->log();
    EXPECT_EQ(readFile(WPA_SUPPLICANT_CONF_PATH), "network={\n\tkey_mgmt=NONE\n}\n");
    EXPECT_EQ(fileMode(WPA_SUPPLICANT_CONF_PATH), 0600);
    EXPECT_EQ(readFile(SYSLOG_NG_CONF_PATH), "");
    EXPECT_EQ(readFile(LOGROTATE_SYSLOG_NG_PATH), "");
    EXPECT_EQ(fakeCommands(), std::vector<std::string>{});
    EXPECT_EQ(get("certificate", R"(["path"])"), parseJson(R"({"path": "/etc/ssl/certs/"})"));
}

TEST_F(SinksThroughDaemon, ChangesAndQueriesOverTheBus) {
    start(factoryDocument());
    ASSERT_EQ(updateConfig(certificates()), 0);
    EXPECT_EQ(readFile(DOT1X_CLIENT_CERT_PATH), certificate);
    EXPECT_EQ(readFile(DOT1X_CLIENT_KEY_PATH), key);
    EXPECT_EQ(fileMode(DOT1X_CLIENT_KEY_PATH), 0600);
    EXPECT_EQ(readFile(SYSLOG_CLIENT_KEY_PATH), key);
    EXPECT_EQ(readFile(CA_BUNDLE_PATH), ca);
    const Json::Value installed = get("certificate", R"(["certificates", "authorities"])");
    ASSERT_EQ(installed["certificates"].size(), 2u);
    EXPECT_EQ(installed["certificates"][0]["subject"], "/O=Velmor/CN=camera-7");
    EXPECT_EQ(installed["certificates"][0]["issuer"], "/O=Velmor/CN=Site CA");
    EXPECT_EQ(installed["certificates"][0]["afterDate"], pki.field("device.pem", "-enddate"));
    EXPECT_EQ(installed["authorities"][0]["subject"], "/O=Velmor/CN=Site CA");
    EXPECT_EQ(stored("certificate")["certificates"], installed["certificates"]);

    ASSERT_EQ(updateConfig(tlsNetwork()), 0);
    EXPECT_EQ(
        readFile(WPA_SUPPLICANT_CONF_PATH),
        "network={\n\tkey_mgmt=IEEE8021X\n\teap=TLS\n\tidentity=\"camera-7\"\n"
        "\tca_cert=\"/etc/ssl/certs/ca-certificates.crt\"\n"
        "\tclient_cert=\"/etc/ssl/certs/8021x/client.pem\"\n"
        "\tprivate_key=\"/etc/ssl/certs/8021x/private/client.key\"\n\tfragment_size=1343\n}\n");
    EXPECT_EQ(fakeCommands(), kRestart);
    EXPECT_EQ(stored("8021x"), tlsNetwork()["8021x"]["data"]);

    ASSERT_EQ(updateConfig(remoteLogging()), 0);
    EXPECT_EQ(readFile(SYSLOG_NG_CONF_PATH),
              "destination d_remoteserver { network(\"logs.example.com\" port(6514) "
              "transport(\"tls\") tls(ca-dir(\"/etc/ssl/certs/\") "
              "key-file(\"/etc/ssl/certs/syslog/private/client_k.pem\") "
              "cert-file(\"/etc/ssl/certs/syslog/client_c.pem\") "
              "peer-verify(required-trusted))); };\n"
              "log { source(s_src); filter(f_server); destination(d_remoteserver); };\n");
    EXPECT_EQ(
        readFile(LOGROTATE_SYSLOG_NG_PATH),
        "/var/log/messages\n/mnt/data/log/*.log\n{\n    rotate 4\n    missingok\n"
        "    notifempty\n    compress\n    delaycompress\n    sharedscripts\n    weekly\n}\n");
    EXPECT_EQ(stored("syslog-ng"), remoteLogging()["syslog-ng"]["data"]);
}

TEST_F(SinksThroughDaemon, RefusedValuesChangeNoFile) {
    start(factoryDocument());
    ASSERT_EQ(updateConfig(certificates()), 0);
    ASSERT_EQ(updateConfig(tlsNetwork()), 0);
    ASSERT_EQ(updateConfig(remoteLogging()), 0);
    clearFakeCommands();
    const std::vector<std::string> files = systemFiles();
    const std::string document = readFile(CURRENT_CONFIG_PATH);

    Json::Value escaping = certificates();
    escaping["certificate"]["data"]["certificates"][0]["id"] = "../../../tmp/x";
    Json::Value quoted = tlsNetwork();
    quoted["8021x"]["data"]["network"]["identity"] = "camera\"\n}\nnetwork={";
    Json::Value port = remoteLogging();
    port["syslog-ng"]["data"]["destination"][0]["port"] = "0";
    Json::Value rotate = remoteLogging();
    rotate["syslog-ng"]["data"]["logrotate"][0] = "/var/log/x\n}\npostrotate";
    for (const Json::Value& change : {escaping, quoted, port, rotate}) {
        SCOPED_TRACE(compact(change));
        EXPECT_EQ(updateConfig(change), -2);
        EXPECT_EQ(systemFiles(), files);
        EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), document);
        EXPECT_EQ(fakeCommands(), std::vector<std::string>{});
    }
    // A certificate whose key belongs to another passes the schema; the sink refuses it
    // and keeps the installed one.
    Json::Value foreignKey = certificates();
    foreignKey["certificate"]["data"]["certificates"][0]["keyValue"] = pki.makeKey("other.key");
    EXPECT_EQ(updateConfig(foreignKey), -2);
    EXPECT_EQ(systemFiles(), files);
    EXPECT_EQ(readFile(DOT1X_CLIENT_KEY_PATH), key);
}

TEST_F(SinksThroughDaemon, AStartWithTheStoredDocumentRebuildsEveryFile) {
    start(factoryDocument());
    ASSERT_EQ(updateConfig(certificates()), 0);
    ASSERT_EQ(updateConfig(tlsNetwork()), 0);
    ASSERT_EQ(updateConfig(remoteLogging()), 0);
    const std::vector<std::string> files = systemFiles();
    const Json::Value document = parseJson(readFile(CURRENT_CONFIG_PATH));
    daemon->stop();

    fs::remove_all(CERTS_DIR);
    fs::create_directories(CERTS_DIR);
    for (const std::string& path :
         {WPA_SUPPLICANT_CONF_PATH, SYSLOG_NG_CONF_PATH, LOGROTATE_SYSLOG_NG_PATH})
        fs::remove(path);
    clearFakeCommands();

    // The daemon pushes the sinks in name order, so "8021x" comes before the certificates
    // it names are back: its block waits for the next start.
    start(document);
    EXPECT_TRUE(daemon->logged("SecNetConfigSink::validate ca_cert does not exist"))
        << daemon->log();
    EXPECT_FALSE(fs::exists(WPA_SUPPLICANT_CONF_PATH));
    EXPECT_EQ(parseJson(readFile(CURRENT_CONFIG_PATH)), document);
    daemon->stop();

    clearFakeCommands();
    start(document);
    EXPECT_EQ(systemFiles(), files);
    EXPECT_EQ(fakeCommands(), kRestart);
    EXPECT_EQ(parseJson(readFile(CURRENT_CONFIG_PATH)), document);
}

}  // namespace
