/*
 * Checks that six-byte addresses survive the trip to text and back. Formatting is compared with
 * fixed strings, parsing runs over tables of accepted and refused text, and the last test feeds
 * formatted text straight to the parser. The tests share one constant sample address and keep
 * their own output buffers, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "MacAddress.h"

namespace {

// The leading zero byte shows that fields are padded to two digits, and the hex letters make the
// upper-case switch visible.
const uint8_t kMac[kMacLength] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};

TEST(MacAddress, FormatGivesEachForm) {
    EXPECT_EQ(FormatMac(kMac, ':', true, false), "{00:1a:2b:3c:4d:5e}");   // disco, locate, identify
    EXPECT_EQ(FormatMac(kMac, '-', true, false), "{00-1a-2b-3c-4d-5e}");   // setip
    EXPECT_EQ(FormatMac(kMac, '-', false, false), "00-1a-2b-3c-4d-5e");
    EXPECT_EQ(FormatMac(kMac, '-', false, true), "00-1A-2B-3C-4D-5E");
    const uint8_t ones[kMacLength] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    EXPECT_EQ(FormatMac(ones, ':', false, true), "FF:FF:FF:FF:FF:FF");
}

TEST(MacAddress, ParseAcceptsEveryWrittenFormAndShortFields) {
    struct Case {
        const char* text;
        // True refuses text without braces; false takes it either way, as the third and fourth
        // rows show.
        bool requireBraces;
        uint8_t expected[kMacLength];
    };
    // A one-digit field is a whole byte, so the a in 0:1:2:a:B:f gives 0x0a.
    const Case cases[] = {
        {"{00:1a:2b:3c:4d:5e}", true, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}},
        {"{00-1a-2b-3c-4d-5e}", true, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}},
        {"{00:1a:2b:3c:4d:5e}", false, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}},
        {"00-1A-2B-3C-4D-5E", false, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}},
        {"0:1:2:a:B:f", false, {0x00, 0x01, 0x02, 0x0a, 0x0b, 0x0f}},
        {"{0-1-2-3-4-ff}", true, {0x00, 0x01, 0x02, 0x03, 0x04, 0xff}},
    };
    for (const Case& c : cases) {
        uint8_t out[kMacLength] = {};
        EXPECT_TRUE(ParseMac(c.text, out, c.requireBraces)) << c.text;
        EXPECT_EQ(std::memcmp(out, c.expected, kMacLength), 0) << c.text;
    }
}

TEST(MacAddress, ParseRefusesAnythingElseAndLeavesTheOutputAlone) {
    struct Case {
        const char* text;
        bool requireBraces;
    };
    const Case cases[] = {
        {"00:1a:2b:3c:4d:5e", true},     // braces required
        {"", false},
        {"{}", false},
        {"{", false},
        {"00:1a:2b:3c:4d", false},       // five fields
        {"00:1a:2b:3c:4d:5e:6f", false}, // seven fields
        {"000:1a:2b:3c:4d:5e", false},   // three digits
        {"00:1a-2b:3c:4d:5e", false},    // mixed separators
        {"00.1a.2b.3c.4d.5e", false},
        {"00::1a:2b:3c:4d", false},      // empty field
        {"{00:1a:2b:3c:4d:5e", false},   // unclosed brace
        {"00:1a:2b:3c:4d:5e}", false},
        {"{00:1a:2b:3c:4d:5e}x", false},
        {" 00:1a:2b:3c:4d:5e", false},
        {"00:1a:2b:3c:4d:5e ", false},
        {"g0:1a:2b:3c:4d:5e", false},
        {"00:1a:2b:3c:4d:", false},
        {"0x:1a:2b:3c:4d:5e", false},
        {"-0:1a:2b:3c:4d:5e", false},
    };
    for (const Case& c : cases) {
        uint8_t out[kMacLength];
        // No field in the table equals this filler, so a parser that stored the five good fields
        // of 00:1a:2b:3c:4d before refusing it would fail the loop below.
        std::memset(out, 0xaa, sizeof out);
        EXPECT_FALSE(ParseMac(c.text, out, c.requireBraces)) << c.text;
        for (uint8_t b : out) EXPECT_EQ(b, 0xaa) << c.text;
    }
}

TEST(MacAddress, ParseReadsWhatFormatWrites) {
    for (char separator : {':', '-'})
        for (bool braces : {false, true})
            for (bool upper : {false, true}) {
                uint8_t out[kMacLength] = {};
                // The braces flag goes to both calls, so braced text is parsed with braces
                // demanded; ASSERT ends the test at the first combination that does not parse.
                ASSERT_TRUE(ParseMac(FormatMac(kMac, separator, braces, upper), out, braces));
                EXPECT_EQ(std::memcmp(out, kMac, kMacLength), 0);
            }
}

}  // namespace
