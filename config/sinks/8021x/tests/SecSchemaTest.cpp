// The schema file of the 802.1X domain, as the sink base checks changes with it.

#include <gtest/gtest.h>

#include <string>

#include "SchemaCheck.h"

namespace {

// Folds every outcome but Valid into false, including a missing or unparsable schema file. The
// refusals below therefore mean something only while the accepting test passes and shows that the
// schema loads.
bool accepted(const std::string& data) {
    return SchemaCheck::check(WARREL_SCHEMA, data.c_str()).valid();
}

TEST(SecSchema, AcceptsWhatTheClientSends) {
    // key_mgmt NONE needs no other member, and the empty object passes because network itself is
    // optional.
    const char* const sent[] = {
        R"({"network": {"key_mgmt": "NONE"}})",
        R"({"network": {"key_mgmt": "IEEE8021X", "eap": "MD5", "identity": "u",
            "password": "p w!"}})",
        R"({"network": {"key_mgmt": "IEEE8021X", "eap": "TTLS", "phase2": "MSCHAPv2",
            "identity": "u", "password": "p", "ca_cert": "/etc/ssl/certs/ca-certificates.crt"}})",
        R"({"network": {"key_mgmt": "IEEE8021X", "eap": "PEAP", "identity": "u", "password": "p",
            "ca_cert": "/etc/ssl/certs/ca-certificates.crt", "phase1": "peaplabel=0",
            "phase2": "auth=MSCHAPv2"}})",
        R"({"network": {"key_mgmt": "IEEE8021X", "eap": "TLS", "identity": "u",
            "ca_cert": "/etc/ssl/certs/ca-certificates.crt",
            "client_cert": "/etc/ssl/certs/8021x/client.pem",
            "private_key": "/etc/ssl/certs/8021x/private/client.key", "fragment_size": 1343}})",
        "{}"};
    for (const char* data : sent) EXPECT_TRUE(accepted(data)) << data;
}

TEST(SecSchema, RefusesValuesThatCouldBreakTheBlock) {
    for (const char* data :
         {R"({"network": {"key_mgmt": "WPA-PSK"}})", R"({"network": {"eap": "MD5"}})",
          R"({"network": {"key_mgmt": "IEEE8021X", "eap": "tls"}})",
          R"({"network": {"key_mgmt": "IEEE8021X", "eap": "MD5", "password": "a\"b"}})",
          R"({"network": {"key_mgmt": "IEEE8021X", "eap": "MD5", "password": "a\\b"}})",
          R"({"network": {"key_mgmt": "IEEE8021X", "eap": "MD5", "identity": "a\n}\nnetwork={"}})",
          R"({"network": {"key_mgmt": "IEEE8021X", "eap": "MD5", "identity": "a\tb"}})",
          R"({"network": {"key_mgmt": "IEEE8021X", "eap": "MD5", "identity": "a\u007f"}})",
          R"({"network": {"key_mgmt": "IEEE8021X", "eap": "TLS", "fragment_size": "1300"}})",
          R"({"network": {"key_mgmt": "IEEE8021X", "eap": "MD5", "identity": 5}})",
          R"({"network": {"key_mgmt": "NONE", "extra": "x"}})", R"({"network": "NONE"})",
          R"({"other": {}})"})
        EXPECT_FALSE(accepted(data)) << data;
}

}  // namespace
