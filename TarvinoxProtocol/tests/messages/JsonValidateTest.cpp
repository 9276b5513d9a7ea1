/*
 * Checks the incremental JSON validator and the JSON text helpers against tables of inputs.
 * Validate() feeds a text to one validator context in pieces and reduces the result to an outcome
 * and a count of consumed characters, so the same case can be run whole and cut at different
 * sizes. The context carries the state from piece to piece and takes nothing more once it is
 * complete. The JsonText tests need no such state: they count array elements in a finished text
 * and compare written strings with the output of the JSON library.
 */
#include <gtest/gtest.h>

#include <string>

#include "JsonText.h"
#include "JsonValidate.h"

namespace {

using Tarvinox::JsonValidate;

// Open means that the input ran out before the value was decided, which is neither valid nor
// malformed.
enum Outcome { Valid, Malformed, Open };

struct Result {
    Outcome outcome;
    size_t consumed;
};

// Runs one context over the text in pieces of chunk characters, 0 meaning all at once. It stops at
// the piece that completes the value, so consumed leaves out what follows.
Result Validate(const std::string& text, size_t chunk = 0) {
    JsonValidate::Context context(true);
    size_t consumed = 0;
    // An empty text gets a step of 1, which keeps chunk above zero.
    if (chunk == 0) chunk = text.size() ? text.size() : 1;
    for (size_t pos = 0; pos < text.size() && !context.complete; pos += chunk) {
        const size_t size = std::min(chunk, text.size() - pos);
        const size_t n = JsonValidate::validateValue(text.data() + pos, size, context);
        consumed += n;
        // The loop advances by whole pieces, so an open value that left characters behind would
        // lose them and spoil the count.
        if (!context.complete && n != size) ADD_FAILURE() << "open value left input unconsumed: " << text;
    }
    if (!context.complete) return {Open, consumed};
    return {context.valid ? Valid : Malformed, consumed};
}

// Each text followed by a blank, so that numbers end; `consumed` counts the value only.
TEST(JsonValidate, Values) {
    const struct {
        const char* text;
        Outcome outcome;
        size_t consumed;
    } cases[] = {
        {"1 ", Valid, 1},
        {"-0.5 ", Valid, 4},
        {"2e10 ", Valid, 4},
        {"1E+3 ", Valid, 4},
        {"3e-2 ", Valid, 4},
        {"0 ", Valid, 1},
        {"01 ", Valid, 1},  // the number 0; the 1 is left over
        {"- ", Malformed, 1},
        {"1. ", Malformed, 2},
        {"1e ", Malformed, 2},
        {".5 ", Malformed, 0},
        {"-a ", Malformed, 1},
        {"1e+ ", Malformed, 3},
        {"\"a\\u00e9\" ", Valid, 9},
        {"\"a\\x\" ", Malformed, 3},
        {"\"a\tb\" ", Malformed, 2},
        {"\"\\uD83D\\uDE00\" ", Valid, 14},
        {"\"\\u12G4\" ", Malformed, 5},
        {"\"caf\xc3\xa9\" ", Valid, 7},
        {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\" ", Valid, 18},
        {"true ", Valid, 4},
        {"truex", Valid, 4},
        {"tru ", Malformed, 3},
        {"false ", Valid, 5},
        {"null ", Valid, 4},
        {"nul", Open, 3},
        {"[] ", Valid, 2},
        {"{} ", Valid, 2},
        {"[1,] ", Malformed, 3},
        {"{\"a\":1,} ", Malformed, 7},
        {"[01] ", Malformed, 2},
        {"[ 1 , \"x\" , [ ] , { } ] ", Valid, 23},
        {"{ \"a\" : [ 1 , { \"b\" : null } ] } ", Valid, 32},
        {"{a:1} ", Malformed, 1},
        {"{\"a\" 1} ", Malformed, 5},
        {"[1 2] ", Malformed, 3},
        {"x ", Malformed, 0},
        {"  \n\t[1]", Valid, 7},
        {"[\"abc", Open, 5},
        {"{\"a\":", Open, 5},
        {"12", Open, 2},
        {"\"\x01\" ", Malformed, 1},
    };
    // A refused character is not counted: "tru " stops at 3 and ".5 " at 0. Leading blanks are
    // counted, as in the case of 7 with four blanks before "[1]". A literal is complete at its
    // last letter, so "truex" is valid with 4, while "12" stays open because another digit could
    // follow.
    for (const auto& c : cases) {
        const std::string text = c.text;
        const Result whole = Validate(text);
        EXPECT_EQ(whole.outcome, c.outcome) << "[" << text << "]";
        EXPECT_EQ(whole.consumed, c.consumed) << "[" << text << "]";
        // The same outcome however the text is cut.
        for (size_t chunk = 1; chunk < text.size(); ++chunk) {
            // Cuts fall inside escapes, literals and numbers, so the context has to remember its
            // place in each of them. The full length is left out of the loop because the whole run
            // covers it.
            const Result cut = Validate(text, chunk);
            EXPECT_EQ(cut.outcome, c.outcome) << "[" << text << "] chunk " << chunk;
            EXPECT_EQ(cut.consumed, c.consumed) << "[" << text << "] chunk " << chunk;
        }
    }
}

TEST(JsonValidate, NulInsideContainers) {
    // The length is given explicitly, since a string built from the bare literal would end at the
    // NUL. Here the NUL is inside a string; in the next case it stands where a value is expected.
    const std::string text("[\"a\0\"]", 6);
    EXPECT_EQ(Validate(text).outcome, Malformed);
    EXPECT_EQ(Validate(std::string("{\"a\":\0}", 7)).outcome, Malformed);
}

// The cut falls inside the inner array, so a child context must carry the nested state over to the
// second piece.
TEST(JsonValidate, KeepsTheValueTextWithoutLeadingBlanks) {
    JsonValidate::Context context(true);
    const std::string first = "  {\"a\": [1,";
    const std::string second = " 2]}  rest";
    EXPECT_EQ(JsonValidate::validateValue(first.data(), first.size(), context), first.size());
    EXPECT_FALSE(context.complete);
    ASSERT_NE(context.child, nullptr);
    // Only " 2]}" is taken. The two calls consume 11 + 4 = 15 characters, which is the 2 skipped
    // blanks plus the 13 of the value.
    EXPECT_EQ(JsonValidate::validateValue(second.data(), second.size(), context), 4u);
    EXPECT_TRUE(context.complete);
    EXPECT_TRUE(context.valid);
    EXPECT_EQ(context.text, "{\"a\": [1, 2]}");
    EXPECT_EQ(context.skipped, 2u);
    EXPECT_EQ(context.length, 13u);
    EXPECT_EQ(context.child, nullptr);
    // A completed context refuses further input, so the next value needs a new one.
    EXPECT_EQ(JsonValidate::validateValue(second.data(), second.size(), context), 0u);  // already complete
}

// Exactly kMaxDepth levels pass and one more fails, for arrays and objects alike.
TEST(JsonValidate, NestingDepthLimit) {
    const unsigned int limit = JsonValidate::kMaxDepth;
    const std::string atLimit = std::string(limit, '[') + std::string(limit, ']') + " ";
    EXPECT_EQ(Validate(atLimit).outcome, Valid);
    const std::string beyond = std::string(limit + 1, '[') + std::string(limit + 1, ']') + " ";
    EXPECT_EQ(Validate(beyond).outcome, Malformed);
    std::string objects;
    // The <= makes limit + 1 objects, one level too many.
    for (unsigned int i = 0; i <= limit; ++i) objects += "{\"a\":";
    objects += "1" + std::string(limit + 1, '}') + " ";
    EXPECT_EQ(Validate(objects).outcome, Malformed);
    // Deep input in many pieces never grows the stack beyond the limit.
    const std::string huge(100000, '[');
    // Malformed rather than Open shows that the value is refused at the limit, without waiting for
    // the missing closing brackets.
    EXPECT_EQ(Validate(huge, 7).outcome, Malformed);
}

TEST(JsonText, ArrayElementsAreCountedFromTheText) {
    const struct {
        const char* text;
        std::size_t elements;
        bool nested;
    } cases[] = {
        {"[]", 0, false},
        {"[ \n ]", 0, false},
        {"[1]", 1, false},
        {"[1, \"a,b\", -2.5e3, true, null]", 5, false},
        {"[\"]\", \"\\\"],[\"]", 2, false},  // brackets, commas and escaped quotes inside strings
        {"[{\"path\":\"/a\",\"value\":{\"x\":1,\"y\":[1,2]}},{}]", 2, true},
        {"[[],[[]]]", 2, true},
        {"[{}]", 1, true},
        {"[1,2] [3,4,5]", 2, false},  // counting stops where the array ends
        {"[1,2", 2, false},           // an open array: what was there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        // Starts as the opposite of the expected value, so a call that leaves nested unwritten
        // fails the case.
        bool nested = !c.nested;
        // Only commas of the outer array separate elements: the case with "path" has several inner
        // commas and still counts 2.
        EXPECT_EQ(Tarvinox::JsonText::ArrayElements(text.data(), text.data() + text.size(), nested), c.elements);
        EXPECT_EQ(nested, c.nested);
    }
}

// A string written member by member reads exactly as the JSON library writes the same
// bytes as a value: escapes, control characters, every UTF-8 length, ill-formed text, NUL.
TEST(JsonText, StringsAreWrittenAsTheLibraryWritesThem) {
    // The case with a NUL passes its size, sizeof less the terminator, because the plain literal
    // would be cut short at the NUL.
    const std::string cases[] = {
        "",
        "plain /path",
        "say \"hi\" \\ back",
        "\b\f\n\r\t",
        std::string("\x01\x1f\x7f \0 after NUL", sizeof "\x01\x1f\x7f \0 after NUL" - 1),
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
        "a\xc3(b",
        "\xed\xa0\x80 surrogate, \xf4\x90\x80\x80 beyond, \xc0\xaf overlong, \xe2\x82 cut",
        "\xff\xfe",
        std::string(300, 'v') + "\"",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        // The prefix must survive: AppendString adds to the text it is given and does not replace
        // it.
        std::string written = "prefix ";
        Tarvinox::JsonText::AppendString(text, written);
        EXPECT_EQ(written, "prefix " + Tarvinox::JsonText::Compact(Json::Value(text)));
    }
}

}  // namespace
