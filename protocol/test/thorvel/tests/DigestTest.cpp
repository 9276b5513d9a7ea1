/*
 * Compares six digest classes with the openssl command and checks the life cycle of a digest
 * object. The typed tests run for each class, and Algorithm<T> gives the name openssl knows it by.
 * An object takes Update calls when new or after Init, End closes the message, and HashBuf does a
 * whole message in one call; DigestOf then reads the result. The DigestChain tests call the base
 * class versions of End and Init on derived objects, to fix which algorithm is in force
 * afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OpenSslCommand.h"
#include "Thorvel.h"

namespace {

using thorveltest::Hex;
using thorveltest::OpenSslDigest;
using thorveltest::Pattern;

// Declared without a body, so a class added to the type list without a name here fails to compile.
template <class T>
struct Algorithm;
template <>
struct Algorithm<Tarvinox::MD5> {
    static constexpr const char* kName = "md5";
};
template <>
struct Algorithm<Tarvinox::SHA1> {
    static constexpr const char* kName = "sha1";
};
template <>
struct Algorithm<Tarvinox::SHA256> {
    static constexpr const char* kName = "sha256";
};
template <>
struct Algorithm<Tarvinox::SHA224> {
    static constexpr const char* kName = "sha224";
};
template <>
struct Algorithm<Tarvinox::SHA512> {
    static constexpr const char* kName = "sha512";
};
template <>
struct Algorithm<Tarvinox::SHA384> {
    static constexpr const char* kName = "sha384";
};

const unsigned char* DigestBytes(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// The digest the object holds, read through a buffer of exactly Size() bytes so that the
// sanitizer catches a longer copy.
std::string DigestOf(const Tarvinox::Digest& digest) {
    std::vector<unsigned char> out(digest.Size());
    digest.GetDigest(out.data());
    return std::string(out.begin(), out.end());
}

// Messages around the block and padding boundaries of both block sizes (64 and 128 bytes),
// the published two-block examples and binary bytes.
const std::vector<std::string>& Messages() {
    // Padding adds one byte and a length of 8 bytes for 64-byte blocks or 16 bytes for 128-byte
    // ones. So 55 + 9 = 64 still fits one block and 56 needs a second; 111 + 17 = 128 fits and 112
    // does not.
    static const std::vector<std::string> messages = {
        "",
        "a",
        "abc",
        "message digest",
        "abcdefghijklmnopqrstuvwxyz",
        "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
        "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
        Pattern(55),
        Pattern(56),
        Pattern(63),
        Pattern(64),
        Pattern(111),
        Pattern(112),
        Pattern(128),
        Pattern(1000),
    };
    return messages;
}

template <class T>
class DigestTest : public testing::Test {};

using Algorithms = testing::Types<Tarvinox::MD5, Tarvinox::SHA1, Tarvinox::SHA256, Tarvinox::SHA224,
                                  Tarvinox::SHA512, Tarvinox::SHA384>;
TYPED_TEST_SUITE(DigestTest, Algorithms);

TYPED_TEST(DigestTest, HashBufOfEachMessageMatchesOpenssl) {
    TypeParam digest;  // one object for every message
    for (const std::string& message : Messages()) {
        const std::string expected = OpenSslDigest(Algorithm<TypeParam>::kName, message);
        // HashBuf has to start a new message by itself: no Init comes between the rounds, and
        // state left from the previous message would change the result.
        EXPECT_TRUE(digest.HashBuf(DigestBytes(message), static_cast<unsigned int>(message.size())));
        EXPECT_EQ(Hex(DigestOf(digest)), Hex(expected)) << message.size() << "-byte message";
        EXPECT_EQ(digest.Size(), expected.size());
    }
}

TYPED_TEST(DigestTest, MillionBytesInHundredByteUpdatesMatchOpenssl) {
    const std::string block(100, 'a');
    const std::string expected = OpenSslDigest(Algorithm<TypeParam>::kName, std::string(1000000, 'a'));
    TypeParam digest;
    const std::string abc = "abc";
    digest.HashBuf(DigestBytes(abc), 3);  // the object has served a whole message before
    EXPECT_TRUE(digest.Init());
    // 100 is no multiple of 64 or 128, so updates end inside a block and the rest must be carried
    // over: the first one fills a 64-byte block and leaves 36 bytes.
    for (int i = 0; i < 10000; ++i) EXPECT_TRUE(digest.Update(DigestBytes(block), 100)) << i;
    EXPECT_TRUE(digest.End());
    EXPECT_EQ(Hex(DigestOf(digest)), Hex(expected));
}

TYPED_TEST(DigestTest, MessageFedInPiecesEqualsWholeMessage) {
    const std::string message = Pattern(300);
    TypeParam whole;
    whole.HashBuf(DigestBytes(message), static_cast<unsigned int>(message.size()));
    // Sizes below, at and above a block: 129 splits the 300 bytes into 129, 129 and 42, and 7
    // leaves a last piece of 6.
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{64}, size_t{129}, size_t{300}}) {
        TypeParam digest;  // a new object is ready for Update at once
        for (size_t at = 0; at < message.size(); at += piece) {
            const size_t length = std::min(piece, message.size() - at);
            EXPECT_TRUE(digest.Update(DigestBytes(message) + at, static_cast<unsigned int>(length)));
        }
        EXPECT_TRUE(digest.End());
        EXPECT_EQ(Hex(DigestOf(digest)), Hex(DigestOf(whole))) << "pieces of " << piece;
    }
}

TYPED_TEST(DigestTest, UpdateOrEndWithoutInitFailsAndLeavesNoDigest) {
    const std::string message = "abc";
    TypeParam digest;
    ASSERT_TRUE(digest.HashBuf(DigestBytes(message), 3));
    // HashBuf has closed the message, so both calls must be refused. The digest then reads as
    // zeros, so a caller who ignores the false results does not get the old digest of "abc".
    EXPECT_FALSE(digest.Update(DigestBytes(message), 3));
    EXPECT_FALSE(digest.End());
    EXPECT_EQ(DigestOf(digest), std::string(digest.Size(), '\0'));

    EXPECT_TRUE(digest.HashBuf(DigestBytes(message), 3));
    EXPECT_EQ(Hex(DigestOf(digest)), Hex(OpenSslDigest(Algorithm<TypeParam>::kName, message)));
}

// Each chain's first class finishes the objects of its derived classes with their own
// algorithm: a SHA-224 object through SHA1::End, a SHA-384 object through SHA512::End.
TEST(DigestChain, DerivedObjectsFinishThroughTheChainsEnd) {
    const std::string message = "abc";
    Tarvinox::SHA224 sha224;
    sha224.Update(DigestBytes(message), 3);
    // The qualified name turns off virtual dispatch, so SHA1::End itself runs and must still
    // finish as SHA-224, with 224 / 8 = 28 bytes.
    EXPECT_TRUE(sha224.SHA1::End());
    EXPECT_EQ(sha224.Size(), 28u);
    EXPECT_EQ(Hex(DigestOf(sha224)), Hex(OpenSslDigest("sha224", message)));

    Tarvinox::SHA384 sha384;
    sha384.Update(DigestBytes(message), 3);
    EXPECT_TRUE(sha384.SHA512::End());
    EXPECT_EQ(sha384.Size(), 48u);
    EXPECT_EQ(Hex(DigestOf(sha384)), Hex(OpenSslDigest("sha384", message)));
}

// The Init of a class in the chain switches the object to that class's algorithm.
TEST(DigestChain, BaseInitSwitchesTheAlgorithm) {
    const std::string message = "abc";
    Tarvinox::SHA256 digest;
    digest.SHA1::Init();
    digest.Update(DigestBytes(message), 3);
    digest.End();
    EXPECT_EQ(Hex(DigestOf(digest)), Hex(OpenSslDigest("sha1", message)));
    // HashBuf keeps the algorithm that SHA1::Init chose; the object's own Init brings SHA-256
    // back. DigestOf sizes its buffer by Size(), which must therefore follow the switch to 20
    // bytes and back to 32.
    digest.HashBuf(DigestBytes(message), 3);
    EXPECT_EQ(Hex(DigestOf(digest)), Hex(OpenSslDigest("sha1", message)));
    digest.Init();
    digest.Update(DigestBytes(message), 3);
    digest.End();
    EXPECT_EQ(Hex(DigestOf(digest)), Hex(OpenSslDigest("sha256", message)));
}

}  // namespace
