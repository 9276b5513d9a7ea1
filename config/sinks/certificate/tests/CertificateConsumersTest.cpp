// The certificate store as the other sinks use it: the 802.1X and remote-logging sinks
// name the fixed files the certificate sink installs, and real OpenSSL accepts what it
// wrote. All three installed plug-ins in one registry and one document.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CommandRunner.h"
#include "ConfigConstants.h"
#include "DaemonStatus.h"
#include "FakeCommands.h"
#include "LogCapture.h"
#include "ParseJson.h"
#include "SinkHarness.h"
#include "TestFiles.h"
#include "TestPki.h"
#include "ZqLogger.h"

namespace {

namespace fs = std::filesystem;
using zqtest::clearFakeCommands;
using zqtest::fakeCommands;
using zqtest::fileContent;
using zqtest::LogCapture;
using zqtest::parseJson;
using zqtest::SinkHarness;
using zqtest::TestPki;

// One entry for the sink's certificates list, always marked PEM. Passing an empty certificate and
// key turns the same entry into a request to remove that identity, as the last test does.
Json::Value identity(const std::string& id, const std::string& domain,
                     const std::string& certificate, const std::string& key) {
    Json::Value entry;
    entry["id"] = id;
    entry["domain"] = domain;
    entry["format"] = "PEM";
    entry["certificateValue"] = certificate;
    entry["keyValue"] = key;
    return entry;
}

// An EAP-TLS network that refers to the bundle, client certificate and key by their fixed paths
// only. The document is therefore the same in every test, and whether the sink accepts it depends
// on which of those files exist at that moment.
Json::Value tlsNetwork() {
    Json::Value network;
    network["key_mgmt"] = KEY_MGMT_IEEE8021X;
    network["eap"] = EAP_TLS;
    network["identity"] = "camera-7";
    network["ca_cert"] = CA_BUNDLE_PATH;
    network["client_cert"] = DOT1X_CLIENT_CERT_PATH;
    network["private_key"] = DOT1X_CLIENT_KEY_PATH;
    network["fragment_size"] = 1343;
    Json::Value data;
    data[KEY_NETWORK] = network;
    return data;
}

// What `openssl verify` says of `certificate` with the given trust option.
std::string verify(const std::string& option, const std::string& trust,
                   const std::string& certificate) {
    std::string output;
    // The exit status is dropped because callers compare the text: success prints the
    // certificate's path followed by ": OK", and a failed verification gives other text, so the
    // comparison fails.
    CommandRunner::run({"openssl", "verify", option, trust, certificate}, output);
    return output;
}

// Each test starts with an empty store, no written wpa_supplicant or syslog-ng configuration, and
// a test CA that has signed one client certificate. Nothing is installed yet, so a test can first
// see a change refused and then call installCertificates().
class CertificateConsumers : public testing::Test {
protected:
    void SetUp() override {
        // The error_code overloads keep a failed removal from throwing. With both configuration
        // files gone, finding none after a refused change shows that the change wrote nothing.
        std::error_code ignored;
        fs::remove_all(CERTS_DIR, ignored);
        fs::create_directories(CERTS_DIR);
        fs::remove(WPA_SUPPLICANT_CONF_PATH, ignored);
        fs::remove(SYSLOG_NG_CONF_PATH, ignored);
        sinks = std::make_unique<SinkHarness>(
            "certificate", "libtaskor.so",
            parseJson(R"({"authorities": [], "certificates": []})"));
        sinks->add("8021x", "libwarrel.so", parseJson(R"({"network": {"key_mgmt": "NONE"}})"));
        sinks->add("syslog-ng", "libfennick.so",
                   parseJson(R"({"destination": [], "logrotate": []})"));
        // Forgets commands recorded so far, so that setting up the sinks does not count towards a
        // test.
        clearFakeCommands();

        // The order matters: the CA key must exist before its certificate is self-signed, and both
        // before the client certificate can be issued from them.
        pki.makeKey("ca.key");
        ca = pki.selfSigned("ca.pem", "ca.key", "/O=Velmor/CN=Port CA", 365);
        key = pki.makeKey("client.key");
        client =
            pki.issued("client.pem", "client.key", "/O=Velmor/CN=camera-7", "ca.pem", "ca.key");
    }

    // Installs the CA and the one client pair twice. The domain picks the destination:
    // DOT1xIdentity ends up at the 802.1X paths, SyslogIdentity at the remote-logging paths. Keep
    // dot1x first, since the removal test takes the stored entry at index 1 as the syslog one.
    int installCertificates() {
        Json::Value data;
        Json::Value authority;
        authority["id"] = "port-ca";
        authority["certificateValue"] = ca;
        data["authorities"].append(authority);
        data["certificates"].append(identity("dot1x", "DOT1xIdentity", client, key));
        data["certificates"].append(identity("syslog", "SyslogIdentity", client, key));
        return sinks->change("certificate", data);
    }

    TestPki pki;
    std::unique_ptr<SinkHarness> sinks;
    std::string ca, key, client;
};

TEST_F(CertificateConsumers, TlsPortAuthenticationUsesTheInstalledIdentity) {
    LogCapture log("SecNetConfigSinkLogger");
    // With the store empty, the bundle is missing too, so ca_cert is reported. PartlyApplied is
    // the status of a change that a sink refused.
    EXPECT_EQ(sinks->change("8021x", tlsNetwork()), UpdateStatus::PartlyApplied);
    EXPECT_TRUE(
        LogCapture::contains(ZQ_LOG_ERROR, "SecNetConfigSink::validate ca_cert does not exist"));
    EXPECT_EQ(fileContent(WPA_SUPPLICANT_CONF_PATH), std::nullopt);

    ASSERT_EQ(installCertificates(), UpdateStatus::Applied);
    // Drops what installing the certificates recorded, so the list compared below holds the
    // commands of the 802.1X change alone: exactly one restart.
    clearFakeCommands();
    EXPECT_EQ(sinks->change("8021x", tlsNetwork()), UpdateStatus::Applied);
    EXPECT_EQ(
        fileContent(WPA_SUPPLICANT_CONF_PATH),
        "network={\n\tkey_mgmt=IEEE8021X\n\teap=TLS\n\tidentity=\"camera-7\"\n"
        "\tca_cert=\"/etc/ssl/certs/ca-certificates.crt\"\n"
        "\tclient_cert=\"/etc/ssl/certs/8021x/client.pem\"\n"
        "\tprivate_key=\"/etc/ssl/certs/8021x/private/client.key\"\n\tfragment_size=1343\n}\n");
    EXPECT_EQ(fakeCommands(), std::vector<std::string>{"systemctl restart wpa_supplicant"});
    EXPECT_EQ(sinks->stored("8021x"), tlsNetwork());

    // What the supplicant will read: a chain that verifies, and the key of the certificate.
    EXPECT_EQ(verify("-CAfile", CA_BUNDLE_PATH, DOT1X_CLIENT_CERT_PATH),
              DOT1X_CLIENT_CERT_PATH + ": OK\n");
    EXPECT_EQ(verify("-CApath", CERTS_DIR, DOT1X_CLIENT_CERT_PATH),
              DOT1X_CLIENT_CERT_PATH + ": OK\n");
    // One public key is read from the certificate, the other derived from the private key; they
    // are equal only if the two files belong together.
    std::string certificateKey, installedKey;
    CommandRunner::run({"openssl", "x509", "-in", DOT1X_CLIENT_CERT_PATH, "-noout", "-pubkey"},
                       certificateKey);
    CommandRunner::run({"openssl", "pkey", "-in", DOT1X_CLIENT_KEY_PATH, "-pubout"}, installedKey);
    // Without this check, two failed commands that both printed nothing would compare as equal.
    EXPECT_FALSE(installedKey.empty());
    EXPECT_EQ(installedKey, certificateKey);
}

TEST_F(CertificateConsumers, RemoteLoggingWithAClientCertificateWaitsForTheIdentity) {
    Json::Value data;
    Json::Value server;
    server["ip"] = "logs.example.com";
    server["port"] = "6514";
    // In the expected output below, this mode comes with TLS transport, the client key and
    // certificate, and peer-verify(required-trusted).
    server["authmode"] = 2;
    data["destination"].append(server);
    // Without the identity the destination cannot be written: the change fails and is not
    // stored, so the stored document never names a forwarding syslog-ng does not do.
    LogCapture log("SyslogNGConfigSinkLogger");
    // Taken before the attempt, so the comparison after it shows that the refused destination was
    // not stored.
    const Json::Value before = sinks->stored("syslog-ng")["destination"];
    EXPECT_EQ(sinks->change("syslog-ng", data), UpdateStatus::PartlyApplied);
    EXPECT_TRUE(
        LogCapture::contains(ZQ_LOG_ERROR, "<SYSLOG_NG SINK> Validate key-file does not exist"));
    EXPECT_EQ(fileContent(SYSLOG_NG_CONF_PATH), std::nullopt);
    EXPECT_EQ(sinks->stored("syslog-ng")["destination"], before);

    ASSERT_EQ(installCertificates(), UpdateStatus::Applied);
    // The installed files must equal the supplied PEM text byte for byte.
    EXPECT_EQ(fileContent(SYSLOG_CLIENT_CERT_PATH), client);
    EXPECT_EQ(fileContent(SYSLOG_CLIENT_KEY_PATH), key);
    EXPECT_EQ(sinks->change("syslog-ng", data), UpdateStatus::Applied);
    EXPECT_EQ(fileContent(SYSLOG_NG_CONF_PATH),
              "destination d_remoteserver { network(\"logs.example.com\" port(6514) "
              "transport(\"tls\") tls(ca-dir(\"/etc/ssl/certs/\") "
              "key-file(\"/etc/ssl/certs/syslog/private/client_k.pem\") "
              "cert-file(\"/etc/ssl/certs/syslog/client_c.pem\") "
              "peer-verify(required-trusted))); };\n"
              "log { source(s_src); filter(f_server); destination(d_remoteserver); };\n");
}

TEST_F(CertificateConsumers, ARemovedIdentityCanNoLongerBeNamed) {
    ASSERT_EQ(installCertificates(), UpdateStatus::Applied);
    ASSERT_EQ(sinks->change("8021x", tlsNetwork()), UpdateStatus::Applied);
    // Kept to show at the end that a refused change leaves the working configuration in place.
    const std::string written = fileContent(WPA_SUPPLICANT_CONF_PATH).value_or("");

    Json::Value data;
    // The blank certificate and key remove the dot1x identity; the stored syslog entry is sent
    // back as it is, so its files must survive.
    data["certificates"].append(identity("dot1x", "DOT1xIdentity", "", ""));
    data["certificates"].append(sinks->stored("certificate")["certificates"][1]);
    ASSERT_EQ(sinks->change("certificate", data), UpdateStatus::Applied);
    EXPECT_FALSE(fs::exists(DOT1X_CLIENT_CERT_PATH));
    EXPECT_TRUE(fs::exists(SYSLOG_CLIENT_CERT_PATH));

    LogCapture log("SecNetConfigSinkLogger");
    // This network was accepted a moment ago. Now its client certificate is gone, so the complaint
    // is about client_cert, not ca_cert as with an empty store.
    EXPECT_EQ(sinks->change("8021x", tlsNetwork()), UpdateStatus::PartlyApplied);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR,
                                     "SecNetConfigSink::validate client_cert does not exist"));
    EXPECT_EQ(fileContent(WPA_SUPPLICANT_CONF_PATH), written);
}

}  // namespace
