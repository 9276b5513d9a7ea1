// The installed 802.1X plug-in, driven through the sink registry: the wpa_supplicant file
// read back from its real path, the supplicant restarts from the sandbox's recording
// systemctl.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ConfigConstants.h"
#include "ConfigDocument.h"
#include "DaemonStatus.h"
#include "FakeCommands.h"
#include "IConfigSink.h"
#include "LogCapture.h"
#include "ParseJson.h"
#include "SinkHarness.h"
#include "SinkStatus.h"
#include "TestFiles.h"
#include "ZqLogger.h"

namespace {

namespace fs = std::filesystem;
using zqtest::clearFakeCommands;
using zqtest::clearFakeFailures;
using zqtest::fakeCommands;
using zqtest::FakeFailure;
using zqtest::fileContent;
using zqtest::fileMode;
using zqtest::LogCapture;
using zqtest::parseJson;
using zqtest::SinkHarness;
using zqtest::writeFileCreatingFolders;

const char* const kLogger = "SecNetConfigSinkLogger";
// The same text the disabled method writes, so the file agrees with the stored value that SetUp()
// loads.
const std::string kOldFile = "network={\n\tkey_mgmt=NONE\n}\n";
// Compared as a whole list, so a second restart or any other command fails the test as well.
const std::vector<std::string> kRestart = {"systemctl restart wpa_supplicant"};
// The JSON texts below spell this path out, so a change here has to be made there too.
const std::string kCa = "/etc/ssl/certs/ca-certificates.crt";

class SecNetSink : public testing::Test {
protected:
    // Puts the files, the stored data and the recorded commands into a known state before each
    // test. The certificate files must exist because the validator looks for them on disk. The
    // commands are cleared last, so that nothing recorded while the sink was loaded counts in a
    // test.
    void SetUp() override {
        clearFakeFailures();
        std::error_code ignored;
        // The overload with an error code keeps a failed removal from throwing.
        fs::remove_all(DOT1X_CERTS_DIR, ignored);
        writeFileCreatingFolders(kCa, "ca\n");
        writeFileCreatingFolders(DOT1X_CLIENT_CERT_PATH, "client\n");
        writeFileCreatingFolders(WPA_SUPPLICANT_CONF_PATH, kOldFile);
        restart(parseJson(R"({"network": {"key_mgmt": "NONE"}})"));
        clearFakeCommands();
    }
    // The old harness is destroyed before the new one is built. Assigning alone would build the
    // new one while the old still existed.
    void restart(const Json::Value& stored) {
        sink.reset();
        sink = std::make_unique<SinkHarness>("8021x", "libwarrel.so", stored);
    }
    // Takes the JSON text of the "network" value alone and wraps it into a change document, so
    // {"key_mgmt": "NONE"} becomes {"network": {"key_mgmt": "NONE"}}.
    int change(const std::string& network) {
        return sink->change(parseJson(R"({"network": )" + network + "}"));
    }
    // An empty result equals no text, so a file that could not be read fails the comparison.
    std::optional<std::string> file() { return fileContent(WPA_SUPPLICANT_CONF_PATH); }

    std::unique_ptr<SinkHarness> sink;
};

// All methods run through one harness, each change replacing the one before, so the test also
// covers switching directly from one method to another.
TEST_F(SecNetSink, EachMethodWritesItsBlockAndRestartsTheSupplicant) {
    struct Case {
        const char* name;
        std::string network;
        std::string block;
    };
    // The order of the lines comes from the method and not from the JSON: the TTLS value names
    // phase2 before identity, yet the block ends with phase2. The MD5 password shows that a space
    // and a single quote are written unchanged, and the second TLS case that a missing
    // fragment_size leaves no empty line behind.
    const Case cases[] = {
        {"MD5", R"({"key_mgmt": "IEEE8021X", "eap": "MD5", "identity": "camera-7",
                    "password": "pa ss'word"})",
         "network={\n\tkey_mgmt=IEEE8021X\n\teap=MD5\n\tidentity=\"camera-7\"\n"
         "\tpassword=\"pa ss'word\"\n}\n"},
        {"TLS", R"({"key_mgmt": "IEEE8021X", "eap": "TLS", "identity": "camera-7",
                    "ca_cert": "/etc/ssl/certs/ca-certificates.crt",
                    "client_cert": "/etc/ssl/certs/8021x/client.pem",
                    "private_key": "/etc/ssl/certs/8021x/private/client.key",
                    "fragment_size": 1343})",
         "network={\n\tkey_mgmt=IEEE8021X\n\teap=TLS\n\tidentity=\"camera-7\"\n"
         "\tca_cert=\"/etc/ssl/certs/ca-certificates.crt\"\n"
         "\tclient_cert=\"/etc/ssl/certs/8021x/client.pem\"\n"
         "\tprivate_key=\"/etc/ssl/certs/8021x/private/client.key\"\n\tfragment_size=1343\n}\n"},
        {"TLS without a fragment size", R"({"key_mgmt": "IEEE8021X", "eap": "TLS",
                    "identity": "camera-7", "ca_cert": "/etc/ssl/certs/ca-certificates.crt",
                    "client_cert": "/etc/ssl/certs/8021x/client.pem",
                    "private_key": "/etc/ssl/certs/8021x/private/client.key"})",
         "network={\n\tkey_mgmt=IEEE8021X\n\teap=TLS\n\tidentity=\"camera-7\"\n"
         "\tca_cert=\"/etc/ssl/certs/ca-certificates.crt\"\n"
         "\tclient_cert=\"/etc/ssl/certs/8021x/client.pem\"\n"
         "\tprivate_key=\"/etc/ssl/certs/8021x/private/client.key\"\n}\n"},
        {"TTLS", R"({"key_mgmt": "IEEE8021X", "eap": "TTLS", "phase2": "MSCHAPv2",
                     "identity": "camera-7", "password": "pw",
                     "ca_cert": "/etc/ssl/certs/ca-certificates.crt"})",
         "network={\n\tkey_mgmt=IEEE8021X\n\teap=TTLS\n\tidentity=\"camera-7\"\n"
         "\tpassword=\"pw\"\n\tca_cert=\"/etc/ssl/certs/ca-certificates.crt\"\n"
         "\tphase2=\"MSCHAPv2\"\n}\n"},
        {"PEAP", R"({"key_mgmt": "IEEE8021X", "eap": "PEAP", "identity": "camera-7",
                     "password": "pw", "ca_cert": "/etc/ssl/certs/ca-certificates.crt",
                     "phase1": "peaplabel=0", "phase2": "auth=MSCHAPv2"})",
         "network={\n\tkey_mgmt=IEEE8021X\n\teap=PEAP\n\tidentity=\"camera-7\"\n"
         "\tpassword=\"pw\"\n\tca_cert=\"/etc/ssl/certs/ca-certificates.crt\"\n"
         "\tphase1=\"peaplabel=0\"\n\tphase2=\"auth=MSCHAPv2\"\n}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the second case would find two restarts in the list.
        clearFakeCommands();
        LogCapture log(kLogger);
        EXPECT_EQ(change(c.network), UpdateStatus::Applied);
        EXPECT_EQ(file(), c.block);
        // The block holds passwords, so only the owner may read or write it.
        EXPECT_EQ(fileMode(WPA_SUPPLICANT_CONF_PATH), 0600);
        EXPECT_EQ(sink->stored()["network"], parseJson(c.network));
        EXPECT_EQ(fakeCommands(), kRestart);
        EXPECT_TRUE(
            LogCapture::contains(ZQ_LOG_INFO, "The 8021x service has been successfully started"));
        EXPECT_TRUE(LogCapture::contains(
            ZQ_LOG_INFO, "SecNetConfigSink::network finished writing configuration file"));
    }
    // The configuration saved on disk must match the document in memory once all the changes are
    // through.
    EXPECT_EQ(fileContent(CURRENT_CONFIG_PATH), ConfigDocument::styledText(sink->document()));
}

TEST_F(SecNetSink, SwitchingOffWritesThreeLinesAndRestartsNothing) {
    // The file and the stored value start out switched off, so MD5 is applied first; otherwise the
    // checks below would hold even if the change did nothing.
    ASSERT_EQ(
        change(R"({"key_mgmt": "IEEE8021X", "eap": "MD5", "identity": "u", "password": "p"})"),
        UpdateStatus::Applied);
    // Drops the restart caused by the MD5 change, so the empty list at the end speaks for
    // switching off alone.
    clearFakeCommands();
    EXPECT_EQ(change(R"({"key_mgmt": "NONE"})"), UpdateStatus::Applied);
    EXPECT_EQ(file(), "network={\n\tkey_mgmt=NONE\n}\n");
    EXPECT_EQ(fileMode(WPA_SUPPLICANT_CONF_PATH), 0600);
    EXPECT_EQ(sink->stored()["network"], parseJson(R"({"key_mgmt": "NONE"})"));
    EXPECT_EQ(fakeCommands(), std::vector<std::string>{});
}

// When validation fails, network() skips the writing but still goes on to the restart and then
// returns -1. The test holds both halves: file and stored data unchanged, exactly one restart.
TEST_F(SecNetSink, RefusedCredentialsKeepTheFileButRestartTheSupplicant) {
    // No method produces this text, so any write to the file would show.
    writeFileCreatingFolders(WPA_SUPPLICANT_CONF_PATH, "previous block\n");
    const Json::Value before = sink->stored();
    struct Case {
        const char* network;
        const char* error;
    };
    // Each value fails at one point only. The TTLS values name a CA file that exists, because that
    // check comes before the one for phase2 and would hide its message. In the TLS value the
    // client certificate exists and the CA file does not.
    const Case cases[] = {
        {R"({"key_mgmt": "IEEE8021X", "eap": "MD5", "identity": "u", "password": ""})",
         "SecNetConfigSink::validate password must not be empty"},
        {R"({"key_mgmt": "IEEE8021X", "eap": "TTLS", "identity": "u", "password": "p",
             "ca_cert": "/etc/ssl/certs/ca-certificates.crt", "phase2": "CHAP"})",
         "ttls phase currently supports MD5, PAP, and MSCHAPv2."},
        {R"({"key_mgmt": "IEEE8021X", "eap": "TTLS", "identity": "u", "password": "p",
             "ca_cert": "/etc/ssl/certs/ca-certificates.crt", "phase2": "mschapv2"})",
         "ttls phase currently supports MD5, PAP, and MSCHAPv2."},
        {R"({"key_mgmt": "IEEE8021X", "eap": "TLS", "identity": "u",
             "ca_cert": "/etc/ssl/certs/none.pem", "client_cert": "/etc/ssl/certs/8021x/client.pem",
             "private_key": "/x"})",
         "SecNetConfigSink::validate ca_cert does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        clearFakeCommands();
        LogCapture log(kLogger);
        EXPECT_EQ(change(c.network), UpdateStatus::PartlyApplied) << "a refusal is a failure";
        EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, c.error));
        EXPECT_TRUE(LogCapture::contains(
            ZQ_LOG_ERROR,
            "Unable to validate configuration to be written to /etc/wpa_supplicant.conf"));
        EXPECT_EQ(file(), "previous block\n");
        EXPECT_EQ(sink->stored(), before);
        EXPECT_EQ(fakeCommands(), kRestart);
    }
}

// The result of the restart only decides whether the success line is logged. By then the block is
// written and the value stored, so the change still counts as applied.
TEST_F(SecNetSink, AFailedRestartIsNotReportedAsStarted) {
    const FakeFailure failing("systemctl", 1);
    LogCapture log(kLogger);
    EXPECT_EQ(
        change(R"({"key_mgmt": "IEEE8021X", "eap": "MD5", "identity": "u", "password": "p"})"),
        UpdateStatus::Applied);
    EXPECT_EQ(fakeCommands(), kRestart);
    EXPECT_FALSE(
        LogCapture::contains(ZQ_LOG_INFO, "The 8021x service has been successfully started"));
    EXPECT_EQ(sink->stored()["network"]["eap"], "MD5");
}

TEST_F(SecNetSink, ValuesThatCouldBreakTheBlockAreRefusedByTheSchema) {
    const Json::Value before = sink->stored();
    // The raw strings pass their backslashes on to the JSON parser, which turns \n into a real
    // line feed. The first password would then close the block and open a second one, and the
    // key_mgmt text would add a psk line. The other two hold a backslash and a method name in the
    // wrong case.
    const char* const refused[] = {
        R"({"key_mgmt": "IEEE8021X", "eap": "MD5", "identity": "u",
            "password": "p\"\n}\nnetwork={"})",
        R"({"key_mgmt": "IEEE8021X", "eap": "MD5", "identity": "u\\", "password": "p"})",
        R"({"key_mgmt": "WPA-PSK\n\tpsk=1", "eap": "MD5", "identity": "u", "password": "p"})",
        R"({"key_mgmt": "IEEE8021X", "eap": "tls", "identity": "u", "password": "p"})"};
    for (const char* network : refused) {
        SCOPED_TRACE(network);
        clearFakeCommands();
        EXPECT_EQ(change(network), UpdateStatus::PartlyApplied);
        EXPECT_EQ(file(), kOldFile);
        EXPECT_EQ(sink->stored(), before);
        // No restart shows that the schema stopped the change before the handler ran:
        // SecNetValidator refusing one of the first three would have left a restart in the list.
        EXPECT_EQ(fakeCommands(), std::vector<std::string>{});
    }
}

// Calls the sink without the schema check in front of it, to show that SecNetValidator and the
// choice of writer hold on their own.
TEST_F(SecNetSink, TheSinkRefusesSuchValuesItselfWhenTheSchemaLetsThemThrough) {
    const std::unique_ptr<IConfigSink> direct = sink->direct();
    const Json::Value before = sink->stored();
    struct Case {
        const char* network;
        std::vector<const char*> errors;
        // False only for the unknown eap: validate() lets it pass and configure() fails, which
        // ends network() before the restart. The other values fail validation, after which the
        // restart still runs.
        bool restarts;
    };
    // The PEAP value carries the control character 0x07 in phase1, which quotable() refuses as
    // below 0x20. The unknown eap logs two errors, first from validate() and then from
    // configure().
    const Case cases[] = {
        {R"({"key_mgmt": "IEEE8021X", "eap": "MD5", "identity": "u",
             "password": "p\"\n}\nnetwork={"})",
         {"SecNetConfigSink::validate password cannot be written",
          "Unable to validate configuration to be written to /etc/wpa_supplicant.conf"},
         true},
        {R"({"key_mgmt": "IEEE8021X", "eap": "PEAP", "identity": "u", "password": "p",
             "ca_cert": "/etc/ssl/certs/ca-certificates.crt", "phase1": "x\u0007", "phase2": "y"})",
         {"SecNetConfigSink::validate phase1 cannot be written"},
         true},
        {R"({"key_mgmt": "WPA-PSK\n\tpsk=1", "eap": "MD5", "identity": "u", "password": "p"})",
         {"SecNetConfigSink::validate key_mgmt is not supported"},
         true},
        {R"({"key_mgmt": "IEEE8021X", "eap": "tls", "identity": "u", "password": "p"})",
         {"SecNetConfigSink::validate eap is not supported",
          "This protocol is not supported or does not exist"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.network);
        clearFakeCommands();
        LogCapture log(kLogger);
        // Each case gets a fresh copy, so the comparison with "before" shows what this one call
        // did to the stored data.
        Json::Value stored = before;
        Json::Value change = parseJson(std::string(R"({"network": )") + c.network + "}");
        EXPECT_EQ(direct->processConfig(change, stored), SinkStatus::Failed);
        for (const char* error : c.errors)
            EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, error)) << error;
        EXPECT_EQ(file(), kOldFile);
        EXPECT_EQ(stored, before);
        EXPECT_EQ(fakeCommands(), c.restarts ? kRestart : std::vector<std::string>{});
    }
}

// write() looks for the stored "network" object before it touches the file, so both the disabled
// and the MD5 path fail with nothing changed. Neither reaches the restart: the first returns
// early, the second when configure() fails.
TEST_F(SecNetSink, StoredDataWithoutANetworkObjectTakesNothing) {
    restart(parseJson("{}"));
    clearFakeCommands();
    for (const char* network :
         {R"({"key_mgmt": "NONE"})",
          R"({"key_mgmt": "IEEE8021X", "eap": "MD5", "identity": "u", "password": "p"})"}) {
        SCOPED_TRACE(network);
        LogCapture log(kLogger);
        EXPECT_EQ(change(network), UpdateStatus::PartlyApplied) << "nothing was applied";
        EXPECT_EQ(file(), kOldFile);
        EXPECT_EQ(sink->stored(), parseJson("{}"));
    }
    // The MD5 value came last in the loop, so its two messages are expected here, the first from
    // write() and the second from configure().
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, "Unable to assign the new MD5 configuration"));
    EXPECT_TRUE(
        LogCapture::contains(ZQ_LOG_ERROR, "SecNetConfigSink::network failed to configure MD5"));
    // The list is not cleared between the two values, so it covers both.
    EXPECT_EQ(fakeCommands(), std::vector<std::string>{});
}

// SecNetConfigSink overrides only mapPropsAndFuncs(), so the results of preparing, exporting and
// resetting come from the base class. A reset through the registry succeeds and leaves the file
// alone.
TEST_F(SecNetSink, NothingToPrepareExportOrReset) {
    const std::unique_ptr<IConfigSink> direct = sink->direct();
    Json::Value data;
    EXPECT_EQ(direct->preInitialize(), 0);
    EXPECT_EQ(direct->exportConfig(data), 1);
    EXPECT_EQ(direct->resetConfig(), 1);
    EXPECT_EQ(sink->reset(), RegistryStatus::Done);
    EXPECT_EQ(file(), kOldFile);
    // The name and version are the ones create() passes in; the schema path is set in the
    // constructor.
    EXPECT_STREQ(direct->getName(), "SecNetConfigSink");
    EXPECT_STREQ(direct->getVersion(), "1");
    EXPECT_STREQ(direct->getSchemaPath(), "/etc/json/schema/secSchema.json");
}

}  // namespace
