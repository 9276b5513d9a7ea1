// How time-service entries are merged into the stored arrays and the lines they give.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <json/json.h>

#include "ChronyEntries.h"
#include "LogCapture.h"
#include "ManualTimeSetting.h"
#include "ParseJson.h"
#include "ZqLogger.h"

namespace {

using zqtest::LogCapture;
using zqtest::parseJson;

// This entry and the next name the same host and differ only in "keyseq", so merging one over the
// other shows whether the stored entry is replaced whole or patched member by member.
const char* const kServer5 = R"({"msgid": "ntpclient", "operation": "add", "host": "10.0.0.5"})";
const char* const kServer5Key = R"({"msgid": "ntpclient", "operation": "add", "host": "10.0.0.5", "keyseq": "3"})";
// Same address as the time server above but another "msgid", so a merge that compared hosts alone
// would mix the two up.
const char* const kRule5 = R"({"msgid": "ntpserver", "operation": "add", "access": "allow", "host": "10.0.0.5"})";
const char* const kEnable = R"({"msgid": "ntpserver", "operation": "enable"})";
const char* const kDisable = R"({"msgid": "ntpserver", "operation": "disable"})";
const char* const kKeyFile = R"({"msgid": "ntpclient", "operation": "add", "keyfile": "/mnt/data/etc/chrony.d/chrony.keys"})";

// One row of a merge table: "before" and "after" are the texts of JSON arrays, "entry" is the text
// of the single value merged in.
struct Merge {
    std::string before;
    std::string entry;
    std::string after;
    bool refused = false;  ///< the entry holds a value that cannot go into the file
};

// Runs each row through the given merge function, which edits the array in place. Server and key
// merges have the same signature, so both tables share this loop.
void checkMerges(const std::vector<Merge>& merges, bool (*merge)(Json::Value&, const Json::Value&)) {
    for (const Merge& m : merges) {
        SCOPED_TRACE(m.before + " + " + m.entry);
        Json::Value array = parseJson(m.before);
        // False is kept for refused values. An entry that is merely of no use, such as one with
        // the operation "rotate", gives true and changes nothing.
        EXPECT_EQ(merge(array, parseJson(m.entry)), !m.refused);
        // Compared for refused rows too, so a refusal has to leave the array as it was.
        // Json::Value ignores the order of members in an object but not the order of elements in
        // an array, so a replaced entry must also keep its place.
        EXPECT_EQ(array, parseJson(m.after));
    }
}

// Joins entry texts into the text of a JSON array: two entries a and b give "[a, b]", and no
// entries give "[]".
std::string list(const std::vector<std::string>& entries) {
    std::string text = "[";
    for (size_t i = 0; i < entries.size(); ++i) text += (i ? ", " : "") + entries[i];
    return text + "]";
}

// What counts as the same entry depends on its kind: a time server is matched by host, a rule by
// access and host, while enable and disable share one slot and the key file has another. A match
// is overwritten where it stands, anything else goes to the end.
TEST(ChronyEntries, ServerEntriesMergeWithinTheirOwnKind) {
    const std::string other = R"({"msgid": "ntpclient", "operation": "add", "host": "ntp.example"})";
    checkMerges({
        {"[]", kServer5, list({kServer5})},
        {list({kServer5}), kServer5Key, list({kServer5Key})},
        {list({kServer5Key, other}), kServer5, list({kServer5, other})},
        {list({kServer5}), other, list({kServer5, other})},
        // A time server and a rule for the same address are different things.
        {list({kRule5}), kServer5, list({kRule5, kServer5})},
        {list({kServer5, kRule5}), kServer5Key, list({kServer5Key, kRule5})},
        {list({kRule5, kServer5}),
         R"({"msgid": "ntpclient", "operation": "delete", "host": "10.0.0.5"})", list({kRule5})},
        {list({kServer5, kRule5}),
         R"({"msgid": "ntpserver", "operation": "delete", "access": "allow", "host": "10.0.0.5"})",
         list({kServer5})},
        // Deleting keeps the order of what stays: a time server goes with every copy, a
        // rule only its first.
        {list({other, kServer5, kRule5}),
         R"({"msgid": "ntpclient", "operation": "delete", "host": "10.0.0.5"})", list({other, kRule5})},
        {list({kServer5, kServer5Key, other, kServer5}),
         R"({"msgid": "ntpclient", "operation": "delete", "host": "10.0.0.5"})", list({other})},
        {list({kRule5, kServer5, kRule5}),
         R"({"msgid": "ntpserver", "operation": "delete", "access": "allow", "host": "10.0.0.5"})",
         list({kServer5, kRule5})},
        {list({kServer5}), kRule5, list({kServer5, kRule5})},
        {list({kRule5}), kRule5, list({kRule5})},
        {list({kRule5}),
         R"({"msgid": "ntpserver", "operation": "delete", "access": "deny", "host": "10.0.0.5"})",
         list({kRule5})},
        {list({kServer5, kEnable, kRule5}), kDisable, list({kServer5, kDisable, kRule5})},
        {list({kServer5}), kEnable, list({kServer5, kEnable})},
        {list({kServer5, kKeyFile}),
         R"({"msgid": "ntpclient", "operation": "add", "keyfile": "/etc/other.keys"})",
         list({kServer5, R"({"msgid": "ntpclient", "operation": "add", "keyfile": "/etc/other.keys"})"})},
        {list({kServer5}), kKeyFile, list({kServer5, kKeyFile})},
        {list({kServer5}), R"({"msgid": "ntpclient", "operation": "add"})", list({kServer5})},
        {list({kServer5, kKeyFile}), R"({"msgid": "ntpclient", "operation": "delete"})",
         list({kServer5, kKeyFile})},
        {list({kServer5}), R"({"msgid": "ntpserver", "operation": "add", "host": "10.0.0.9"})",
         list({kServer5})},
        {list({kServer5}), R"({"msgid": "ntpserver", "operation": "chronyc"})", list({kServer5})},
        {list({kServer5}), R"({"msgid": "other", "operation": "add", "host": "10.0.0.9"})",
         list({kServer5})},
        {list({kServer5}), "5", list({kServer5})},
        // Values that cannot go into the file are never stored.
        {"[]", R"({"msgid": "ntpclient", "operation": "add", "host": "10.0.0.9\nport 0"})", "[]", true},
        {"[]", R"({"msgid": "ntpclient", "operation": "add", "host": "10.0.0.9", "keyseq": "1 2"})", "[]", true},
        {"[]", R"({"msgid": "ntpserver", "operation": "add", "access": "allow", "host": "10.0.0.0/40"})", "[]", true},
        {"[]", R"({"msgid": "ntpserver", "operation": "add", "access": "port", "host": "10.0.0.0"})", "[]", true},
        {"[]", R"({"msgid": "ntpclient", "operation": "add", "keyfile": "/etc/../x"})", "[]", true},
    }, ChronyEntries::syncServer);
}

// The sequence number alone identifies a key: adding number 1 again replaces its algorithm and
// password in place.
TEST(ChronyEntries, KeysMergeBySequenceNumber) {
    const std::string key1 = R"({"operation": "add", "seq": "1", "encryption": "SHA1", "passwd": "p"})";
    const std::string key1b = R"({"operation": "add", "seq": "1", "encryption": "MD5", "passwd": "q"})";
    const std::string key2 = R"({"operation": "add", "seq": "2", "passwd": "r"})";
    // A delete takes the first match only: from numbers 2, 1, 1 it leaves 2 and the second 1. A
    // space or line break in a value would shift the fields of a key line or start another line,
    // so such values are refused, as are a number above 65535 and an add without a password.
    checkMerges({
        {"[]", key1, list({key1})},
        {list({key1, key2}), key1b, list({key1b, key2})},
        {list({key1}), key2, list({key1, key2})},
        {list({key1, key2}), R"({"operation": "delete", "seq": "1"})", list({key2})},
        {list({key2}), R"({"operation": "delete", "seq": "1"})", list({key2})},
        {list({key2, key1, key1b}), R"({"operation": "delete", "seq": "1"})", list({key2, key1b})},
        {list({key1}), R"({"operation": "rotate", "seq": "1"})", list({key1})},
        {"[]", R"({"operation": "add", "seq": "1 2", "passwd": "p"})", "[]", true},
        {"[]", R"({"operation": "add", "seq": "1", "passwd": "p q"})", "[]", true},
        {"[]", R"({"operation": "add", "seq": "1", "passwd": "p\n2 MD5 q"})", "[]", true},
        {"[]", R"({"operation": "add", "seq": "1", "display": "B64", "passwd": "p"})", "[]", true},
        {"[]", R"({"operation": "add", "seq": "1", "encryption": "SHA 1", "passwd": "p"})", "[]", true},
        {"[]", R"({"operation": "add", "seq": "70000", "passwd": "p"})", "[]", true},
        {"[]", R"({"operation": "add", "seq": "1"})", "[]", true},
    }, ChronyEntries::syncKey);
}

// Checks the exact text, line break included, that one stored entry adds to a file.
TEST(ChronyEntries, LinesOfTheConfigurationAndKeyFiles) {
    // One table serves both files: "line" points to the function that turns this row's entry into
    // text.
    struct Case {
        std::string entry;
        bool (*line)(const Json::Value&, std::string&);
        std::string expected;  // empty: no line
    };
    const auto server = ChronyEntries::serverLine;
    const auto key = ChronyEntries::keyLine;
    // "enable" gives a bare "allow", which in chrony admits clients from anywhere, and "disable"
    // gives "port 0", which closes the server port. In key lines the display word becomes a
    // prefix, as in "HEX:A1B2", and is left out together with its colon when the entry has none.
    // Unsafe values give no line here either, even though the merge refuses them earlier.
    const std::vector<Case> cases = {
        {kServer5Key, server, "server 10.0.0.5 iburst key 3 maxpoll 10 minpoll 6\n"},
        {kServer5, server, "server 10.0.0.5 iburst maxpoll 10 minpoll 6\n"},
        {kKeyFile, server, "keyfile /mnt/data/etc/chrony.d/chrony.keys\n"},
        {kEnable, server, "allow\n"},
        {kDisable, server, "port 0\n"},
        {kRule5, server, "allow 10.0.0.5\n"},
        {R"({"msgid": "ntpserver", "operation": "add", "access": "deny", "host": "2001:db8::/32"})",
         server, "deny 2001:db8::/32\n"},
        {R"({"msgid": "ntpclient", "operation": "add"})", server, ""},
        {R"({"msgid": "ntpclient", "operation": "delete", "host": "10.0.0.5"})", server, ""},
        {R"({"msgid": "ntpserver", "operation": "delete", "access": "allow", "host": "10.0.0.5"})", server, ""},
        {R"({"msgid": "ntpserver", "operation": "add", "host": "10.0.0.5"})", server, ""},
        {R"({"msgid": "ntpclient", "operation": "add", "host": "10.0.0.5\nport 0"})", server, ""},
        {R"({"msgid": "other"})", server, ""},
        {"null", server, ""},
        {R"({"operation": "add", "seq": "1", "encryption": "MD5", "display": "HEX", "passwd": "A1B2"})",
         key, "1 MD5 HEX:A1B2\n"},
        {R"({"operation": "add", "seq": "1", "encryption": "SHA1", "passwd": "p"})", key, "1 SHA1 p\n"},
        {R"({"operation": "add", "seq": "7", "passwd": "k"})", key, "7 k\n"},
        {R"({"operation": "add", "seq": "7", "display": "ASCII", "passwd": "k"})", key, "7 ASCII:k\n"},
        {R"({"operation": "delete", "seq": "7"})", key, ""},
        {R"({"operation": "add", "seq": "7", "passwd": "k k"})", key, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // A marker text: a function that returns false must leave the caller's string alone, which
        // an empty string could not show.
        std::string line = "unchanged";
        // An empty expectation stands for "no line", so the return value has to be false for
        // exactly those rows.
        EXPECT_EQ(c.line(parseJson(c.entry), line), !c.expected.empty());
        EXPECT_EQ(line, c.expected.empty() ? "unchanged" : c.expected);
    }
}

// Takes a password through three messages, an ignored operation, a refused merge and a refused
// line, and then through a nested value given to describe.
TEST(ChronyEntries, MessagesNeverShowAKey) {
    LogCapture log("NTPConfigSinkLogger");
    Json::Value keys(Json::arrayValue);
    // "rotate" is not refused, yet it is logged as invalid, so this message has to mask the
    // password as well.
    ChronyEntries::syncKey(keys, parseJson(R"({"operation": "rotate", "seq": "1", "passwd": "TopSecret"})"));
    ChronyEntries::syncKey(keys, parseJson(R"({"operation": "add", "seq": "1 2", "passwd": "TopSecret"})"));
    std::string line;
    // The line function logs its own refusal, here because "x" is not a number.
    ChronyEntries::keyLine(parseJson(R"({"operation": "add", "seq": "x", "passwd": "TopSecret"})"), line);
    // Masking goes by the member name "passwd" at any depth tried here. The bare string in the
    // outer array has no such name and is shown as it is.
    EXPECT_EQ(ChronyEntries::describe(parseJson(R"([{"keys": [{"passwd": "TopSecret"}]}, "TopSecret"])")),
              R"([{"keys":[{"passwd":"********"}]},"TopSecret"])");
    // The whole list is compared, so an extra message fails the test too. Members appear sorted by
    // name, not in the order in which the entry was written.
    EXPECT_EQ(LogCapture::texts(),
              (std::vector<std::string>{
                  R"(<NTP SINK> Invalid config for keys {"operation":"rotate","passwd":"********","seq":"1"})",
                  R"(<NTP SINK> Refused unsafe value in {"operation":"add","passwd":"********","seq":"1 2"})",
                  R"(<NTP SINK> Refused unsafe value in {"operation":"add","passwd":"********","seq":"x"})"}));
}

// Each pair of loops gives values from both sides of a limit; the value is added to the failure
// message because a loop has no row of its own.
TEST(ChronyEntries, ValueChecks) {
    // Key numbers run from 1 to 65535 without leading zeros, so that one number has one spelling
    // and the text can serve as its identity.
    for (const char* id : {"1", "9", "10", "65535", "1000"}) EXPECT_TRUE(ChronyEntries::isKeyId(id)) << id;
    for (const char* id : {"", "0", "00", "01", "65536", "99999", "100000", "1 2", "-1", "1a", "+1"})
        EXPECT_FALSE(ChronyEntries::isKeyId(id)) << id;
    for (const char* host : {"10.0.0.5", "2001:db8::1", "ntp.example.com", "n1"})
        EXPECT_TRUE(ChronyEntries::isServerHost(host)) << host;
    // A one-letter name is too short while "n1" passes. A leading hyphen and an underscore are
    // refused too.
    for (const char* host : {"", "a", "ntp example", "ntp\nexample", "ntp_example", "-ntp"})
        EXPECT_FALSE(ChronyEntries::isServerHost(host)) << host;
    // The explicit length of 11 keeps the zero byte and what follows it: 8 characters of address,
    // the zero byte, the line break and "x". Read as a C string it would end after the address and
    // wrongly pass.
    EXPECT_FALSE(ChronyEntries::isServerHost(std::string("10.0.0.5\0\nx", 11)));
    // Shortened IPv4 addresses such as "10" and "10.1" are taken. The prefix length goes up to 32
    // for IPv4 and up to 128 for IPv6, both ends included.
    for (const char* destination : {"0/0", "::/0", "10", "10.1", "10.1.2", "10.1.2.3", "10.1.2.0/24",
                                    "10.0.0.0/0", "10.0.0.0/32", "2001:db8::/32", "fe80::1", "::1/128"})
        EXPECT_TRUE(ChronyEntries::isDestination(destination)) << destination;
    // Just past the limits: 256 in an address part, /33 for IPv4 and /129 for IPv6. Leading zeros
    // are refused in address parts and in the prefix length, and names are not destinations.
    for (const char* destination : {"", "/24", "10.", ".10", "10..1", "10.1.2.3.4", "256", "10.1.2.256",
                                    "010.1.2.3", "10.1.2.3/33", "10.1.2.3/024", "10.1.2.3/", "10.1.2.3/2/4",
                                    "2001:db8::/129", "2001:db8:::1", "all", "10.1.2.3\n", "host.example"})
        EXPECT_FALSE(ChronyEntries::isDestination(destination)) << destination;
    for (const char* path : {"/mnt/data/etc/chrony.d/chrony.keys", "/etc/chrony/x_y-z.keys"})
        EXPECT_TRUE(ChronyEntries::isKeyFilePath(path)) << path;
    // A key file path has to be absolute, name something below the root, and hold no "..", blank,
    // line break or semicolon.
    for (const char* path : {"", "/", "chrony.keys", "/etc/../x", "/etc/a b", "/etc/a\n", "/etc/a;b"})
        EXPECT_FALSE(ChronyEntries::isKeyFilePath(path)) << path;
}

// The request may carry a leading "chronyc settime " and a trailing redirection; what remains must
// be exactly one zero-padded date and time.
TEST(ManualTimeSetting, OnlyADateAndTimeAreTaken) {
    struct Case {
        const char* request;
        const char* date;  // null: refused
        const char* time;
    };
    // Dates are checked against the calendar: 2000 is a leap year because 400 divides it, 1900 is
    // not. Years before 1970 are refused, and so is second 60. The redirection is taken once at
    // most, and text after it refuses the whole request.
    const std::vector<Case> cases = {
        {"chronyc settime 2024-01-02 03:04:05 2>&1 > /dev/null", "2024-01-02", "03:04:05"},
        {"chronyc settime 2024-01-02 03:04:05", "2024-01-02", "03:04:05"},
        {"2024-02-29 23:59:59", "2024-02-29", "23:59:59"},
        {"2000-02-29 00:00:00", "2000-02-29", "00:00:00"},
        {"1970-01-01 00:00:00", "1970-01-01", "00:00:00"},
        {"2023-02-29 10:00:00", nullptr, nullptr},
        {"1900-02-29 10:00:00", nullptr, nullptr},
        {"1969-12-31 23:59:59", nullptr, nullptr},
        {"2024-04-31 10:00:00", nullptr, nullptr},
        {"2024-13-01 10:00:00", nullptr, nullptr},
        {"2024-00-01 10:00:00", nullptr, nullptr},
        {"2024-01-00 10:00:00", nullptr, nullptr},
        {"2024-01-01 24:00:00", nullptr, nullptr},
        {"2024-01-01 10:60:00", nullptr, nullptr},
        {"2024-01-01 10:00:60", nullptr, nullptr},
        {"2024-1-1 1:0:0", nullptr, nullptr},
        {"2024-01-02 03:04:05; reboot", nullptr, nullptr},
        {"chronyc settime 2024-01-02 03:04:05 2>&1 > /dev/null; reboot", nullptr, nullptr},
        {"chronyc settime 2024-01-02 03:04:05 2>&1 > /dev/null 2>&1 > /dev/null", nullptr, nullptr},
        {"$(reboot)", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"chronyc settime ", nullptr, nullptr},
        {" 2024-01-02 03:04:05", nullptr, nullptr},
        {"2024-01-02T03:04:05", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // Markers again: a refused request must leave both outputs untouched, so that a caller
        // never sees a date without its time.
        std::string date = "d";
        std::string time = "t";
        EXPECT_EQ(ManualTimeSetting::read(c.request, date, time), c.date != nullptr);
        EXPECT_EQ(date, c.date ? c.date : "d");
        EXPECT_EQ(time, c.time ? c.time : "t");
    }
}

}  // namespace
