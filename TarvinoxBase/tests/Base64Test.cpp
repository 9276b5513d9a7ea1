/*
 * Checks Base64Encode and Base64Decode against known vectors, by round trips, and on malformed,
 * short and null input. Tests mostly go through two helpers that size the buffers, make the call
 * and return a string, so a case reads as text in, text out. Both functions take a length that
 * holds the input size before the call and the output size after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base64.h"
#include "TarvinoxStatus.h"

namespace {

// Output buffers are sized exactly as callers size them, so the sanitizers catch any
// write beyond.
std::string Encode(const std::string& bytes, unsigned int lineLength) {
    // Every started group of three bytes becomes four characters, so 57 bytes give 19 groups and
    // 76 characters.
    const size_t groups = (bytes.size() + 2) / 3;
    // The line length is rounded up to a multiple of four, as 77 to 80, and one more line is
    // counted for a last, partial one. Zero means no breaks and must not reach the division.
    const size_t lines = lineLength ? groups * 4 / ((lineLength + 3) / 4 * 4) + 1 : 0;
    std::vector<unsigned char> out(groups * 4 + lines * 2 + 1);
    unsigned int length = static_cast<unsigned int>(bytes.size());
    EXPECT_EQ(Base64Encode(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()), &length, lineLength),
              kTarvinoxSuccess);
    return std::string(reinterpret_cast<const char*>(out.data()), length);
}

// Decoded bytes, or "<refused>".
std::string Decode(const std::string& text) {
    // The extra three bytes keep the buffer non-empty for texts under four characters, so a
    // non-null pointer is passed.
    std::vector<unsigned char> out(3 * (text.size() / 4) + 3);
    unsigned int length = static_cast<unsigned int>(text.size());
    if (Base64Decode(out.data(), reinterpret_cast<const unsigned char*>(text.data()), &length) != kTarvinoxSuccess)
        return "<refused>";
    return std::string(reinterpret_cast<const char*>(out.data()), length);
}

// Makes a repeatable pattern of `count` bytes: 3, 10, 17 and so on, wrapping at 256. As 7 is odd,
// no value recurs within 256 bytes.
std::string AllBytes(size_t count) {
    std::string bytes;
    for (size_t i = 0; i < count; ++i) bytes += static_cast<char>(i * 7 + 3);
    return bytes;
}

TEST(Base64, Rfc4648Vectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(Encode(plain, 0), encoded) << plain;
        EXPECT_EQ(Decode(encoded), plain) << encoded;
    }
}

TEST(Base64, EveryByteValueRoundTrips) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    // Dropping 0, 1 or 2 bytes leaves 256, 255 or 254, which end in "==", no padding and "=" in
    // turn.
    for (size_t cut = 0; cut < 3; ++cut) {
        const std::string input = bytes.substr(cut);
        for (unsigned int lineLength : {0u, 4u, 76u, 77u}) {
            EXPECT_EQ(Decode(Encode(input, lineLength)), input) << cut << " " << lineLength;
        }
    }
}

// Each line ends in a carriage return and line feed, the last one included, even when it is
// exactly full.
TEST(Base64, LineBreaks) {
    const std::string line57 = Encode(AllBytes(57), 76);
    ASSERT_EQ(line57.size(), 78u);
    EXPECT_EQ(line57.substr(76), "\r\n");
    EXPECT_EQ(line57.find('\r'), 76u);

    // 60 bytes encode to 80 characters: 76, a break, the remaining 4 and a second break, 84 in
    // all. The last break therefore starts at 82.
    const std::string line60 = Encode(AllBytes(60), 76);
    ASSERT_EQ(line60.size(), 84u);
    EXPECT_EQ(line60.substr(76, 2), "\r\n");
    EXPECT_EQ(line60.substr(82), "\r\n");

    EXPECT_EQ(Encode("abcdef", 4), "YWJj\r\nZGVm\r\n");
    EXPECT_EQ(Encode("abcdef", 5), "YWJjZGVm\r\n") << "a line is the smallest multiple of four not below the length";
    EXPECT_EQ(Encode("", 76), "");

    EXPECT_EQ(Decode(line57), AllBytes(57));
    EXPECT_EQ(Decode(line60), AllBytes(60));
}

TEST(Base64, MalformedInputIsRefused) {
    const char* refused[] = {
        "Zm9v!A==",   // character outside the alphabet
        "Zm9v\nZm9v", // a line feed without its carriage return
        "Zm9v\rZm9v",
        "=Zm9",       // "=" in the first place of a group
        "Z===",       // "=" in the second place
        "Zm=v",       // "=" before a character of the alphabet
        "Zg==Zm9v",   // a group after a padded one
        "Zm8=Zg==",
        "Zg==\r\nZm9v",
        "Zm 9v",
        "Zm9v-_==",   // URL-safe alphabet is not this one
    };
    for (const char* text : refused) EXPECT_EQ(Decode(text), "<refused>") << text;
}

TEST(Base64, ShortAndLeftOverInput) {
    EXPECT_EQ(Decode("Zg="), "") << "fewer than four characters decode nothing";
    EXPECT_EQ(Decode("Zm9vYg"), "foo") << "characters left at the end are ignored";
    EXPECT_EQ(Decode("\r\nZm9v"), "foo");
    EXPECT_EQ(Decode("Zg==\r\n"), "f");
    EXPECT_EQ(Decode("Zm9v\r\nYmFy\r\n"), "foobar");
}

TEST(Base64, NullArgumentsAreRefused) {
    unsigned char out[8];
    const unsigned char in[4] = {'Z', 'm', '9', 'v'};
    unsigned int length = 4;
    EXPECT_EQ(Base64Decode(out, in, nullptr), kTarvinoxFailure);
    EXPECT_EQ(Base64Decode(nullptr, in, &length), kTarvinoxFailure);
    EXPECT_EQ(Base64Encode(out, nullptr, &length, 0), kTarvinoxFailure);
    // With a length of zero the encoder accepts null buffers, while the null input above, with a
    // length of 4, is refused.
    length = 0;
    EXPECT_EQ(Base64Encode(nullptr, nullptr, &length, 0), kTarvinoxSuccess);
    EXPECT_EQ(length, 0u);
}

}  // namespace
