/*
 * Pins down the exact text of a hex dump and the pointer handling of the copy helpers. Dumps are
 * written to a string stream and compared as text. The copy helpers move a caller's cursor through
 * a fixed buffer, while the held-array helpers replace or clear a pointer the caller owns, so the
 * steps inside those two tests build on each other and must keep their order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "MemoryHelpers.h"

namespace {

std::string Dump(const std::vector<unsigned char>& bytes) {
    std::ostringstream out;
    memdump(out, bytes.data(), static_cast<unsigned int>(bytes.size()));
    return out.str();
}

TEST(MemoryHelpers, DumpLayout) {
    std::vector<unsigned char> bytes;
    for (unsigned char c = 0x20; c < 0x31; ++c) bytes.push_back(c);  // 17 bytes
    // 0x7f prints as a blank and 0x7e as itself, which marks the upper end of the characters shown
    // as text.
    bytes[1] = 0x7f;
    bytes[2] = 0x7e;
    const std::string expected =
        "\n"
        "0000  20 7F 7E 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F |  ~#$%&'()*+,-./|\n"
        "0010  30                                              |0               |\n"
        "\n";
    EXPECT_EQ(Dump(bytes), expected);
    // The leading newline is dropped because the loop stops at the first empty line. A row is 72
    // wide: 4 offset digits, 2 spaces, 16 times 3 for the bytes, and 16 characters between two
    // bars.
    std::istringstream lines(expected.substr(1));
    for (std::string line; std::getline(lines, line) && !line.empty();) EXPECT_EQ(line.size(), 72u);
}

TEST(MemoryHelpers, DumpOfNothingAndOfExactlyOneLine) {
    EXPECT_EQ(Dump({}), "\n\n");
    std::ostringstream out;
    memdump(out, nullptr, 5);
    EXPECT_EQ(out.str(), "\n\n");
    const std::string one = Dump(std::vector<unsigned char>(16, 'A'));
    EXPECT_EQ(one, "\n0000  41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 |AAAAAAAAAAAAAAAA|\n\n");
}

TEST(MemoryHelpers, DumpOffsetKeepsItsLowSixteenBits) {
    const std::string dump = Dump(std::vector<unsigned char>(0x10010, 0));
    EXPECT_NE(dump.find("\nFFF0  "), std::string::npos);
    // Starting at index 2 skips the first row's own 0000, so the match has to be the row for the
    // last 16 of the 0x10010 bytes.
    EXPECT_NE(dump.find("\n0000  ", 2), std::string::npos) << "offset 0x10000 is written as 0000";
}

TEST(MemoryHelpers, CatCopiesAndAdvancesTheCursor) {
    unsigned char buffer[16] = {};
    unsigned char* cursor = buffer;
    const unsigned char bytes[3] = {1, 2, 3};
    EXPECT_EQ(memcatlen(&cursor, bytes, 3), buffer);
    EXPECT_EQ(cursor, buffer + 3);
    unsigned int length = 99;
    EXPECT_EQ(memcatstr(&cursor, "abc", &length), buffer + 3);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(cursor, buffer + 6);
    EXPECT_EQ(std::memcmp(buffer, "\1\2\3abc\0", 7), 0) << "no terminator is written";

    // From here on nothing is copied: the unmoved cursor comes back, and even a null length
    // pointer stops the string copy.
    EXPECT_EQ(memcatlen(&cursor, bytes, 0), buffer + 6);
    EXPECT_EQ(memcatlen(&cursor, nullptr, 3), buffer + 6);
    EXPECT_EQ(memcatstr(&cursor, nullptr, &length), buffer + 6);
    EXPECT_EQ(memcatstr(&cursor, "x", nullptr), buffer + 6);
    EXPECT_EQ(cursor, buffer + 6);
    EXPECT_EQ(memcatlen(nullptr, bytes, 3), nullptr);
    EXPECT_EQ(memcatstr(nullptr, "x", &length), nullptr);
    unsigned char* empty = nullptr;
    EXPECT_EQ(memcatlen(&empty, bytes, 3), nullptr);
}

TEST(MemoryHelpers, HeldArrays) {
    unsigned char* held = nullptr;
    const unsigned char bytes[3] = {'x', 'y', 'z'};
    unsigned char* first = memsetptr(&held, bytes, 3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(held, first);
    // Reading the array as a string relies on a zero byte after the three copied; the loop below
    // likewise checks five bytes for a size of four.
    EXPECT_STREQ(reinterpret_cast<char*>(held), "xyz");

    EXPECT_EQ(memsetptr(&held, held, 3), first) << "the held array itself changes nothing";

    unsigned char* inner = memsetptr(&held, held + 1, 2);
    EXPECT_STREQ(reinterpret_cast<char*>(inner), "yz") << "bytes inside the old array are copied first";

    unsigned char* zeros = memsetptr(&held, nullptr, 4);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(zeros[i], 0);

    EXPECT_EQ(memsetptr(&held, bytes, 0), nullptr);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(memsetptr(nullptr, bytes, 3), nullptr);

    // Filled again so that memfreeptr first meets a real array, then an already cleared pointer.
    memsetptr(&held, bytes, 3);
    EXPECT_EQ(memfreeptr(&held), nullptr);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(memfreeptr(&held), nullptr);
    EXPECT_EQ(memfreeptr(nullptr), nullptr);
}

}  // namespace
