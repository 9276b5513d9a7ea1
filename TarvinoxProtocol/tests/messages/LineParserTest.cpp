/*
 * Tests the parsers that split a plain text line into words, without any JSON. Split() hands a
 * parser an empty word list and returns what it filled in, with maxWords limiting how many words
 * are split off before the rest is kept as one. The tests cover the basic rule, then the backspace
 * handling of the command line parser and the repeated last word of the error and batch parsers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BatchParser.h"
#include "CommandLineParser.h"
#include "ErrorParser.h"
#include "MachineParser.h"

namespace {

using Words = std::vector<std::string>;

// The default of -1 sets no limit.
Words Split(Tarvinox::IParser& parser, const std::string& line, int maxWords = -1) {
    Words words;
    parser.ParseLine(line, words, maxWords);
    return words;
}

TEST(MachineParser, PlainRule) {
    Tarvinox::MachineParser parser;
    const struct {
        const char* line;
        int maxWords;
        Words words;
    } cases[] = {
        {"get  /a/b   gain", -1, {"get", "/a/b", "gain"}},
        {"", -1, {""}},
        {"get ", -1, {"get", ""}},
        {" \t get x", -1, {"get", "x"}},
        {"a\tb c\t", -1, {"a\tb", "c"}},
        {"say \"two words\" end", -1, {"say", "two words", "end"}},
        {"a\\ b \\\"q", -1, {"a b", "\"q"}},
        {"x \"open quote rest", -1, {"x", "open quote rest"}},
        {"set /a b c", 1, {"set", "/a b c"}},
        {"set  /a", 1, {"set", " /a"}},
        {"  whole text  ", 0, {"  whole text"}},
        {"a b c", 2, {"a", "b", "c"}},
        {"a \"b c\" d", 2, {"a", "b c", "d"}},
        {"trail\\", -1, {"trail"}},
    };
    // With a limit of 1, "set  /a" gives "set" and " /a": one blank ends the word and the second
    // stays with the rest. With 0 nothing is split, and only trailing blanks go.
    for (const auto& c : cases) EXPECT_EQ(Split(parser, c.line, c.maxWords), c.words) << "[" << c.line << "]";
    EXPECT_EQ(parser.SpecialChar(), '/');
    EXPECT_EQ(parser.Separator(), ' ');
    EXPECT_FALSE(parser.WantsPreprocessing());
    EXPECT_EQ(parser.PreprocessingHook("a\bb"), "a\bb");
}

TEST(MachineParser, AppendsToWordsAndTrimsThemAll) {
    Tarvinox::MachineParser parser;
    Words words{"kept  "};
    parser.ParseLine("x y", words, -1);
    EXPECT_EQ(words, (Words{"kept", "x", "y"}));
    // Existing words count towards the limit.
    words = {"one"};
    // The word already there uses up one of the two, so only x is split off and "y z" remains
    // whole.
    parser.ParseLine("x y z", words, 2);
    EXPECT_EQ(words, (Words{"one", "x", "y z"}));
}

TEST(CommandLineParser, AppliesBackspaces) {
    EXPECT_EQ(Tarvinox::CommandLineParser::ProcessBackspace("ab\bc"), "ac");
    // A backspace with nothing before it is simply dropped.
    EXPECT_EQ(Tarvinox::CommandLineParser::ProcessBackspace("\ba"), "a");
    EXPECT_EQ(Tarvinox::CommandLineParser::ProcessBackspace("a\b\b\bb"), "b");
    Tarvinox::CommandLineParser parser;
    EXPECT_TRUE(parser.WantsPreprocessing());
    EXPECT_EQ(Split(parser, "gte\b\bet /x\by"), (Words{"get", "/y"}));
}

TEST(ErrorParser, FirstRestAndLast) {
    Tarvinox::ErrorParser parser;
    // The last word is given again after the rest. With two words the rest is already the last
    // word, so it is not repeated.
    EXPECT_EQ(Split(parser, "a b c d"), (Words{"a", "b c d", "d"}));
    EXPECT_EQ(Split(parser, "a b"), (Words{"a", "b"}));
    EXPECT_EQ(Split(parser, "a"), (Words{"a"}));
    EXPECT_EQ(Split(parser, "a b", 0), (Words{"a b"}));
    EXPECT_EQ(parser.SpecialChar(), 0);
    Tarvinox::BatchParser batch;
    EXPECT_EQ(Split(batch, "Batch x y z", 3), (Words{"Batch", "x y z", "z"}));
}

}  // namespace
