/*
 * Runs SecNetValidator::validate on JSON network values and compares both its result and what it
 * logs. The fixture writes two certificate files, builds a complete value for the requested method
 * and applies a small JSON patch, so a test states just the members it changes. Accepted values
 * give 0, and broken ones give -1 with a specific error message. The LogCapture is set up before
 * the call whose messages a test checks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <json/json.h>

#include "LogCapture.h"
#include "SecNetValidator.h"
#include "TempDir.h"
#include "ZqLogger.h"

namespace {

using zqtest::LogCapture;
using zqtest::TempDir;

class SecNetValidatorTest : public testing::Test {
protected:
    void SetUp() override {
        // The validator refuses ca_cert and client_cert paths that do not exist, so passing values
        // need real files.
        ca = dir.write("ca.pem", "ca\n");
        client = dir.write("client.pem", "client\n");
    }

    // A value of `eap` with every member present and valid, then `changes` applied.
    Json::Value value(const std::string& eap, const std::string& changes = "{}") {
        Json::Value network;
        network["key_mgmt"] = "IEEE8021X";
        network["eap"] = eap;
        network["identity"] = "user";
        network["password"] = "secret";
        network["ca_cert"] = ca;
        network["client_cert"] = client;
        // SetUp does not create this file, yet a complete TLS value passes: existence is not
        // checked here, while a non-string such as 5 is refused.
        network["private_key"] = dir / "client.key";
        network["fragment_size"] = 1300;
        network["phase1"] = "peaplabel=0";
        // TTLS takes the bare inner method name; the other methods get the auth= form.
        network["phase2"] = eap == "TTLS" ? "MSCHAPv2" : "auth=MSCHAPv2";
        Json::Value patch;
        // Jsoncpp throws on malformed text, so a typo in a patch fails the test instead of leaving
        // the value unpatched.
        std::istringstream(changes) >> patch;
        for (const std::string& key : patch.getMemberNames()) {
            // A null in the patch means absent: {"password": null, "fragment_size": null} leaves
            // eight of the ten members. Other values replace the member whatever its type, which
            // allows wrong-type cases.
            if (patch[key].isNull())
                network.removeMember(key);
            else
                network[key] = patch[key];
        }
        return network;
    }

    TempDir dir;
    std::string ca, client;
};

TEST_F(SecNetValidatorTest, CompleteValuesOfEachMethodPass) {
    for (const char* eap : {"MD5", "TLS", "TTLS", "PEAP"}) {
        LogCapture log("SecNetConfigSinkLogger");
        EXPECT_EQ(SecNetValidator::validate(value(eap)), 0) << eap;
        EXPECT_TRUE(LogCapture::lines().empty()) << eap;
    }
    for (const char* phase2 : {"MD5", "PAP", "MSCHAPv2"})
        EXPECT_EQ(SecNetValidator::validate(
                      value("TTLS", std::string(R"({"phase2": ")") + phase2 + "\"}")),
                  0);
    // What each method does not write is not needed.
    EXPECT_EQ(SecNetValidator::validate(value("MD5", R"({"ca_cert": null, "client_cert": null})")),
              0);
    EXPECT_EQ(
        SecNetValidator::validate(value("TLS", R"({"password": null, "fragment_size": null})")), 0);
    // PEAP has no use for client_cert, so even a path that does not exist passes.
    EXPECT_EQ(SecNetValidator::validate(value("PEAP", R"({"client_cert": "/missing"})")), 0);
}

TEST_F(SecNetValidatorTest, EachMethodRefusesWhatItCannotUse) {
    struct Case {
        const char* eap;
        const char* changes;
        const char* error;
    };
    // Each case breaks one member, so the expected message can be tied to it. The raw strings keep
    // their backslashes for the JSON parser: "u\n}\nnetwork={" reaches the validator with real
    // line feeds, which would end the block and open another.
    const Case cases[] = {
        {"MD5", R"({"identity": ""})", "SecNetConfigSink::validate identity must not be empty"},
        {"MD5", R"({"password": null})", "SecNetConfigSink::validate password must not be empty"},
        {"TLS", R"({"identity": null})", "SecNetConfigSink::validate identity must not be empty"},
        {"TLS", R"({"ca_cert": "/nonexistent/ca.pem"})",
         "SecNetConfigSink::validate ca_cert does not exist"},
        {"TLS", R"({"client_cert": ""})", "SecNetConfigSink::validate client_cert does not exist"},
        {"TTLS", R"({"password": ""})", "SecNetConfigSink::validate password must not be empty"},
        {"TTLS", R"({"ca_cert": null})", "SecNetConfigSink::validate ca_cert does not exist"},
        {"TTLS", R"({"phase2": ""})", "Phase2 must be specified."},
        {"TTLS", R"({"phase2": "CHAP"})", "ttls phase currently supports MD5, PAP, and MSCHAPv2."},
        {"TTLS", R"({"phase2": "mschapv2"})",
         "ttls phase currently supports MD5, PAP, and MSCHAPv2."},
        {"PEAP", R"({"identity": ""})", "SecNetConfigSink::validate identity must not be empty"},
        {"PEAP", R"({"ca_cert": "/nonexistent"})",
         "SecNetConfigSink::validate ca_cert does not exist"},
        {"MD5", R"({"key_mgmt": "WPA-PSK"})",
         "SecNetConfigSink::validate key_mgmt is not supported"},
        {"MD5", R"({"key_mgmt": null})", "SecNetConfigSink::validate key_mgmt is not supported"},
        {"MD5", R"({"password": "pw\""})", "SecNetConfigSink::validate password cannot be written"},
        {"MD5", R"({"identity": "a\\b"})", "SecNetConfigSink::validate identity cannot be written"},
        {"MD5", R"({"identity": "u\n}\nnetwork={"})",
         "SecNetConfigSink::validate identity cannot be written"},
        {"PEAP", R"({"phase1": "x\u0001"})", "SecNetConfigSink::validate phase1 cannot be written"},
        {"TLS", R"({"private_key": 5})",
         "SecNetConfigSink::validate private_key cannot be written"},
        {"TLS", R"({"fragment_size": "1300"})",
         "SecNetConfigSink::validate fragment_size must be an integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.eap) + " " + c.changes);
        LogCapture log("SecNetConfigSinkLogger");
        EXPECT_EQ(SecNetValidator::validate(value(c.eap, c.changes)), -1);
        EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, c.error)) << c.error;
    }
}

TEST_F(SecNetValidatorTest, UnknownMethodsPassForTheCallerToRefuse) {
    // Method names are case-sensitive, so "tls" counts as unknown. A result of 0 therefore does
    // not prove that the method is supported; the caller has to compare eap itself.
    for (const char* eap : {"tls", "LEAP", ""}) {
        LogCapture log("SecNetConfigSinkLogger");
        EXPECT_EQ(SecNetValidator::validate(value(eap)), 0) << eap;
        EXPECT_TRUE(
            LogCapture::contains(ZQ_LOG_ERROR, "SecNetConfigSink::validate eap is not supported"));
    }
    // A value that is not an object also gives 0.
    EXPECT_EQ(SecNetValidator::validate(Json::Value("text")), 0);
}

}  // namespace
