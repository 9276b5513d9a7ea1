// The schema file of the remote-logging domain, as the sink base checks changes with it.

#include <gtest/gtest.h>

#include <string>

#include "SchemaCheck.h"

namespace {

bool accepted(const std::string& data) {
    return SchemaCheck::check(FENNICK_SCHEMA, data.c_str()).valid();
}

// The mode is pasted in without quotes, so 0 becomes a JSON number and a case can pass "\"0\"" to
// send a string instead. Nothing is escaped: \\\" in a case becomes \" in the JSON and a real
// quote in the ip.
std::string destination(const std::string& ip, const std::string& port, const std::string& mode) {
    return R"({"destination": [{"ip": ")" + ip + R"(", "port": ")" + port + R"(", "authmode": )" +
           mode + "}]}";
}

TEST(SyslogNGSchema, AcceptsWhatTheClientSends) {
    for (const std::string& data :
         {std::string(R"({"destination": [], "logrotate": []})"), std::string("{}"),
          destination("10.1.2.3", "514", "0"), destination("logs.example.com", "6514", "1"),
          destination("fd00::5", "65535", "2"), destination("0.0.0.0", "33333", "0"),
          std::string(R"({"destination": [null]})"),
          std::string(R"({"logrotate": ["/var/log/messages", "/mnt/data/log/*.log"]})")})
        EXPECT_TRUE(accepted(data)) << data;
}

TEST(SyslogNGSchema, RefusesValuesThatCouldBreakTheFragments) {
    for (const std::string& data :
         {destination("10.1.2.3\\\" port(1)", "514", "0"),
          destination("a b", "514", "0"),
          destination("", "514", "0"),
          destination("10.1.2.3", "0", "0"),
          destination("10.1.2.3", "65536", "0"),
          destination("10.1.2.3", "0514", "0"),
          destination("10.1.2.3", "514) x(", "0"),
          destination("10.1.2.3", "", "0"),
          destination("10.1.2.3", "514", "3"),
          destination("10.1.2.3", "514", "\"0\""),
          std::string(R"({"destination": [{"ip": "10.1.2.3", "port": "514"}]})"),
          std::string(R"({"destination": [{"ip": "10.1.2.3", "port": 514, "authmode": 0}]})"),
          std::string(R"({"destination": {"ip": "10.1.2.3", "port": "514", "authmode": 0}})"),
          std::string(R"({"logrotate": ["var/log/x"]})"),
          std::string(R"({"logrotate": ["/var/log/a b"]})"),
          std::string(R"({"logrotate": ["/var/log/a\n}\npostrotate"]})"),
          std::string(R"({"logrotate": ["/var/log/a{"]})"),
          std::string(R"({"logrotate": ["/var/log/\"a"]})"),
          std::string(R"({"logrotate": ["/var/log/a\\b"]})"),
          std::string(R"({"logrotate": ["/var/log/a\u007f"]})"),
          std::string(R"({"logrotate": "/var/log/messages"})"),
          std::string(R"({"other": []})")})
        EXPECT_FALSE(accepted(data)) << data;
}

}  // namespace
