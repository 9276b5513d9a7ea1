/*
 * Compares the fragment texts with literals byte for byte and tries the two value checks on good
 * and bad strings. No file or sink is involved. The certificate paths are spelled out in the
 * expected rules, so a change of the constants behind them fails the rule test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SyslogNGFragments.h"

namespace {

TEST(SyslogNGFragments, ForwardingRulesOfEachMode) {
    EXPECT_EQ(SyslogNGFragments::forwardingRule("10.1.2.3", "514", 0),
              "destination d_remoteserver { udp(\"10.1.2.3\" port(514) log_fifo_size(1000)); };");
    EXPECT_EQ(SyslogNGFragments::forwardingRule("logs.example.com", "6514", 1),
              "destination d_remoteserver { network(\"logs.example.com\" port(6514) "
              "transport(\"tls\") tls(ca-dir(\"/etc/ssl/certs/\") "
              "peer-verify(required-trusted))); };");
    EXPECT_EQ(SyslogNGFragments::forwardingRule("fd00::5", "6514", 2),
              "destination d_remoteserver { network(\"fd00::5\" port(6514) transport(\"tls\") "
              "tls(ca-dir(\"/etc/ssl/certs/\") "
              "key-file(\"/etc/ssl/certs/syslog/private/client_k.pem\") "
              "cert-file(\"/etc/ssl/certs/syslog/client_c.pem\") "
              "peer-verify(required-trusted))); };");
    // 3 and -1 lie just outside the modes 0 to 2 and give an empty text.
    EXPECT_EQ(SyslogNGFragments::forwardingRule("10.1.2.3", "514", 3), "");
    EXPECT_EQ(SyslogNGFragments::forwardingRule("10.1.2.3", "514", -1), "");
    EXPECT_EQ(SyslogNGFragments::LOG_STATEMENT,
              "\nlog { source(s_src); filter(f_server); destination(d_remoteserver); };\n");
}

TEST(SyslogNGFragments, LogrotateListsEachPathThenTheRotationBlock) {
    EXPECT_EQ(
        SyslogNGFragments::logrotateText({"/var/log/messages", "/mnt/data/log/*.log"}),
        "/var/log/messages\n/mnt/data/log/*.log\n{\n    rotate 4\n    missingok\n"
        "    notifempty\n    compress\n    delaycompress\n    sharedscripts\n    weekly\n}\n");
    EXPECT_EQ(SyslogNGFragments::logrotateText({}), "");
}

TEST(SyslogNGFragments, PortsAreDecimalFrom1To65535) {
    for (const char* port : {"1", "514", "6514", "33333", "65535", "10000"})
        EXPECT_TRUE(SyslogNGFragments::validPort(port)) << port;
    // 65536 is one past the end; 0514 fails for its leading zero, and 5e2 and 0x10 because nothing
    // but decimal digits counts.
    for (const char* port : {"", "0", "00", "0514", "65536", "99999", "100000", "-1", "+514",
                             " 514", "514 ", "51a", "5e2", "514)", "0x10"})
        EXPECT_FALSE(SyslogNGFragments::validPort(port)) << port;
}

TEST(SyslogNGFragments, LogPathsAreAbsoluteAndCannotBreakTheFragment) {
    // Wildcards, square brackets and bytes above 0x7f, here a UTF-8 é, are allowed, and a lone /
    // passes as well.
    for (const char* path : {"/var/log/messages", "/mnt/data/log/*.log", "/var/log/app-1.log", "/",
                             "/var/log/[ab].log", "/var/log/caf\xc3\xa9"})
        EXPECT_TRUE(SyslogNGFragments::validLogPath(path)) << path;
    // std::string instead of const char*, so that "/a\0b" with length 4 keeps its NUL; as a C
    // string it would end at /a, which is a valid path.
    for (const std::string& path :
         {std::string(), std::string("var/log/x"), std::string("/var/log/a b"),
          std::string("/var/log/a\tb"), std::string("/var/log/a\n}\npostrotate"),
          std::string("/var/log/a{"), std::string("/var/log/a}"), std::string("/var/log/\"a\""),
          std::string("/var/log/'a'"), std::string("/var/log/a\\b"), std::string("/a\x7f"),
          std::string("/a\0b", 4), std::string("/a\rb")})
        EXPECT_FALSE(SyslogNGFragments::validLogPath(path)) << path;
}

}  // namespace
