// UTF-8 well-formedness and the repair of ill-formed text, and the JSON text writer that
// relies on it.
#include <gtest/gtest.h>

#include <json/value.h>

#include <string>

#include "JsonText.h"
#include "Utf8Text.h"

namespace {

using Tarvinox::JsonText;
using Tarvinox::Utf8Text;

// U+FFFD, the replacement character, as its three UTF-8 bytes. Being a std::string, it can be
// joined to literals with + in the tables below.
const std::string kFffd = "\xEF\xBF\xBD";

bool Utf8TextValid(const std::string& text) { return Utf8Text::IsValid(text.data(), text.size()); }

// A lead byte and the good continuations after it become one mark, and the byte that breaks the
// sequence starts afresh. So E2 82 x gives one mark and x, while E0 80 AF gives three: 80 may not
// follow E0, and neither 80 nor AF can start a character.
TEST(Utf8Text, IllFormedPartsAreReplacedAndTheBreakingByteIsReadAgain) {
    const struct {
        const char* name;
        std::string text;
        std::string repaired;
    } cases[] = {
        {"ascii", "plain text", "plain text"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"lead byte followed by ASCII", "a\xC3(b", "a" + kFffd + "(b"},
        {"three-byte lead, one good continuation, then ASCII", "\xE2\x82x", kFffd + "x"},
        {"truncated at the end", "ab\xE2\x82", "ab" + kFffd},
        {"lone lead at the end", "z\xF0", "z" + kFffd},
        {"lone continuation bytes", "\x80\xBF", kFffd + kFffd},
        {"overlong two bytes", "\xC0\xAF", kFffd + kFffd},
        {"overlong three bytes", "\xE0\x80\xAF", kFffd + kFffd + kFffd},
        {"overlong four bytes", "\xF0\x80\x80\x80", kFffd + kFffd + kFffd + kFffd},
        {"surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
        {"no lead at all", "\xF8\x88\x80\x80\x80", kFffd + kFffd + kFffd + kFffd + kFffd},
        {"lead byte followed by a new lead", "\xC3\xC3\xA9", kFffd + "\xC3\xA9"},
        {"largest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8Text::Repaired(c.text), c.repaired);
        // Text counts as valid exactly when repair leaves it unchanged.
        EXPECT_EQ(Utf8TextValid(c.text), c.text == c.repaired);
        // Repaired text must itself be valid, so a second repair would change nothing.
        EXPECT_TRUE(Utf8TextValid(Utf8Text::Repaired(c.text)));
    }
}

// Long texts: each part ill formed, none, or every other one, and the whole text
// replaced (the repaired text three times as long), including an empty one.
TEST(Utf8Text, LongTextsAreRepairedWhole) {
    std::string alternating;
    std::string alternatingRepaired;
    for (int i = 0; i < 5000; ++i) {
        // Parts 0, 3, 6 and so on are broken, 1667 of the 5000, so good and bad stretches keep
        // taking turns.
        alternating += i % 3 == 0 ? "\xC3(" : "\xC3\xA9x";
        alternatingRepaired += i % 3 == 0 ? kFffd + "(" : "\xC3\xA9x";
    }
    // FF can never occur in UTF-8, so each byte gets its own mark and 4096 bytes grow to 12288.
    std::string everyByte(4096, '\xFF');
    std::string everyByteRepaired;
    for (std::size_t i = 0; i < everyByte.size(); ++i) everyByteRepaired += kFffd;
    const std::string plain(70000, 'v');
    EXPECT_EQ(Utf8Text::Repaired(alternating), alternatingRepaired);
    EXPECT_EQ(Utf8Text::Repaired(everyByte), everyByteRepaired);
    EXPECT_EQ(Utf8Text::Repaired(plain), plain);
    EXPECT_EQ(Utf8Text::Repaired(std::string()), std::string());
    // The fault sits in the last two bytes, after a long valid run that must be kept.
    EXPECT_EQ(Utf8Text::Repaired(plain + "\xE2\x82"), plain + kFffd);
}

TEST(Utf8Text, WrittenJsonKeepsTheByteAfterABrokenSequence) {
    Json::Value object(Json::objectValue);
    object["value"] = "a\xC3(b";
    object["k\xE2\x82"] = Json::Value(Json::arrayValue);
    // The key is stored with its broken bytes, so the same bytes find the same member; the repair
    // shows up when the object is written.
    object["k\xE2\x82"].append("\xC3\xA9");
    EXPECT_EQ(JsonText::Compact(object), R"({"k\ufffd":["\u00e9"],"value":"a\ufffd(b"})");
    // Well-formed text is written as before.
    EXPECT_EQ(JsonText::Compact(Json::Value("s\xC3\xA9lect")), R"("s\u00e9lect")");
}

}  // namespace
