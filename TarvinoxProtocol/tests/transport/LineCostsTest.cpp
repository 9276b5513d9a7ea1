// What lines of each leading word took lately: kept only for words whose lines take long,
// at most LineCosts::kWords of them, whatever words peers send.
#include <gtest/gtest.h>

#include <string>

#include "LineCosts.h"

namespace {

using Tarvinox::LineCosts;

std::string WordOf(const std::string& line) {
    return LineCosts::Word(reinterpret_cast<const unsigned char*>(line.data()), line.size());
}

// A word is lowercased and cut to 16 characters, so subscribeparameterchanges becomes
// subscribeparamet. Bracketed tags in front are skipped and leave a single [ before the word,
// which keeps tagged lines apart from plain ones; with a tag of 100 characters only the [ remains.
TEST(LineCosts, TheWordIsWhatLeadsTheLine) {
    const struct {
        std::string line;
        const char* word;
    } cases[] = {
        {"ls {\"path\":\"/big\"}\n", "ls"},
        {"\r\n\n  LS{\"path\":\"/\"}\n", "ls"},
        {"getdevicestate {}\n", "getdevicestate"},
        {"subscribeparameterchanges {}\n", "subscribeparamet"},
        {"", ""},
        {"\n\n\n", ""},
        {"[t1][s1]ls {\"path\":\"/big\"}\n", "[ls"},
        {" [t2&t3][]LS{}\n", "[ls"},
        {"[t1]get {}\n", "[get"},
        {"[" + std::string(100, 'p') + "][]ls {}\n", "["},
        {"[t1][" + std::string(100, 's') + "]ls {}\n", "["},
    };
    for (const auto& c : cases) EXPECT_EQ(WordOf(c.line), c.word) << c.line;
    EXPECT_EQ(WordOf(std::string(100, '\n') + "ls {}\n"), "") << "blanks are looked through 64 bytes at most";
}

TEST(LineCosts, BlanksMakeNoWork) {
    // Blanks count nothing, even inside a quoted value: the last case is ls (2), the braces (2),
    // "path" with its quotes (6), the colon (1) and "/a b" without its space (5), 16 in all.
    const struct {
        std::string bytes;
        std::size_t work;
    } cases[] = {
        {"", 0},
        {std::string(1000, '\n'), 0},
        {" \t\r\n \n", 0},
        {"ls {}\n", 4},
        {"\n\nls  {\"path\" : \"/a b\"}\r\n", 16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LineCosts::WorkBytes(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()), c.work)
            << c.bytes;
    }
}

TEST(LineCosts, OnlyWordsWhoseLinesTakeLongAreKept) {
    LineCosts costs;
    costs.Learn("get", 0.0001);
    EXPECT_EQ(costs.Expected("get"), 0.0);
    costs.Learn("ls", 0.1);
    EXPECT_DOUBLE_EQ(costs.Expected("ls"), 0.1);
    // The first cost was taken whole; a later one is averaged with what is held: (0.1 + 0.2) / 2 =
    // 0.15.
    costs.Learn("ls", 0.2);
    EXPECT_DOUBLE_EQ(costs.Expected("ls"), 0.15);
    // Lines of the word that became cheap drop it after a few.
    for (int i = 0; i < 10; ++i) costs.Learn("ls", 0.0);
    // Halving 0.15 ten times would still leave about 0.00015, so an exact 0.0 shows that the word
    // was dropped.
    EXPECT_EQ(costs.Expected("ls"), 0.0);

    // However many words come, the costliest are kept.
    costs.Learn("rls", 0.5);
    for (int i = 0; i < 1000; ++i) costs.Learn("w" + std::to_string(i), 0.002);
    EXPECT_DOUBLE_EQ(costs.Expected("rls"), 0.5);
    costs.Learn("heavy", 0.01);
    EXPECT_DOUBLE_EQ(costs.Expected("heavy"), 0.01) << "a costlier word takes the place of a cheaper one";
    std::size_t kept = 0;
    for (int i = 0; i < 1000; ++i) kept += costs.Expected("w" + std::to_string(i)) > 0 ? 1 : 0;
    // rls and heavy hold two of the places, and words of 0.002 fill the rest.
    EXPECT_EQ(kept, LineCosts::kWords - 2);
}

}  // namespace
