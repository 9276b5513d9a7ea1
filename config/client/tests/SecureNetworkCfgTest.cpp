// The 802.1X object against the fake daemon: the "network" object each method sends, the
// credential and file checks, and the values read back.

#include <functional>
#include <memory>

#include "CfgStatus.h"
#include "ConfigConstants.h"
#include "FakeServiceTest.h"
#include "SandboxFiles.h"
#include "SecureNetworkCfg.h"

using quessatest::compact;
using quessatest::parsed;

namespace {

// Each test starts with all three certificate files in place and an MD5 setup stored in the fake
// daemon, so a test has to remove or replace only what it is about.
class SecureNetworkCfgTest : public quessatest::FakeServiceTest {
protected:
    SecureNetworkCfgTest() : FakeServiceTest({"SecureNetworkCfg", "GlobalUtility"}) {}
    void SetUp() override {
        // The base goes first because the fake daemon and the client used below belong to it.
        FakeServiceTest::SetUp();
        for (const std::string& path :
             {CA_BUNDLE_PATH, DOT1X_CLIENT_CERT_PATH, DOT1X_CLIENT_KEY_PATH}) {
            quessatest::placeFile(path);
        }
        // The document must be set before the object is built, since the first test reads these
        // values without a refresh.
        fake->setDocument(parsed(R"({"8021x": {"network": {"key_mgmt": "IEEE8021X", "eap": "MD5",
            "identity": "cam", "password": "pw", "fragment_size": 500}}})"));
        dot1x.reset(new SecureNetworkCfg(api));
        // Forgets what building the object asked for, so that the tests see only the requests they
        // cause themselves.
        fake->clearRequests();
    }
    // Returns the "network" object of the one change recorded since the last clearRequests() as
    // compact text, after checking that nothing else was sent beside it. Clear the requests before
    // the call under test, or an earlier change is in the way.
    std::string sentNetwork() {
        const Json::Value change = parsed(onlyChange());
        EXPECT_EQ(change["8021x"]["data"].getMemberNames(), std::vector<std::string>{"network"});
        return compact(change["8021x"]["data"]["network"]);
    }
    std::unique_ptr<SecureNetworkCfg> dot1x;
};

TEST_F(SecureNetworkCfgTest, ReadsTheStoredMethod) {
    EXPECT_EQ(dot1x->getKeyManagement(), "IEEE8021X");
    EXPECT_EQ(dot1x->getEAP(), "MD5");
    EXPECT_EQ(dot1x->getIdentity(), "cam");
    EXPECT_EQ(dot1x->getPassword(), "pw");
    EXPECT_EQ(dot1x->getFragmentSize(), 500);
    EXPECT_EQ(dot1x->getCACert(), "");
    // The new document replaces the old one entirely, so the missing fragment_size must read as 0
    // and not as the former 500.
    fake->setDocument(parsed(R"({"8021x": {"network": {"key_mgmt": "NONE", "ca_cert": 5}}})"));
    EXPECT_EQ(dot1x->refresh(), CfgStatus::REFRESHED);
    EXPECT_EQ(dot1x->getFragmentSize(), 0);
    EXPECT_EQ(dot1x->getCACert(), "") << "a member that is no text reads as empty";
    // An empty list is valid JSON but no object, and the refresh reports it as a failure; the "x"
    // below is not JSON at all.
    fake->setGetReply("[]");
    EXPECT_EQ(dot1x->refresh(), SecureNetworkCfg::REFRESH_FAILED);
    EXPECT_EQ(dot1x->parseCommand("x"), SecureNetworkCfg::PARSE_FAILED);
}

TEST_F(SecureNetworkCfgTest, EachMethodSendsItsWholeObject) {
    // One row of the table: a label for failure messages, the call, and the exact object it must
    // send, with its members in name order.
    struct Method {
        const char* name;
        std::function<int(SecureNetworkCfg&)> call;
        std::string sent;
    };
    const std::vector<Method> methods = {
        {"MD5", [](SecureNetworkCfg& d) { return d.setMD5("id", "secret"); },
         R"({"eap":"MD5","identity":"id","key_mgmt":"IEEE8021X","password":"secret"})"},
        {"TTLS", [](SecureNetworkCfg& d) {
             return d.setTTLS("id", "secret", SecureNetworkCfg::TTLS_PHASE2_MSCHAPV2);
         },
         R"({"ca_cert":"/etc/ssl/certs/ca-certificates.crt","eap":"TTLS","identity":"id",)"
         R"("key_mgmt":"IEEE8021X","password":"secret","phase2":"MSCHAPv2"})"},
        {"TTLS unknown phase 2", [](SecureNetworkCfg& d) {
             return d.setTTLS("id", "secret", static_cast<SecureNetworkCfg::dot1x_ttls_phase2_t>(5));
         },
         R"({"ca_cert":"/etc/ssl/certs/ca-certificates.crt","eap":"TTLS","identity":"id",)"
         R"("key_mgmt":"IEEE8021X","password":"secret",)"
         R"("phase2":"TTLSPhase2ToString - default reached, something went very wrong."})"},
        {"PEAP", [](SecureNetworkCfg& d) { return d.setPEAP("id", "secret"); },
         R"({"ca_cert":"/etc/ssl/certs/ca-certificates.crt","eap":"PEAP","identity":"id",)"
         R"("key_mgmt":"IEEE8021X","password":"secret","phase1":"peaplabel=0",)"
         R"("phase2":"auth=MSCHAPv2"})"},
        {"TLS", [](SecureNetworkCfg& d) { return d.setTLS("id", 1343); },
         R"({"ca_cert":"/etc/ssl/certs/ca-certificates.crt",)"
         R"("client_cert":"/etc/ssl/certs/8021x/client.pem","eap":"TLS","fragment_size":1343,)"
         R"("identity":"id","key_mgmt":"IEEE8021X",)"
         R"("private_key":"/etc/ssl/certs/8021x/private/client.key"})"},
        {"off", [](SecureNetworkCfg& d) { return d.disableDOT1X(); }, R"({"key_mgmt":"NONE"})"},
    };
    // All rows run on the same object, so each one also shows that nothing of the method before it
    // is left over: the stored fragment_size 500 is absent from the MD5 text, and the PEAP phases
    // are absent from the TLS one. The "off" row has to stay last, because the check after the
    // loop reads its result.
    for (const Method& m : methods) {
        fake->clearRequests();
        EXPECT_EQ(m.call(*dot1x), CfgStatus::OK) << m.name;
        EXPECT_EQ(sentNetwork(), m.sent) << m.name;
    }
    EXPECT_EQ(dot1x->getKeyManagement(), "NONE") << "read back after the change";
}

TEST_F(SecureNetworkCfgTest, FragmentSizeOutsideItsRangeIsLeftOut) {
    // Accepted sizes run from 1 to 1343, the upper end being sent in the test above. These are the
    // neighbours on both sides, 0 and 1344, and a negative value.
    for (int size : {0, 1344, -1}) {
        fake->clearRequests();
        log.clear();
        // Puts another method in place before each round. As the size is left out each time, the
        // second and third rounds would otherwise ask for the very object that is already stored.
        // The requests are then cleared again, so that sentNetwork() finds the TLS change alone.
        dot1x->setMD5("other", "pw");
        fake->clearRequests();
        // A bad size is no refusal: the call returns OK and sends the rest, and only the log line
        // tells of it.
        EXPECT_EQ(dot1x->setTLS("id", size), CfgStatus::OK) << size;
        EXPECT_FALSE(parsed(sentNetwork()).isMember("fragment_size")) << size;
        EXPECT_TRUE(log.has("Error - please enter fragment size greater than 0 or less than 1344"));
    }
}

// A call that must be refused and the code it must return. An empty logLines means that the code
// alone is checked.
struct Refusal {
    const char* name;
    std::function<int(SecureNetworkCfg&)> call;
    int code;
    std::vector<std::string> logLines;
};

TEST_F(SecureNetworkCfgTest, RefusalsSendNothing) {
    // These rows run while all files exist, so the code can only come from the empty identity or
    // password.
    const std::vector<Refusal> credentialRefusals = {
        {"MD5 identity", [](SecureNetworkCfg& d) { return d.setMD5("", "pw"); },
         SecureNetworkCfg::MD5_CREDENTIALS, {"Username should not be empty."}},
        {"MD5 password", [](SecureNetworkCfg& d) { return d.setMD5("id", ""); },
         SecureNetworkCfg::MD5_CREDENTIALS, {"Password should not be empty."}},
        {"TTLS", [](SecureNetworkCfg& d) {
             return d.setTTLS("", "pw", SecureNetworkCfg::TTLS_PHASE2_PAP);
         },
         SecureNetworkCfg::TTLS_CREDENTIALS, {}},
        {"PEAP", [](SecureNetworkCfg& d) { return d.setPEAP("id", ""); },
         SecureNetworkCfg::PEAP_CREDENTIALS, {}},
        {"TLS", [](SecureNetworkCfg& d) { return d.setTLS("", 100); },
         SecureNetworkCfg::TLS_IDENTITY, {}},
    };
    // Here the credentials are filled in, and the cause is the CA bundle, which is removed just
    // before these rows run. Running them earlier would let the calls succeed and send a change.
    const std::vector<Refusal> fileRefusals = {
        {"TTLS without CA", [](SecureNetworkCfg& d) {
             return d.setTTLS("id", "pw", SecureNetworkCfg::TTLS_PHASE2_PAP);
         },
         SecureNetworkCfg::TTLS_CA,
         {"Certificate authority file does not exist.",
          "Certificate authority was not found at /etc/ssl/certs/ca-certificates.crt."}},
        {"PEAP without CA", [](SecureNetworkCfg& d) { return d.setPEAP("id", "pw"); },
         SecureNetworkCfg::PEAP_CA, {}},
        {"TLS without CA", [](SecureNetworkCfg& d) { return d.setTLS("id", 100); },
         SecureNetworkCfg::TLS_FILES, {}},
    };
    for (const Refusal& r : credentialRefusals) {
        log.clear();
        EXPECT_EQ(r.call(*dot1x), r.code) << r.name;
        for (const std::string& line : r.logLines) EXPECT_TRUE(log.has(line)) << r.name << line;
    }
    quessatest::removeFile(CA_BUNDLE_PATH);
    for (const Refusal& r : fileRefusals) {
        log.clear();
        EXPECT_EQ(r.call(*dot1x), r.code) << r.name;
        for (const std::string& line : r.logLines) EXPECT_TRUE(log.has(line)) << r.name << line;
    }
    // With the CA bundle back and only the key gone, TLS returns the same code as it did for the
    // missing bundle. The log is therefore what tells the files apart: the key must be named and
    // the certificate must not.
    quessatest::placeFile(CA_BUNDLE_PATH);
    quessatest::removeFile(DOT1X_CLIENT_KEY_PATH);
    log.clear();
    EXPECT_EQ(dot1x->setTLS("id", 100), SecureNetworkCfg::TLS_FILES);
    EXPECT_TRUE(log.has("Client private key was not found at /etc/ssl/certs/8021x/private/client.key."));
    EXPECT_FALSE(log.has("Client certificate was not found at /etc/ssl/certs/8021x/client.pem."));
    // Nothing has cleared the requests since SetUp, so this covers all nine refused calls of the
    // test; the stored MD5 method must be untouched as well.
    EXPECT_TRUE(fake->requests().empty());
    EXPECT_EQ(dot1x->getEAP(), "MD5");
}

}  // namespace
