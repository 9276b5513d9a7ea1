// The time-service sink's schema as installed: what a change of the "ntp" domain may carry.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SchemaCheck.h"

namespace {

// The entry is raw JSON text, not a parsed value, so that a case can hold wrong types, missing
// members or escapes.
struct Case {
    std::string entry;
    bool valid;
};

// Wraps the entry as the sole element of the named list, giving {"server": [{...}]}, so that the
// verdict hangs on that entry. The outcome itself is compared with Valid or Invalid: a case that
// expects a refusal also fails when the check ends in some other way.
void check(const char* member, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const std::string data = std::string(R"({")") + member + R"(": [)" + c.entry + "]}";
        SCOPED_TRACE(data);
        const SchemaCheckResult result = SchemaCheck::check(NTP_SCHEMA, data.c_str());
        EXPECT_EQ(result.outcome, c.valid ? SchemaCheckResult::Outcome::Valid
                                          : SchemaCheckResult::Outcome::Invalid)
            << result.keyword << " " << result.documentLocation;
    }
}

// The host is pasted in without JSON escaping. A case written with \\n in C++ passes a backslash
// and an n on, and the JSON parser turns them into a real line feed in the value.
std::string timeServer(const std::string& host) {
    return R"({"msgid": "ntpclient", "operation": "add", "host": ")" + host + R"("})";
}

std::string rule(const std::string& access, const std::string& host) {
    return R"({"msgid": "ntpserver", "operation": "add", "access": ")" + access +
           R"(", "host": ")" + host + R"("})";
}

// cid and cmdp lie one level down, in chronycp; the case without that object is written as raw
// text.
std::string settime(const std::string& cid, const std::string& cmdp) {
    return R"({"msgid": "ntpserver", "operation": "chronyc", "chronycp": {"cid": ")" + cid +
           R"(", "cmdp": ")" + cmdp + R"("}})";
}

std::string key(const std::string& seq, const std::string& passwd) {
    return R"({"operation": "add", "seq": ")" + seq + R"(", "encryption": "SHA1", "passwd": ")" +
           passwd + R"("})";
}

TEST(NtpSchema, TimeServersAreAddressesOrHostNames) {
    // The list "server" holds two kinds of entry, told apart by msgid; the good ones here are of
    // the kind ntpclient. An add names a host or, in its place, a keyfile with an absolute path; a
    // delete needs its host. keyseq is one number given as a string: "3" passes, while 3, "0" and
    // "3 4" do not.
    check("server", {
        {timeServer("10.0.0.5"), true},
        {timeServer("ntp.example.com"), true},
        {timeServer("2001:db8::123"), true},
        {timeServer("pool-1.ntp.org"), true},
        {timeServer("a"), false},
        {timeServer(""), false},
        {timeServer("ntp.example.com\\nserver evil.example"), false},
        {timeServer("ntp example"), false},
        {timeServer("-ntp.example"), false},
        {timeServer("ntp..example"), false},
        {timeServer("ntp_example"), false},
        {timeServer("$(reboot)"), false},
        {R"({"msgid": "ntpclient", "operation": "add", "host": "10.0.0.5", "keyseq": "3"})", true},
        {R"({"msgid": "ntpclient", "operation": "add", "host": "10.0.0.5", "keyseq": "3 4"})", false},
        {R"({"msgid": "ntpclient", "operation": "add", "host": "10.0.0.5", "keyseq": "0"})", false},
        {R"({"msgid": "ntpclient", "operation": "add", "host": "10.0.0.5", "keyseq": 3})", false},
        {R"({"msgid": "ntpclient", "operation": "delete", "host": "10.0.0.5"})", true},
        {R"({"msgid": "ntpclient", "operation": "delete"})", false},
        {R"({"msgid": "ntpclient", "operation": "add", "keyfile": "/mnt/data/etc/chrony.d/chrony.keys"})", true},
        {R"({"msgid": "ntpclient", "operation": "add", "keyfile": "/etc/../root/x"})", false},
        {R"({"msgid": "ntpclient", "operation": "add", "keyfile": "chrony.keys"})", false},
        {R"({"msgid": "ntpclient", "operation": "add", "keyfile": "/a b"})", false},
        {R"({"msgid": "ntpclient", "operation": "enable"})", false},
        {R"({"msgid": "ntpclient", "operation": "add", "host": "10.0.0.5", "access": "allow"})", false},
        {R"({"msgid": "other", "operation": "add", "host": "10.0.0.5"})", false},
    });
}

TEST(NtpSchema, TheOwnServerAndItsRules) {
    // enable and disable stand alone, while a rule needs both access and host. An IPv4 network may
    // be shortened to its leading parts, as 10 or 172.16. The prefix is bounded by the address
    // family: /33 is too long for IPv4, /32 is fine for IPv6 and /129 is not.
    check("server", {
        {R"({"msgid": "ntpserver", "operation": "enable"})", true},
        {R"({"msgid": "ntpserver", "operation": "disable"})", true},
        {R"({"msgid": "ntpserver", "operation": "restart"})", false},
        {rule("allow", "192.168.1.0/24"), true},
        {rule("deny", "10.0.0.5"), true},
        {rule("allow", "10"), true},
        {rule("allow", "172.16"), true},
        {rule("allow", "0/0"), true},
        {rule("allow", "::/0"), true},
        {rule("allow", "2001:db8::/32"), true},
        {rule("allow", "fe80::1"), true},
        {rule("allow", "192.168.1.0/33"), false},
        {rule("allow", "192.168.1.256"), false},
        {rule("allow", "1.2.3.4.5"), false},
        {rule("allow", "2001:db8::/129"), false},
        {rule("allow", "all"), false},
        {rule("allow", "192.168.1.0/24\\nport 0"), false},
        {rule("permit", "192.168.1.0/24"), false},
        {R"({"msgid": "ntpserver", "operation": "delete", "access": "allow", "host": "10.0.0.5"})", true},
        {R"({"msgid": "ntpserver", "operation": "add", "host": "10.0.0.5"})", false},
    });
}

TEST(NtpSchema, SettingTheClockTakesOnlyADateAndTime) {
    // The date may come bare, after "chronyc settime", or with the redirection behind it, and the
    // text must end there: the same string followed by "; reboot" is refused. Fields have fixed
    // widths, so 2024-1-2 3:4:5 fails.
    check("server", {
        {settime("settime", "chronyc settime 2024-01-02 03:04:05 2>&1 > /dev/null"), true},
        {settime("settime", "2024-01-02 03:04:05"), true},
        {settime("settime", "chronyc settime 2024-01-02 03:04:05"), true},
        {settime("settime", "chronyc settime 2024-01-02 03:04:05; reboot"), false},
        {settime("settime", "chronyc settime 2024-01-02 03:04:05 2>&1 > /dev/null; reboot"), false},
        {settime("settime", "$(reboot)"), false},
        {settime("settime", "2024-1-2 3:4:5"), false},
        {settime("settime", ""), false},
        {settime("settime", "chronyc makestep"), false},
        {settime("makestep", "2024-01-02 03:04:05"), false},
        {R"({"msgid": "ntpserver", "operation": "chronyc"})", false},
    });
}

TEST(NtpSchema, KeysHaveANumberAndAKeyWithoutBlanks) {
    // seq runs from 1 to 65535 without leading zeros: 65535 passes, while 65536, 0 and 007 fail.
    // An add needs a passwd that is not empty and has no blanks, but encryption may be missing or
    // empty. A delete is accepted with seq alone.
    check("keys", {
        {key("1", "secret"), true},
        {key("65535", "0123456789abcdef0123456789abcdef01234567"), true},
        {R"({"operation": "add", "seq": "7", "passwd": "k"})", true},
        {R"({"operation": "add", "seq": "7", "encryption": "", "display": "HEX", "passwd": "AB"})", true},
        {R"({"operation": "add", "seq": "7", "display": "BASE64", "passwd": "AB"})", false},
        {R"({"operation": "add", "seq": "7", "encryption": "SHA 1", "passwd": "AB"})", false},
        {key("0", "secret"), false},
        {key("65536", "secret"), false},
        {key("007", "secret"), false},
        {key("1 2", "secret"), false},
        {key("1\\n2", "secret"), false},
        {key("1", "sec ret"), false},
        {key("1", "secret\\n2 MD5 other"), false},
        {key("1", ""), false},
        {R"({"operation": "add", "seq": "7"})", false},
        {R"({"operation": "delete", "seq": "7"})", true},
        {R"({"operation": "delete", "seq": "7", "passwd": "abcdefghijklmnop"})", true},
        {R"({"operation": "rotate", "seq": "7"})", false},
    });
}

TEST(NtpSchema, TheFactoryShapeAndNothingElse) {
    // These documents have no entry to wrap, so they go to the schema directly. Both lists may be
    // empty or absent.
    for (const char* data : {R"({"server": [], "keys": []})", "{}"})
        EXPECT_TRUE(SchemaCheck::check(NTP_SCHEMA, data).valid()) << data;
    // An unknown member, an object where a list belongs and an array at the top are refused.
    for (const char* data : {R"({"other": []})", R"({"server": {}})", "[]"})
        EXPECT_FALSE(SchemaCheck::check(NTP_SCHEMA, data).valid()) << data;
}

}  // namespace
