/*
 * Pins down how console input is cut into commands, paths, values and quoted texts, which preset
 * names are accepted, and how the help and version texts are laid out. Most tests run a table of
 * inputs through one ConsoleText function and attach the input to each check, so a failing row can
 * be told from the others.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ConsoleText.h"

namespace {

using ConsoleText::QuotedPair;

TEST(ConsoleText, SplitsTheWordAtTheFirstBlankOnly) {
    struct Case {
        const char* line;
        const char* word;
        const char* rest;
    };
    // A tab is trimmed at the ends of a line like a blank, but it does not end the word: "get\t/a"
    // stays whole, while "get  /a/b  " gives "get" and "/a/b".
    const Case cases[] = {
        {"", "", ""},
        {"   \t ", "", ""},
        {"  version  ", "version", ""},
        {"get  /a/b  ", "get", "/a/b"},
        {"get\t/a", "get\t/a", ""},
        {"set /x y=1 z", "set", "/x y=1 z"},
    };
    for (const Case& c : cases) {
        // Both outputs start with text in them, so the rows expecting "" also prove that old
        // contents are overwritten.
        std::string word = "old";
        std::string rest = "old";
        ConsoleText::SplitCommandLine(c.line, word, rest);
        EXPECT_EQ(word, c.word) << c.line;
        EXPECT_EQ(rest, c.rest) << c.line;
    }
}

TEST(ConsoleText, ReadsThePathAndValueOfSet) {
    struct Case {
        const char* rest;
        bool hasPath;
        const char* path;
        const char* value;
    };
    // An unquoted path ends at a blank or at "=", and an unquoted value at the next blank, so "5
    // tail" gives "5". Quotes keep inner blanks and "=", though blanks at the end of a quoted path
    // are still trimmed. A path without a value is accepted with the value left empty.
    const Case cases[] = {
        {"/x/y=5", true, "/x/y", "5"},
        {"/x/y 5", true, "/x/y", "5"},
        {"\t/x/y \t= 5 tail", true, "/x/y", "5"},
        {"\"/x y\" \"v w\"", true, "/x y", "v w"},
        {"\"/x y \t\"=v", true, "/x y", "v"},
        {"/x/y=\"a=b c\"", true, "/x/y", "a=b c"},
        {"/x/y", true, "/x/y", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string path;
        std::string value;
        EXPECT_EQ(ConsoleText::SetArguments(c.rest, path, value), c.hasPath) << c.rest;
        EXPECT_EQ(path, c.path) << c.rest;
        EXPECT_EQ(value, c.value) << c.rest;
    }
}

TEST(ConsoleText, GetPathLosesEnclosingQuotes) {
    EXPECT_EQ(ConsoleText::GetPath("/a/b"), "/a/b");
    EXPECT_EQ(ConsoleText::GetPath("\"a b\""), "a b");
    EXPECT_EQ(ConsoleText::GetPath("\" a b \""), "a b");
    // A single quote encloses nothing, so it stays part of the path.
    EXPECT_EQ(ConsoleText::GetPath("\"a"), "\"a");
    EXPECT_EQ(ConsoleText::GetPath(""), "");
}

TEST(ConsoleText, SplitsStoreAndRecallArgumentsAtSingleBlanks) {
    struct Case {
        const char* rest;
        const char* kind;
        const char* target;
        const char* path;
    };
    const Case cases[] = {
        {"presets ALL p1", "presets", "ALL", "p1"},
        {"presets 10.0.0.1 dir/p 2 ", "presets", "10.0.0.1", "dir/p 2"},
        {"presets 10.0.0.1  p", "presets", "10.0.0.1", "p"},
        {"presets  10.0.0.1 p", "presets", "", "10.0.0.1 p"},
        {"presets 10.0.0.1", "presets", "10.0.0.1", ""},
        {"presets", "presets", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        const ConsoleText::PresetArguments words = ConsoleText::SplitPresetArguments(c.rest);
        EXPECT_EQ(words.kind, c.kind) << c.rest;
        EXPECT_EQ(words.target, c.target) << c.rest;
        EXPECT_EQ(words.path, c.path) << c.rest;
    }
}

TEST(ConsoleText, TakesPutfileTextsFromTheirQuotes) {
    struct Case {
        const char* rest;
        QuotedPair result;
        const char* path;
        const char* address;
    };
    // The result follows the number of quotes: none or one is too few, two or three give only the
    // path, four or more give both. Text outside the quotes is ignored, and an empty pair still
    // counts as a text.
    const Case cases[] = {
        {"a.bin 127.0.0.2", QuotedPair::kTooFew, "", ""},
        {"\"a.bin 127.0.0.2", QuotedPair::kTooFew, "", ""},
        {"\"a.bin\" 127.0.0.2", QuotedPair::kPathOnly, "a.bin", ""},
        {"\"a.bin\" \"127.0.0.2", QuotedPair::kPathOnly, "a.bin", ""},
        {"\"a b.bin\" \"127.0.0.2\"", QuotedPair::kBoth, "a b.bin", "127.0.0.2"},
        {"x\"a\"y\"b\"z\"c\"", QuotedPair::kBoth, "a", "b"},
        {"\"\" \"\"", QuotedPair::kBoth, "", ""},
    };
    for (const Case& c : cases) {
        std::string path;
        std::string address;
        EXPECT_EQ(ConsoleText::PutFileArguments(c.rest, path, address), c.result) << c.rest;
        EXPECT_EQ(path, c.path) << c.rest;
        EXPECT_EQ(address, c.address) << c.rest;
    }
}

TEST(ConsoleText, SplitsWordsAtBlanksAndTabsKeepingQuotedParts) {
    EXPECT_EQ(ConsoleText::SplitWords("service http\thttp://h:80/", 3),
              (std::vector<std::string>{"service", "http", "http://h:80/"}));
    // The limit of 3 drops further words instead of joining them to the last one, so "extra" is
    // lost.
    EXPECT_EQ(ConsoleText::SplitWords("service \"a b\" u extra", 3),
              (std::vector<std::string>{"service", "a b", "u"}));
    EXPECT_EQ(ConsoleText::SplitWords("  service  ", 3), (std::vector<std::string>{"service"}));
    EXPECT_TRUE(ConsoleText::SplitWords("", 2).empty());
}

TEST(ConsoleText, AcceptsOnlyRelativePlainPresetNames) {
    // Only a part that is exactly ".." is refused, so "..." and a leading "./" pass.
    for (const char* name : {"p1", "a/b", "a.b-c_D9", "dir/sub/p", "...", "./p"}) {
        EXPECT_TRUE(ConsoleText::IsValidPresetName(name)) << name;
    }
    // Besides absolute names and ".." parts, empty parts as in "a//b" and "a/" are refused, as are
    // blanks, control characters, backslash, semicolon and bytes outside ASCII.
    for (const char* name : {"", "/abs", "a/../b", "..", "../x", "a/..", "a//b", "a/", "a b", "a\\b", "a;b", "a\tb",
                             "p\n", "\xc3\xa9"}) {
        EXPECT_FALSE(ConsoleText::IsValidPresetName(name)) << name;
    }
}

TEST(ConsoleText, HelpHasFiftySixEntriesInA39CharacterField) {
    std::istringstream help(ConsoleText::HelpText());
    std::string line;
    ASSERT_TRUE(std::getline(help, line));
    EXPECT_EQ(line, "Commands:");
    std::vector<std::string> entries;
    while (std::getline(help, line)) entries.push_back(line);
    // This has to stop the test on a mismatch, because the fixed indexes below would otherwise
    // read past the end.
    ASSERT_EQ(entries.size(), 56u);
    EXPECT_EQ(ConsoleText::HelpEntryCount(), 56u);
    for (const std::string& entry : entries) {
        // 40 is the 39-character field plus at least one character of description.
        EXPECT_GE(entry.size(), 40u) << entry;
    }
    // "get <path>" has 10 characters, so 29 blanks fill the field to 39; a command added earlier
    // in the list shifts this index.
    EXPECT_EQ(entries[23], std::string("get <path>") + std::string(29, ' ') + "view the parameter value");
    EXPECT_EQ(entries.front().substr(0, 39), "add service <name> <url>" + std::string(15, ' '));
    EXPECT_EQ(entries[40], "putfile path <deviceIP>" + std::string(16, ' ') + "send file found in path to device ");
    EXPECT_EQ(entries.back(), "version" + std::string(32, ' ') + "view the program version");
}

TEST(ConsoleText, VersionBlockHasFourLines) {
    std::istringstream block(ConsoleText::VersionBlock());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(block, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Version: 1.3.0 (Build 99)");
    EXPECT_EQ(lines[1].substr(0, 9), "Date:    ");
    // For the date and host lines only fixed parts are compared, leaving the values themselves
    // free to differ.
    EXPECT_NE(lines[1].find(", "), std::string::npos);
    EXPECT_EQ(lines[2].substr(0, 9), "Host:    ");
    EXPECT_EQ(lines[3], "Git:      (revision: )");
}

}  // namespace
