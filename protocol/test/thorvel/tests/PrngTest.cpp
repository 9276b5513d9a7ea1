#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OpenSslCommand.h"
#include "Thorvel.h"

namespace {

using thorveltest::Hex;
using thorveltest::OpenSslCipher;

const unsigned char* PrngBytes(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

std::string Xor(const std::string& a, const std::string& b) {
    std::string out = a;
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(a[i] ^ b[i]);
    return out;
}

// DT + 1, DT read as a big-endian number.
std::string Next(std::string dateTime) {
    for (size_t i = dateTime.size(); i > 0 && ++reinterpret_cast<unsigned char&>(dateTime[i - 1]) == 0; --i) continue;
    return dateTime;
}

// Three different DES keys; the seed and a date-time vector whose count-up carries.
const std::string kKey = "\x01\x23\x45\x67\x89\xab\xcd\xef\xfe\xdc\xba\x98\x76\x54\x32\x10\x89\xab\xcd\xef\x01\x23\x45\x67";
const std::string kSeed = std::string("\x80\x00\x00\x00\x00\x00\x00\x01", 8);
const std::string kDateTime = std::string("\x00\x00\x00\x00\xff\xff\xff\xfe", 8);

// The first `count` blocks R of the generator, each from the three triple-DES steps
// I = E(DT), R = E(I ^ V), V = E(R ^ I) done by openssl.
std::vector<std::string> OpensslBlocks(int count) {
    const auto encrypt = [](const std::string& block) { return OpenSslCipher("des-ede3", kKey, "", block); };
    std::vector<std::string> blocks;
    std::string seed = kSeed, dateTime = kDateTime;
    for (int i = 0; i < count; ++i) {
        const std::string intermediate = encrypt(dateTime);
        const std::string result = encrypt(Xor(intermediate, seed));
        seed = encrypt(Xor(result, intermediate));
        dateTime = Next(dateTime);
        blocks.push_back(result);
    }
    return blocks;
}

TEST(PRNG, KnownKeySeedAndDateTimeFollowX931) {
    const std::vector<std::string> blocks = OpensslBlocks(5);
    ASSERT_EQ(blocks[0].size(), 8u);
    Tarvinox::PRNG prng(PrngBytes(kKey), PrngBytes(kSeed), PrngBytes(kDateTime));

    std::vector<unsigned char> sixteen(16);
    EXPECT_TRUE(prng.GetRandomBytes(sixteen.data(), 16));
    EXPECT_EQ(Hex(std::string(sixteen.begin(), sixteen.end())), Hex(blocks[0] + blocks[1]));

    unsigned int word = 0;
    EXPECT_TRUE(prng.GetRandomWord(&word));
    const std::string& third = blocks[2];
    EXPECT_EQ(word, static_cast<unsigned int>(static_cast<unsigned char>(third[0])) << 24 |
                        static_cast<unsigned int>(static_cast<unsigned char>(third[1])) << 16 |
                        static_cast<unsigned int>(static_cast<unsigned char>(third[2])) << 8 |
                        static_cast<unsigned char>(third[3]));

    // A part of a block uses up the whole block.
    std::vector<unsigned char> five(5), eight(8);
    EXPECT_TRUE(prng.GetRandomBytes(five.data(), 5));
    EXPECT_TRUE(prng.GetRandomBytes(eight.data(), 8));
    EXPECT_EQ(Hex(std::string(five.begin(), five.end())), Hex(blocks[3].substr(0, 5)));
    EXPECT_EQ(Hex(std::string(eight.begin(), eight.end())), Hex(blocks[4]));
}

TEST(PRNG, DefaultGeneratorsDiffer) {
    Tarvinox::PRNG first, second;
    unsigned char a[16], b[16], c[16];
    EXPECT_TRUE(first.GetRandomBytes(a, 16));
    EXPECT_TRUE(first.GetRandomBytes(b, 16));
    EXPECT_TRUE(second.GetRandomBytes(c, 16));
    EXPECT_NE(Hex(std::string(a, a + 16)), Hex(std::string(b, b + 16)));
    EXPECT_NE(Hex(std::string(a, a + 16)), Hex(std::string(c, c + 16)));
}

TEST(PRNG, ZeroBytesAskedForWritesNothing) {
    Tarvinox::PRNG prng(PrngBytes(kKey), PrngBytes(kSeed), PrngBytes(kDateTime));
    EXPECT_TRUE(prng.GetRandomBytes(nullptr, 0));
    unsigned char block[8];
    EXPECT_TRUE(prng.GetRandomBytes(block, 8));
    EXPECT_EQ(Hex(std::string(block, block + 8)), Hex(OpensslBlocks(1)[0]));
}

}  // namespace
