#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// GCC 12 reports a false maybe-uninitialized inside <regex> under the sanitizers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop

#include "GlobalUtility.h"
#include "UtilityTestSupport.h"

namespace {

using karvotest::logged;
using karvotest::logLines;

class Validators : public ::testing::Test {
protected:
    static void SetUpTestSuite() { karvotest::captureUtilityLog(); }
    void SetUp() override { logLines().clear(); }
};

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
    const auto expectMessage = [](const char* function, int result) {
        const std::string prefix = std::string("GlobalUtility::") + function + " error - ";
        if (result == GlobalUtility::ADDRESS_EMPTY)
            EXPECT_TRUE(logged(prefix + "Empty address.", ZQ_LOG_ERROR));
        else if (result == GlobalUtility::ADDRESS_INVALID)
            EXPECT_TRUE(logged(prefix + "ip not in range.", ZQ_LOG_ERROR));
        else
            EXPECT_TRUE(logLines().empty());
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.text);
        logLines().clear();
        EXPECT_EQ(GlobalUtility::validateIPV4(c.text), c.v4);
        expectMessage("validateIPV4", c.v4);
        logLines().clear();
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
        {"255x.255.255.0", ok, ""},
        {" 255.255.255.0", ok, ""},
        {"+255.255.255.0", ok, ""},
        {"255.0.255.0", bad, kContiguous},
        {"128.255.0.0", bad, kContiguous},
        {"255.255.254.1", bad, kOctetValues},
        {"255.255.255", bad, kFourOctets},
        {"255.255.255.0.0", bad, kFourOctets},
        {"", bad, kFourOctets},
        {"255.255.255.1", bad, kOctetValues},
        {"-255.255.255.0", bad, kOctetValues},
        {"99999999999999999999.0.0.0", bad, kOctetValues},
        {"abc.255.255.0", bad, kInvalidValue + "abc"},
        {"00.255.255.0", bad, kInvalidValue + "00"},
        {"255..255.0", bad, kInvalidValue},
        {".255.255.0", bad, kInvalidValue},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.mask);
        logLines().clear();
        EXPECT_EQ(GlobalUtility::validSubnetMask(c.mask), c.result);
        if (c.message.empty()) {
            EXPECT_TRUE(logLines().empty());
        } else {
            ASSERT_EQ(logLines().size(), 1u);
            EXPECT_EQ(logLines()[0].first, c.message);
            EXPECT_EQ(logLines()[0].second, ZQ_LOG_ERROR);
        }
    }
}

struct RangeCase {
    std::string address, mask, gateway;
    int result;
    std::vector<karvotest::LogLine> lines;
};

TEST_F(Validators, AddressMaskAndGatewayFitTogether) {
    const int in = GlobalUtility::IN_RANGE;
    const int out = GlobalUtility::NOT_IN_RANGE;
    const karvotest::LogLine valid = {"Valid subnet range", ZQ_LOG_INFO};
    const auto error = [](const char* text) { return karvotest::LogLine(text, ZQ_LOG_ERROR); };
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
        logLines().clear();
        EXPECT_EQ(GlobalUtility::IPInRange(c.address, c.mask, c.gateway), c.result);
        EXPECT_EQ(logLines(), c.lines);
    }
}

// The loggers cut every line to this many characters.
constexpr size_t kLogLineMax = 255;

struct NameCase {
    std::string name;
    bool valid;
};

void expectNames(const std::vector<NameCase>& cases,
                 const std::function<bool(std::string)>& validate, const std::string& yes,
                 const std::function<std::string(const std::string&)>& no) {
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        logLines().clear();
        EXPECT_EQ(validate(c.name), c.valid);
        ASSERT_EQ(logLines().size(), 1u);
        if (c.valid)
            EXPECT_EQ(logLines()[0], karvotest::LogLine(yes, ZQ_LOG_INFO));
        else
            EXPECT_EQ(logLines()[0],
                      karvotest::LogLine(no(c.name).substr(0, kLogLineMax), ZQ_LOG_ERROR));
    }
}

const std::string k63(63, 'a');

// n characters of dotted 63-character labels, ending in a letter.
std::string longDomain(size_t n) {
    std::string name;
    while (name.size() < n) name += name.size() % 64 == 63 ? '.' : 'b';
    name.back() = 'c';
    return name;
}

TEST_F(Validators, Hostnames) {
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
    const std::vector<NameCase> cases = {
        {"example.com", true},   {"example.com.", true},  {"a", true},
        {"a.b.", true},          {k63 + ".com", true},    {longDomain(253), true},
        {longDomain(253) + ".", true},
        {"a..b", false},         {".example.com", false}, {"exa-.com", false},
        {"-exa.com", false},     {".", false},            {"", false},
        {"a.b..", false},        {k63 + "a.com", false},  {longDomain(254), false},
        {"ex_ample.com", false},
    };
    std::function<bool(std::string)> validate = [](std::string domain) {
        const std::string before = domain;
        const bool valid = GlobalUtility::validateDomain(domain);
        EXPECT_EQ(domain, before);
        return valid;
    };
    expectNames(cases, validate, "GlobalUtility::validateDomain this is a valid domain.",
                [](const std::string& name) {
                    return "GlobalUtility::validateDomain this is NOT a valid domain: " + name;
                });
}

TEST_F(Validators, Servernames) {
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
        logLines().clear();
        EXPECT_EQ(GlobalUtility::validateIPServerName(text), valid);
        ASSERT_EQ(logLines().size(), 1u);
        EXPECT_EQ(logLines()[0],
                  karvotest::LogLine(prefix + message, valid ? ZQ_LOG_INFO : ZQ_LOG_ERROR));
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
    const std::string alphabet = "aZ0-._";
    std::vector<std::string> texts = {""};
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
        logLines().clear();
    }
}

TEST_F(Validators, LongNamesAreAnsweredAtOnce) {
    // Inputs on which a backtracking expression would run for ages.
    const std::string hyphens = "a" + std::string(5000, '-') + "-";
    const std::string labels = std::string(5000, 'a') + "-";
    std::string copy = labels;
    EXPECT_FALSE(GlobalUtility::validateHostname(hyphens));
    EXPECT_FALSE(GlobalUtility::validateHostname(labels));
    EXPECT_FALSE(GlobalUtility::validateDomain(copy));
    EXPECT_FALSE(GlobalUtility::validateServername(labels));
}

}  // namespace
