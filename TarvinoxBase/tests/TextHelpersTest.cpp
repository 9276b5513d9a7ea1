#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextHelpers.h"

namespace {

using Tokeniser = char* (*)(char*, const char*, const char*, char**);

// Every token of `line`, taking each call's cursor for the next.
std::vector<std::string> Tokens(Tokeniser tokenise, std::string line, const char* skip, const char* stop) {
    std::vector<std::string> tokens;
    char* next = nullptr;
    for (char* token = tokenise(line.data(), skip, stop, &next); token != nullptr;
         token = tokenise(nullptr, skip, stop, &next))
        tokens.emplace_back(token);
    return tokens;
}

using Tokens_t = std::vector<std::string>;

TEST(TextHelpers, QuoteAwareTokeniser) {
    struct Case {
        const char* line;
        const char* skip;
        const char* stop;
        Tokens_t quoted;
        Tokens_t plain;
    };
    const Case cases[] = {
        {"name = \"two words\"", " ", " ", {"name", "=", "\"two words\""}, {"name", "=", "\"two", "words\""}},
        {"  key=\"a b\" tail ", " ", " =", {"key", "\"a b\"", "tail"}, {"key", "\"a", "b\"", "tail"}},
        {"\"starts quoted\" x", " ", " ", {"\"starts quoted\"", "x"}, {"\"starts", "quoted\"", "x"}},
        {" \"a b\"", " \"", " ", {"\"a b\""}, {"a", "b\""}},
        {"\"unclosed quote", " ", " ", {"\"unclosed quote"}, {"\"unclosed", "quote"}},
        {"a,,b", "", ",", {"a", "", "b"}, {"a", "", "b"}},
        {"   ", " ", " ", {}, {}},
        {"", " ", " ", {}, {}},
        {"rest of line", " ", nullptr, {"rest of line"}, {"rest of line"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tokens(strtokq, c.line, c.skip, c.stop), c.quoted) << c.line;
        EXPECT_EQ(Tokens(strtokx, c.line, c.skip, c.stop), c.plain) << c.line;
    }
}

TEST(TextHelpers, TokeniserCursorAndNullArguments) {
    for (Tokeniser tokenise : {strtokq, strtokx}) {
        char line[] = "one two";
        char* next = line + 3;
        EXPECT_EQ(tokenise(line, " ", " ", &next), line);
        EXPECT_STREQ(line, "one");
        EXPECT_EQ(next, line + 4);
        EXPECT_STREQ(tokenise(nullptr, " ", " ", &next), "two");
        EXPECT_EQ(next, nullptr) << "the end of the text leaves no cursor";
        EXPECT_EQ(tokenise(nullptr, " ", " ", &next), nullptr);

        char text[] = "as is";
        EXPECT_EQ(tokenise(text, nullptr, nullptr, nullptr), text) << "no sets: the text itself";
        EXPECT_EQ(tokenise(nullptr, " ", " ", nullptr), nullptr);
        char word[] = " word rest";
        EXPECT_STREQ(tokenise(word, " ", " ", nullptr), "word") << "works without a cursor";
    }
}

TEST(TextHelpers, Trimmers) {
    char left[] = " \t  x y ";
    EXPECT_EQ(strltrim(left), left);
    EXPECT_STREQ(left, "x y ");
    char untouched[] = "x";
    EXPECT_STREQ(strltrim(untouched), "x");
    char right[] = "x \t  ";
    EXPECT_EQ(strrtrim(right), right);
    EXPECT_STREQ(right, "x \t") << "tabs stay";
    char blanks[] = "   ";
    EXPECT_STREQ(strrtrim(blanks), "");
    char empty[] = "";
    EXPECT_STREQ(strrtrim(empty), "");
    EXPECT_STREQ(strltrim(empty), "");
    EXPECT_EQ(strltrim(nullptr), nullptr);
    EXPECT_EQ(strrtrim(nullptr), nullptr);
}

}  // namespace
