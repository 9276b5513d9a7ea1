/*
 * Compares the network block that WpaSupplicantBlock::text writes, byte for byte, with the
 * expected text for each method, and checks which strings quotable accepts. The Method argument
 * selects the lines and the JSON value supplies their contents. Text is produced even from
 * incomplete values, so completeness has to be checked before the call.
 */
#include <gtest/gtest.h>

#include <string>

#include <json/json.h>

#include "ParseJson.h"
#include "WpaSupplicantBlock.h"

namespace {

using Method = WpaSupplicantBlock::Method;
using zqtest::parseJson;

TEST(WpaSupplicantBlock, EachMethodWritesItsLines) {
    // One value holds the members of all methods, so each expected block also shows what is left
    // out. The eap "X" proves that the lines follow the Method argument while the eap text is
    // merely copied.
    const Json::Value all = parseJson(R"({"key_mgmt": "IEEE8021X", "eap": "X", "identity": "user",
        "password": "pw", "ca_cert": "/ca.pem", "client_cert": "/client.pem",
        "private_key": "/client.key", "fragment_size": 1300, "phase1": "peaplabel=0",
        "phase2": "auth=MSCHAPv2"})");
    EXPECT_EQ(WpaSupplicantBlock::text(Method::Disabled, parseJson(R"({"key_mgmt": "NONE"})")),
              "network={\n\tkey_mgmt=NONE\n}\n");
    EXPECT_EQ(WpaSupplicantBlock::text(Method::Md5, all),
              "network={\n\tkey_mgmt=IEEE8021X\n\teap=X\n\tidentity=\"user\"\n"
              "\tpassword=\"pw\"\n}\n");
    // Numbers and the key_mgmt and eap words stand without quotes. With both brace lines this
    // block has nine lines, the count SecNetValueFuzzer expects when fragment_size is an integer.
    EXPECT_EQ(WpaSupplicantBlock::text(Method::Tls, all),
              "network={\n\tkey_mgmt=IEEE8021X\n\teap=X\n\tidentity=\"user\"\n"
              "\tca_cert=\"/ca.pem\"\n\tclient_cert=\"/client.pem\"\n"
              "\tprivate_key=\"/client.key\"\n\tfragment_size=1300\n}\n");
    EXPECT_EQ(WpaSupplicantBlock::text(Method::Ttls, all),
              "network={\n\tkey_mgmt=IEEE8021X\n\teap=X\n\tidentity=\"user\"\n"
              "\tpassword=\"pw\"\n\tca_cert=\"/ca.pem\"\n\tphase2=\"auth=MSCHAPv2\"\n}\n");
    EXPECT_EQ(WpaSupplicantBlock::text(Method::Peap, all),
              "network={\n\tkey_mgmt=IEEE8021X\n\teap=X\n\tidentity=\"user\"\n"
              "\tpassword=\"pw\"\n\tca_cert=\"/ca.pem\"\n\tphase1=\"peaplabel=0\"\n"
              "\tphase2=\"auth=MSCHAPv2\"\n}\n");
}

TEST(WpaSupplicantBlock, MissingMembersReadAsEmptyAndTlsLeavesOutTheFragmentSize) {
    // The string "big" is not an integer, so its line is dropped and eight lines remain.
    EXPECT_EQ(WpaSupplicantBlock::text(Method::Tls, parseJson(R"({"key_mgmt": "IEEE8021X",
                  "eap": "TLS", "identity": "u", "fragment_size": "big"})")),
              "network={\n\tkey_mgmt=IEEE8021X\n\teap=TLS\n\tidentity=\"u\"\n\tca_cert=\"\"\n"
              "\tclient_cert=\"\"\n\tprivate_key=\"\"\n}\n");
    // An array has no members: quoted settings become "" and unquoted ones end at the equals sign.
    EXPECT_EQ(WpaSupplicantBlock::text(Method::Md5, parseJson("[]")),
              "network={\n\tkey_mgmt=\n\teap=\n\tidentity=\"\"\n\tpassword=\"\"\n}\n");
}

TEST(WpaSupplicantBlock, OnlyTextsThatStayInsideTheirQuotesAreQuotable) {
    // Bytes above 0x7f, here the UTF-8 form of an accented letter, are allowed, as is the empty
    // text.
    for (const char* text : {"", "user@example.com", "p@ss w0rd!", "auth=MSCHAPv2", "caf\xc3\xa9",
                             "/etc/ssl/certs/8021x/client.pem", "'single'"})
        EXPECT_TRUE(WpaSupplicantBlock::quotable(text)) << text;
    // These are std::string objects because the text with an embedded NUL needs its explicit
    // length 3; as a C string it would end after "a".
    for (const std::string& text :
         {std::string("pw\""), std::string("pw\\"), std::string("pw\n}\nnetwork={"),
          std::string("a\tb"), std::string("a\rb"), std::string("a\x7f"), std::string("a\0b", 3),
          std::string("\x1b[31m")})
        EXPECT_FALSE(WpaSupplicantBlock::quotable(text)) << text;
}

}  // namespace
