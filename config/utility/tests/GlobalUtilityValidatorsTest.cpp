/*
 * Checks the validators for addresses, masks, host, domain and server names and decimal numbers,
 * plus IPToUInt and split, mostly through tables of input and expected answer. Where a validator
 * logs, the test clears the shared captured log, makes one call and then compares the messages
 * too, so the order of clear, call and compare matters. The name validators share expectNames and
 * are also compared with regular expressions over every short text of a small alphabet. The last
 * test puts a NUL into otherwise good input for each check.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

// GCC 12 reports a false maybe-uninitialized inside <regex> under the sanitizers; clang
// knows no such warning.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#else
#include <regex>
#endif

#include "GlobalUtility.h"
#include "LogCapture.h"
#include "ZqLogger.h"

namespace {

using zqtest::LogCapture;
using zqtest::LogLine;

class Validators : public ::testing::Test {
protected:
    LogCapture log{"GlobalUtility"};
};

// One text with the result expected from each of the two address validators, so a row also shows
// that an address of one family is refused by the other.
struct AddressCase {
    std::string text;
    int v4;
    int v6;
};

TEST_F(Validators, AddressFormsAndTheirMessages) {
    const std::vector<AddressCase> cases = {
        {"", GlobalUtility::ADDRESS_EMPTY, GlobalUtility::ADDRESS_EMPTY},
        {"10.0.0.1", GlobalUtility::IPV4_VALID, GlobalUtility::ADDRESS_INVALID},
        {"255.255.255.255", GlobalUtility::IPV4_VALID, GlobalUtility::ADDRESS_INVALID},
        {"256.1.1.1", GlobalUtility::ADDRESS_INVALID, GlobalUtility::ADDRESS_INVALID},
        {"10.0.0", GlobalUtility::ADDRESS_INVALID, GlobalUtility::ADDRESS_INVALID},
        {"10.0.0.1 ", GlobalUtility::ADDRESS_INVALID, GlobalUtility::ADDRESS_INVALID},
        {"::1", GlobalUtility::ADDRESS_INVALID, GlobalUtility::IPV6_VALID},
        {"fe80::1", GlobalUtility::ADDRESS_INVALID, GlobalUtility::IPV6_VALID},
        {"::ffff:10.0.0.1", GlobalUtility::ADDRESS_INVALID, GlobalUtility::IPV6_VALID},
        {"fe80:::1", GlobalUtility::ADDRESS_INVALID, GlobalUtility::ADDRESS_INVALID},
        {"host", GlobalUtility::ADDRESS_INVALID, GlobalUtility::ADDRESS_INVALID},
    };
    // Turns an expected result into the expected log: an error line for an empty or invalid
    // address, and no line at all for a valid one. It judges everything captured so far, so the
    // log has to be cleared before each validator call.
    const auto expectMessage = [](const char* function, int result) {
        const std::string prefix = std::string("GlobalUtility::") + function + " error - ";
        if (result == GlobalUtility::ADDRESS_EMPTY)
            EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, prefix + "Empty address."));
        else if (result == GlobalUtility::ADDRESS_INVALID)
            EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, prefix + "ip not in range."));
        else
            EXPECT_TRUE(LogCapture::lines().empty());
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture::clear();
        EXPECT_EQ(GlobalUtility::validateIPV4(c.text), c.v4);
        expectMessage("validateIPV4", c.v4);
        LogCapture::clear();
        EXPECT_EQ(GlobalUtility::validateIPV6(c.text), c.v6);
        expectMessage("validateIPV6", c.v6);
    }
}

TEST_F(Validators, IPToUIntReadsFourDecimalFields) {
    const std::vector<std::pair<std::string, uint32_t>> cases = {
        {"192.168.1.10", 0xC0A8010Au}, {"255.255.255.255", 0xFFFFFFFFu}, {"0.0.0.0", 0u},
        {"10.0.0", 0u},                {"abc", 0u},                      {"1.2.3.4x", 0x01020304u},
    };
    for (const auto& c : cases) EXPECT_EQ(IPToUInt(c.first), c.second) << c.first;
}

struct MaskCase {
    std::string mask;
    int result;
    std::string message;  // empty: nothing logged
};

// These texts are compared in full, and two of them are used again in the address range test,
// where the mask's own message comes first.
const std::string kFourOctets = "Failed to set subnet. Use four octets in dot notation.";
const std::string kOctetValues =
    "Failed to set subnet. Mask octets only use 0, 128, 192, 224, 240, 248, 252, 254 or 255 "
    "decimal values.";
const std::string kContiguous = "Failed to set subnet. Mask bits must be contiguous.";
const std::string kInvalidValue = "Failed to set subnet. Invalid value: ";

TEST_F(Validators, SubnetMasks) {
    const int ok = GlobalUtility::MASK_VALID;
    const int bad = GlobalUtility::MASK_INVALID;
    const std::vector<MaskCase> cases = {
        {"255.255.255.0", ok, ""},
        {"255.255.128.0", ok, ""},
        {"255.255.255.255", ok, ""},
        {"0.0.0.0", ok, ""},
        {"255.255.255.0.", ok, ""},
        {"255x.255.255.0", bad, kInvalidValue + "255x"},
        {"255.255.255.0x", bad, kInvalidValue + "0x"},
        {"255.255.2 55.0", bad, kInvalidValue + "2 55"},
        {" 255.255.255.0", bad, kInvalidValue + " 255"},
        {"+255.255.255.0", bad, kInvalidValue + "+255"},
        {"0x255.255.255.0", bad, kInvalidValue + "0x255"},
        {"255.0.255.0", bad, kContiguous},
        {"128.255.0.0", bad, kContiguous},
        {"255.255.254.1", bad, kOctetValues},
        {"255.255.255", bad, kFourOctets},
        {"255.255.255.0.0", bad, kFourOctets},
        {"", bad, kFourOctets},
        {"255.255.255.1", bad, kOctetValues},
        {"-255.255.255.0", bad, kInvalidValue + "-255"},
        {"99999999999999999999.0.0.0", bad, kOctetValues},
        {"abc.255.255.0", bad, kInvalidValue + "abc"},
        {"00.255.255.0", bad, kInvalidValue + "00"},
        {"0255.255.255.0", bad, kInvalidValue + "0255"},
        {"255.255.255.000255", bad, kInvalidValue + "000255"},
        {"255.0255.0.0", bad, kInvalidValue + "0255"},
        {"255.255.255.00", bad, kInvalidValue + "00"},
        {"255..255.0", bad, kInvalidValue},
        {".255.255.0", bad, kInvalidValue},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.mask);
        LogCapture::clear();
        EXPECT_EQ(GlobalUtility::validSubnetMask(c.mask), c.result);
        if (c.message.empty()) {
            EXPECT_TRUE(LogCapture::lines().empty());
        } else {
            // The size is asserted first because the next lines index element 0, which must not be
            // touched when nothing was logged.
            ASSERT_EQ(LogCapture::lines().size(), 1u);
            EXPECT_EQ(LogCapture::lines()[0].text, c.message);
            EXPECT_EQ(LogCapture::lines()[0].level, ZQ_LOG_ERROR);
        }
    }
}

// Holds the complete log expected from one call, in order, so an extra, missing or swapped line
// fails the row.
struct RangeCase {
    std::string address, mask, gateway;
    int result;
    std::vector<LogLine> lines;
};

TEST_F(Validators, AddressMaskAndGatewayFitTogether) {
    const int in = GlobalUtility::IN_RANGE;
    const int out = GlobalUtility::NOT_IN_RANGE;
    const LogLine valid = {ZQ_LOG_INFO, "Valid subnet range"};
    const auto error = [](const char* text) { return LogLine{ZQ_LOG_ERROR, text}; };
    const std::vector<RangeCase> cases = {
        {"192.168.1.10", "255.255.255.0", "192.168.1.1", in, {valid}},
        {"10.1.2.3", "255.0.0.0", "10.0.0.1", in, {valid}},
        {"192.168.1.0", "255.255.255.0", "192.168.1.1", out,
         {valid, error("IP cannot be network address")}},
        {"192.168.1.255", "255.255.255.0", "192.168.1.1", out,
         {valid, error("IP cannot be broadcast address")}},
        {"192.168.1.10", "255.255.255.0", "192.168.1.0", out,
         {valid, error("Gateway cannot be network address")}},
        {"192.168.1.10", "255.255.255.0", "192.168.1.255", out,
         {valid, error("Gateway cannot be broadcast address")}},
        {"192.168.1.10", "255.255.255.0", "192.168.2.1", out, {error("Invalid subnet range")}},
        {"192.168.1.10", "255.255.0.255", "192.168.1.1", out,
         {error(kContiguous.c_str()), error("Invalid subnet mask")}},
        {"192.168.1.10", "255.255.255.1", "192.168.1.1", out,
         {error(kOctetValues.c_str()), error("Invalid subnet mask")}},
        {"192.168.1.10", "255.0.255.0", "192.168.1.1", out,
         {error(kContiguous.c_str()), error("Invalid subnet mask")}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.address + " " + c.mask + " " + c.gateway);
        LogCapture::clear();
        EXPECT_EQ(GlobalUtility::IPInRange(c.address, c.mask, c.gateway), c.result);
        EXPECT_EQ(LogCapture::lines(), c.lines);
    }
}

// The loggers cut every line to this many characters.
constexpr size_t kLogLineMax = 255;

struct NameCase {
    std::string name;
    bool valid;
};

// Runs each name through validate and expects exactly one line: yes at info level for a valid
// name, no(name) at error level for a refused one. The refusal text is a function because the
// domain message contains the name. A failed ASSERT_EQ leaves only this helper, so the remaining
// cases of the table are skipped.
void expectNames(const std::vector<NameCase>& cases,
                 const std::function<bool(std::string)>& validate, const std::string& yes,
                 const std::function<std::string(const std::string&)>& no) {
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture::clear();
        EXPECT_EQ(validate(c.name), c.valid);
        ASSERT_EQ(LogCapture::lines().size(), 1u);
        if (c.valid)
            EXPECT_EQ(LogCapture::lines()[0], (LogLine{ZQ_LOG_INFO, yes}));
        else
            EXPECT_EQ(LogCapture::lines()[0],
                      (LogLine{ZQ_LOG_ERROR, no(c.name).substr(0, kLogLineMax)}));
    }
}

// The longest label the validators accept; one more letter makes the same name invalid in the host
// and domain tables.
const std::string k63(63, 'a');

// n characters of dotted 63-character labels, ending in a letter.
std::string longDomain(size_t n) {
    // A dot is added whenever the size is 63, 127, 191 and so on, so each label before it has 63
    // letters. For n = 253 that gives three full labels, three dots and a last label of 61.
    std::string name;
    while (name.size() < n) name += name.size() % 64 == 63 ? '.' : 'b';
    // Replaces the last character so that a dot landing there, as for n = 64, does not end the
    // name. This needs n to be at least 1, as back() on an empty string is undefined.
    name.back() = 'c';
    return name;
}

TEST_F(Validators, Hostnames) {
    // A host name is a single label here: letters, digits and inner hyphens, 1 to 63 characters,
    // and no dot.
    const std::vector<NameCase> cases = {
        {"device-01", true}, {"a", true},       {"1", true},         {"a-b", true},
        {k63, true},         {"device.local", false}, {"-dev", false}, {"dev-", false},
        {"", false},         {"dev_01", false}, {k63 + "a", false},  {"dev 01", false},
    };
    expectNames(cases, GlobalUtility::validateHostname,
                "GlobalUtility::validateHostname this is a valid hostname.",
                [](const std::string&) {
                    return "GlobalUtility::validateHostname this is NOT a valid hostname.";
                });
}

TEST_F(Validators, Domains) {
    ASSERT_EQ(longDomain(253).size(), 253u);
    // The limit of 253 characters does not count one closing dot: longDomain(253) plus "." has 254
    // characters and is accepted, while longDomain(254) without such a dot is refused. Two closing
    // dots, or a dot alone, leave an empty label and fail.
    const std::vector<NameCase> cases = {
        {"example.com", true},   {"example.com.", true},  {"a", true},
        {"a.b.", true},          {k63 + ".com", true},    {longDomain(253), true},
        {longDomain(253) + ".", true},
        {"a..b", false},         {".example.com", false}, {"exa-.com", false},
        {"-exa.com", false},     {".", false},            {"", false},
        {"a.b..", false},        {k63 + "a.com", false},  {longDomain(254), false},
        {"ex_ample.com", false},
    };
    // validateDomain takes a string it could change, so it gets the wrapper's own copy, and the
    // comparison afterwards shows that the text comes back as it went in.
    std::function<bool(std::string)> validate = [](std::string domain) {
        const std::string before = domain;
        const bool valid = GlobalUtility::validateDomain(domain);
        EXPECT_EQ(domain, before);
        return valid;
    };
    // The refused name is part of this message. With longDomain(254) the line grows past 255
    // characters, and expectNames cuts its expectation to match the logged one.
    expectNames(cases, validate, "GlobalUtility::validateDomain this is a valid domain.",
                [](const std::string& name) {
                    return "GlobalUtility::validateDomain this is NOT a valid domain: " + name;
                });
}

TEST_F(Validators, Servernames) {
    // Server names follow looser rules than domains in one way, as "a..b" passes, and stricter
    // ones in others: a single character and a closing dot are refused.
    const std::vector<NameCase> cases = {
        {"ntp.example", true}, {"a..b", true},    {"ab", true},       {"10.0.0.1", true},
        {longDomain(253), true},
        {"a", false},          {"-ab", false},    {"ab-", false},     {"a.b.", false},
        {"a_b", false},        {"", false},       {longDomain(254), false},
    };
    expectNames(cases, GlobalUtility::validateServername,
                "GlobalUtility::validateServername this is a valid ServerName.",
                [](const std::string&) {
                    return "GlobalUtility::validateServername this is NOT a valid ServerName.";
                });
}

TEST_F(Validators, IPServerNames) {
    const std::string prefix = "GlobalUtility::validateIPServerName ";
    const std::vector<std::tuple<std::string, bool, std::string>> cases = {
        {"", false, "empty input."},
        {"10.0.0.1", true, "this is a valid IPV4."},
        {"fe80::1", true, "this is a valid IPV6."},
        {"ntp.example", true, "this is a valid ServerName."},
        {"256.1.1.1", true, "this is a valid ServerName."},
        {"bad name", false, "this is NOT a valid IP or ServerName."},
        {"a", false, "this is NOT a valid IP or ServerName."},
    };
    for (const auto& [text, valid, message] : cases) {
        SCOPED_TRACE(text);
        LogCapture::clear();
        EXPECT_EQ(GlobalUtility::validateIPServerName(text), valid);
        // Exactly one line is expected, so the errors that validateIPV4 and validateIPV6 log when
        // called directly must not show up while the forms are tried in turn.
        ASSERT_EQ(LogCapture::lines().size(), 1u);
        EXPECT_EQ(LogCapture::lines()[0],
                  (LogLine{valid ? ZQ_LOG_INFO : ZQ_LOG_ERROR, prefix + message}));
    }
}

// Within the length limits the validators answer as these expressions (ECMAScript, whole
// text) do; every short text over the relevant characters is compared.
TEST_F(Validators, NamesAnswerAsTheirExpressionsDo) {
    const std::regex hostname(
        "^(([a-zA-Z0-9]|[a-zA-Z0-9][a-zA-Z0-9\\-]*[a-zA-Z0-9]))*([A-Za-z0-9]|[A-Za-z0-9][A-Za-"
        "z0-9\\-]*[A-Za-z0-9])$");
    const std::regex domain(
        "^((([a-zA-Z0-9]|[a-zA-Z0-9][a-zA-Z0-9\\-]*[a-zA-Z0-9]))(\\.)?)*((([a-zA-Z0-9]|[a-zA-"
        "Z0-9][a-zA-Z0-9\\-]*[a-zA-Z0-9]))(\\.)?)$");
    const std::regex servername("^[a-zA-Z0-9][a-zA-Z0-9\\-\\.]{0,}[a-zA-Z0-9]$");
    // One character of each kind that matters: lower case, upper case, digit, hyphen, dot, and an
    // underscore for everything refused.
    const std::string alphabet = "aZ0-._";
    std::vector<std::string> texts = {""};
    // Each round appends every character to the texts made in the round before, which lie from
    // first up to end: 1 text gives 6, those give 36, and so on up to 6 characters, 55987 texts in
    // all. It goes by index because push_back may move the vector's storage. Texts this short stay
    // below the length limits, which the expressions do not contain.
    for (size_t length = 1, first = 0; length <= 6; ++length) {
        const size_t end = texts.size();
        for (size_t i = first; i < end; ++i)
            for (char c : alphabet) texts.push_back(texts[i] + c);
        first = end;
    }
    for (const std::string& text : texts) {
        std::string copy = text;
        ASSERT_EQ(GlobalUtility::validateHostname(text), std::regex_match(text, hostname))
            << text;
        ASSERT_EQ(GlobalUtility::validateDomain(copy), std::regex_match(text, domain)) << text;
        ASSERT_EQ(GlobalUtility::validateServername(text), std::regex_match(text, servername))
            << text;
        // Every text leaves one line from each of the three validators, so without this the
        // captured log would grow to more than 160000 lines.
        LogCapture::clear();
    }
}

TEST_F(Validators, DecimalNumbersInARange) {
    struct Case {
        std::string text;
        unsigned long min, max;
        bool accepted;
    };
    // A number too big for the type must be refused and not clamped. If the 26-digit text were
    // read as the greatest value, it would be accepted in the row whose upper bound is that value.
    const unsigned long most = std::numeric_limits<unsigned long>::max();
    // Both bounds are included, and each number has one accepted spelling: "0" passes but "00" and
    // "0514" do not, nor do signs, blanks, hex or a trailing NUL.
    const std::vector<Case> cases = {
        {"1", 1, 65535, true},
        {"65535", 1, 65535, true},
        {"514", 1, 65535, true},
        {"0", 0, 128, true},
        {"128", 0, 128, true},
        {"0", 1, 65535, false},
        {"65536", 1, 65535, false},
        {"129", 0, 128, false},
        {"7", 0, 5, false},
        {"5", 0, 5, true},
        {"", 0, 65535, false},
        {"00", 0, 65535, false},
        {"0514", 1, 65535, false},
        {"+514", 1, 65535, false},
        {"-1", 0, 65535, false},
        {" 514", 1, 65535, false},
        {"514 ", 1, 65535, false},
        {"51a", 1, 65535, false},
        {"0x10", 0, 65535, false},
        {std::string("5\0", 2), 0, 65535, false},
        {"99999999999999999999999999", 0, most, false},
        {std::to_string(most), 0, most, true},
        {std::to_string(most - 1), 0, most - 1, true},
        {std::to_string(most), 0, most - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.min) + ".." + std::to_string(c.max));
        EXPECT_EQ(GlobalUtility::isDecimalInRange(c.text, c.min, c.max), c.accepted);
    }
    // Unlike the name and address validators, isDecimalInRange leaves no message, so a caller that
    // wants one has to log it.
    EXPECT_TRUE(LogCapture::lines().empty());
}

TEST(Split, PiecesBetweenTheSeparators) {
    struct Case {
        std::string text;
        char separator;
        std::vector<std::string> pieces;
    };
    // A separator ends a piece instead of opening a new one, as with std::getline: "a." gives one
    // piece, "a.." gives "a" and an empty one, and "" gives none. Empty pieces at the front and in
    // the middle are kept. Code that counts pieces must know that one closing separator goes
    // unseen.
    const std::vector<Case> cases = {
        {"255.255.0.0", '.', {"255", "255", "0", "0"}},
        {"fe80::1", ':', {"fe80", "", "1"}},
        {"a", '.', {"a"}},
        {"", '.', {}},
        {".", '.', {""}},
        {"a.", '.', {"a"}},
        {"a..", '.', {"a", ""}},
        {".a", '.', {"", "a"}},
        {"a..b", '.', {"a", "", "b"}},
        {"a:b", '.', {"a:b"}},
        {std::string("a\0b.c", 5), '.', {std::string("a\0b", 3), "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GlobalUtility::split(c.text, c.separator), c.pieces);
    }
}

TEST_F(Validators, LongNamesAreAnsweredAtOnce) {
    // Inputs on which a backtracking expression would run for ages.
    const std::string hyphens = "a" + std::string(5000, '-') + "-";
    // Both texts begin well and turn invalid only at the closing hyphen. An expression with nested
    // repeats could split the run of letters in a vast number of ways before giving up there.
    const std::string labels = std::string(5000, 'a') + "-";
    std::string copy = labels;
    EXPECT_FALSE(GlobalUtility::validateHostname(hyphens));
    EXPECT_FALSE(GlobalUtility::validateHostname(labels));
    EXPECT_FALSE(GlobalUtility::validateDomain(copy));
    EXPECT_FALSE(GlobalUtility::validateServername(labels));
}

// Every check sees the whole text: a NUL never hides what follows it from the check while
// the caller goes on using all of it.
TEST_F(Validators, EmbeddedNulIsRefusedByEveryCheck) {
    using G = GlobalUtility;
    // The NUL is built by count, because a plain "\0" literal would be read as an empty string and
    // add nothing.
    const auto nul = [](const std::string& before, const std::string& after) {
        return before + std::string(1, '\0') + after;
    };
    // This tail would end a quoted value and add statements of its own, so an address with it
    // attached must not pass on the strength of its valid beginning.
    const std::string injected =
        "\" port(1)); }; destination d_x { program(\"/bin/sh -c id\"); }; #";
    struct Case {
        std::string name;
        std::function<bool(const std::string&)> accepts;
        std::string good;
        std::string withNul;
    };
    const std::vector<Case> cases = {
        {"validateIPV4", [](const std::string& t) { return G::validateIPV4(t) == G::IPV4_VALID; },
         "10.1.2.3", nul("10.1.2.3", injected)},
        {"validateIPV6", [](const std::string& t) { return G::validateIPV6(t) == G::IPV6_VALID; },
         "fe80::1", nul("fe80::1", "x")},
        {"validSubnetMask",
         [](const std::string& t) { return G::validSubnetMask(t) == G::MASK_VALID; },
         "255.255.255.0", nul("255.255.255.0", "")},
        {"IPInRange address",
         [](const std::string& t) {
             return G::IPInRange(t, "255.255.255.0", "10.1.2.1") == G::IN_RANGE;
         },
         "10.1.2.3", nul("10.1.2.3", "x")},
        {"IPInRange gateway",
         [](const std::string& t) {
             return G::IPInRange("10.1.2.3", "255.255.255.0", t) == G::IN_RANGE;
         },
         "10.1.2.1", nul("10.1.2.1", "x")},
        {"validateHostname", [](const std::string& t) { return G::validateHostname(t); },
         "camera", nul("camera", "x")},
        {"validateDomain",
         [](const std::string& t) {
             std::string copy = t;
             return G::validateDomain(copy);
         },
         "example.com", nul("example.com", "x")},
        {"validateServername", [](const std::string& t) { return G::validateServername(t); },
         "ntp.example.com", nul("ntp.example.com", "x")},
        {"validateIPServerName v4", [](const std::string& t) { return G::validateIPServerName(t); },
         "10.1.2.3", nul("10.1.2.3", injected)},
        {"validateIPServerName v6", [](const std::string& t) { return G::validateIPServerName(t); },
         "fe80::1", nul("fe80::1", "x")},
        {"validateIPServerName name",
         [](const std::string& t) { return G::validateIPServerName(t); }, "ntp.example.com",
         nul("ntp.example.com", "x")},
        {"isDecimalInRange", [](const std::string& t) { return G::isDecimalInRange(t, 1, 65535); },
         "514", nul("514", "")},
        {"checkIfFileExists",
         [](const std::string& t) { return G::checkIfFileExists(t, "test") == G::FOUND; },
         "/etc/passwd", nul("/etc/passwd", "x")},  // a regular file: a device is refused
        {"checkIfPathExists",
         [](const std::string& t) { return G::checkIfPathExists(t, "test") == G::FOUND; }, "/",
         nul("/", "x")},
        {"checkPath", [](const std::string& t) { return G::checkPath(t); }, "/", nul("/", "x")},
        {"isWholeText", [](const std::string& t) { return G::isWholeText(t); }, "text",
         nul("", "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The good text has to pass first. It shows that the check works at all, so that the
        // refusal in the next line is owed to the NUL and what follows it.
        EXPECT_TRUE(c.accepts(c.good));
        EXPECT_FALSE(c.accepts(c.withNul));
    }
}

}  // namespace
