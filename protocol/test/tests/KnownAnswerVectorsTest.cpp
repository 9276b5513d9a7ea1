// Every stored known answer of the digest, cipher and X9.31 tests recomputed with the
// openssl command, so that a mistyped vector fails here rather than printing "FAIL".
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "CipherVectors.h"
#include "DigestVectors.h"
#include "OpenSslCommand.h"
#include "X931Vectors.h"

namespace {

using thorveltest::Hex;
using thorveltest::OpenSslCipher;
using thorveltest::OpenSslDigest;

/// `text` as a test name: letters and digits kept, everything else '_'.
std::string TestName(const std::string& text) {
    std::string name;
    // The cast is needed because isalnum is undefined for negative char values. "aes-128-ecb"
    // becomes "aes_128_ecb", as GoogleTest does not accept a hyphen in a parameter name.
    for (const char c : text) name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    return name;
}

// Takes the length explicitly, since keys, digests and cipher texts may contain zero bytes, at
// which a plain C string would end.
std::string Bytes(const unsigned char* data, size_t length) {
    return std::string(reinterpret_cast<const char*>(data), length);
}

// size is the digest's length in bytes and messages the number of stored vectors, so that a vector
// lost from the table fails the test instead of going unchecked.
struct DigestCase {
    DigestAlgorithm algorithm;
    const char* openssl;
    size_t size;
    size_t messages;
};

// GoogleTest finds this overload by the argument's type and uses it to show the parameter; without
// it a failure would list the struct's raw bytes. The other case types have one for the same
// reason.
void PrintTo(const DigestCase& test, std::ostream* out) {
    *out << test.openssl;
}

class DigestVectorsTest : public testing::TestWithParam<DigestCase> {};

TEST_P(DigestVectorsTest, EachStoredDigestIsThatOfItsMessage) {
    const DigestCase& test = GetParam();
    const std::vector<DigestVector> vectors = DigestVectors(test.algorithm);
    ASSERT_EQ(vectors.size(), test.messages);
    for (size_t k = 0; k < vectors.size(); ++k) {
        std::string message;
        // A vector stores one piece and how often it is fed. The long message is 100 bytes taken
        // 10,000 times, and openssl gets the joined 1,000,000 bytes.
        for (unsigned int i = 0; i < vectors[k].repeats; ++i) message += Bytes(vectors[k].message, vectors[k].length);
        EXPECT_EQ(Hex(Bytes(vectors[k].digest, test.size)), Hex(OpenSslDigest(test.openssl, message)))
            << test.openssl << " message " << k + 1;
    }
}

// The last argument names each instance after its openssl command, and these names must be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(Algorithms, DigestVectorsTest,
                         testing::Values(DigestCase{DigestAlgorithm::MD5, "md5", 16, 7},
                                         DigestCase{DigestAlgorithm::SHA1, "sha1", 20, 6},
                                         DigestCase{DigestAlgorithm::SHA256, "sha256", 32, 6},
                                         DigestCase{DigestAlgorithm::SHA224, "sha224", 28, 6},
                                         DigestCase{DigestAlgorithm::SHA512, "sha512", 64, 6},
                                         DigestCase{DigestAlgorithm::SHA384, "sha384", 48, 6}),
                         [](const testing::TestParamInfo<DigestCase>& info) { return TestName(info.param.openssl); });

TEST(DigestVectors, ShaMessagesHaveThePublishedLengths) {
    const std::vector<DigestVector> sha1 = DigestVectors(DigestAlgorithm::SHA1);
    const std::vector<DigestVector> sha512 = DigestVectors(DigestAlgorithm::SHA512);
    // The 56-byte message is the shortest whose padding no longer fits one 64-byte block (56 + 1 +
    // 8 = 65). In the second list 112 does the same for the 128-byte blocks of SHA-512 (112 + 1 +
    // 16 = 129).
    const unsigned int lengths256[] = {3, 56, 100, 1, 16, 163};
    const unsigned int lengths512[] = {3, 112, 100, 1, 16, 227};
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(sha1[k].length, lengths256[k]) << k;
        EXPECT_EQ(sha512[k].length, lengths512[k]) << k;
    }
    // One million "a": one block of 100, fed 10,000 times.
    EXPECT_EQ(Bytes(sha1[2].message, 100), std::string(100, 'a'));
    EXPECT_EQ(sha1[2].repeats, 10000u);
}

// triple tells how a stored key is read: 24 bytes as they stand, or 8 bytes repeated three times.
struct DesCase {
    DesGroup group;
    const char* openssl;
    bool triple;
};

void PrintTo(const DesCase& test, std::ostream* out) {
    *out << test.openssl << (test.triple ? " with three keys" : " with one key three times");
}

class DesVectorsTest : public testing::TestWithParam<DesCase> {};

// The single-DES groups are run as triple DES with the key three times, as the library does.
TEST_P(DesVectorsTest, EachCipherTextIsThatOfItsItem) {
    const DesCase& test = GetParam();
    // Key and plain text live outside the loop because an item with a null pointer goes on with
    // those of the item before. The first item must therefore bring both, which the assertions
    // check.
    std::string key;
    std::string plain;
    unsigned int k = 0;
    for (const CipherItem& item : DesItems(test.group)) {
        ++k;
        if (item.key != nullptr) {
            // Triple DES encrypts, decrypts and encrypts again, so with one key three times the
            // first two steps cancel and single DES is left.
            key = test.triple ? Bytes(item.key, 24) : Bytes(item.key, 8) + Bytes(item.key, 8) + Bytes(item.key, 8);
        }
        ASSERT_FALSE(key.empty()) << "item " << k << " has no key";
        if (item.plain != nullptr) plain = Bytes(item.plain, 8);
        ASSERT_FALSE(plain.empty()) << "item " << k << " has no plain text";
        // Unlike the key and the plain text, the IV is not carried over from the item before.
        const std::string iv = item.iv != nullptr ? Bytes(item.iv, 8) : "";
        EXPECT_EQ(Hex(Bytes(item.cipher, 8)), Hex(OpenSslCipher(test.openssl, key, iv, plain))) << "item " << k;
    }
}

// Both halves of the table use the same openssl commands, so the prefix keeps the names apart:
// "single_des_ede3_cbc" and "triple_des_ede3_cbc".
INSTANTIATE_TEST_SUITE_P(Groups, DesVectorsTest,
                         testing::Values(DesCase{DesGroup::ECB, "des-ede3", false},
                                         DesCase{DesGroup::CBC, "des-ede3-cbc", false},
                                         DesCase{DesGroup::CFB, "des-ede3-cfb", false},
                                         DesCase{DesGroup::OFB, "des-ede3-ofb", false},
                                         DesCase{DesGroup::EdeECB, "des-ede3", true},
                                         DesCase{DesGroup::EdeCBC, "des-ede3-cbc", true},
                                         DesCase{DesGroup::EdeCFB, "des-ede3-cfb", true},
                                         DesCase{DesGroup::EdeOFB, "des-ede3-ofb", true}),
                         [](const testing::TestParamInfo<DesCase>& info) {
                             return (info.param.triple ? "triple_" : "single_") + TestName(info.param.openssl);
                         });

TEST(DesVectors, TripleDesKnownAnswerKeysAreOneKeyThreeTimes) {
    for (DesGroup group : {DesGroup::EdeECB, DesGroup::EdeCBC, DesGroup::EdeCFB, DesGroup::EdeOFB}) {
        for (const CipherItem& item : DesItems(group)) {
            // An item without a key reuses the one before, which has already been checked.
            if (item.key == nullptr) continue;
            EXPECT_EQ(Bytes(item.key, 8), Bytes(item.key + 8, 8));
            EXPECT_EQ(Bytes(item.key, 8), Bytes(item.key + 16, 8));
        }
    }
}

TEST(DesVectors, VaryingKeysCipherTextIsThatOfThePaddedText) {
    const std::string text = "The quick brown fox jumped over the lazy dog";
    ASSERT_EQ(text.size(), kVaryingKeysTextLength);
    // The 44 characters are filled up with four zero bytes to 48, six whole DES blocks, as ECB
    // works on full blocks only.
    EXPECT_EQ(Bytes(DES3_ECB_XX_PLAIN1, 48), text + std::string(4, '\0'));
    EXPECT_EQ(Bytes(DES3_ECB_XX_KEY1, 24), "7391046285173958KQWMZRTX");
    EXPECT_EQ(Hex(Bytes(DES3_ECB_XX_CIPHER1, 48)),
              Hex(OpenSslCipher("des-ede3", Bytes(DES3_ECB_XX_KEY1, 24), "", Bytes(DES3_ECB_XX_PLAIN1, 48))));
}

// keyBytes is the number of bytes read from each item's key: 16, 24 or 32 for the three AES key
// sizes. items is the expected number of stored blocks.
struct AesCase {
    AesGroup group;
    const char* openssl;
    size_t keyBytes;
    size_t items;
};

void PrintTo(const AesCase& test, std::ostream* out) {
    *out << test.openssl;
}

class AesVectorsTest : public testing::TestWithParam<AesCase> {};

TEST_P(AesVectorsTest, EachCipherTextIsThatOfItsItem) {
    const AesCase& test = GetParam();
    const std::vector<CipherItem> items = AesItems(test.group);
    ASSERT_EQ(items.size(), test.items);
    for (size_t k = 0; k < items.size(); ++k) {
        // In contrast to the DES groups nothing is carried over here: each item must have its own
        // key and plain text. Each is a single 16-byte block, so a CBC chain shows only in the
        // stored IVs.
        const CipherItem& item = items[k];
        const std::string iv = item.iv != nullptr ? Bytes(item.iv, 16) : "";
        EXPECT_EQ(Hex(Bytes(item.cipher, 16)),
                  Hex(OpenSslCipher(test.openssl, Bytes(item.key, test.keyBytes), iv, Bytes(item.plain, 16))))
            << "item " << k + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Groups, AesVectorsTest,
                         testing::Values(AesCase{AesGroup::ECB128, "aes-128-ecb", 16, 5},
                                         AesCase{AesGroup::ECB192, "aes-192-ecb", 24, 4},
                                         AesCase{AesGroup::ECB256, "aes-256-ecb", 32, 4},
                                         AesCase{AesGroup::CBC128, "aes-128-cbc", 16, 4},
                                         AesCase{AesGroup::CBC192, "aes-192-cbc", 24, 4},
                                         AesCase{AesGroup::CBC256, "aes-256-cbc", 32, 4}),
                         [](const testing::TestParamInfo<AesCase>& info) { return TestName(info.param.openssl); });

// Blocks 2 to 4 of a CBC example chain on the cipher text of the block before.
TEST(AesVectors, CbcItemsChainOnTheBlockBefore) {
    for (AesGroup group : {AesGroup::CBC128, AesGroup::CBC192, AesGroup::CBC256}) {
        const std::vector<CipherItem> items = AesItems(group);
        // Starts at the second item, as the first has no block before it. The cipher text test
        // treats each item alone and would not notice an IV that breaks the chain.
        for (size_t k = 1; k < items.size(); ++k) EXPECT_EQ(Bytes(items[k].iv, 16), Bytes(items[k - 1].cipher, 16));
    }
}

// One step encrypts the date and time block to an intermediate value, XORs that with the seed V
// and encrypts the result to give R. All encryptions use the same three-part key.
TEST(X931Vectors, OutputIsOneGeneratorStep) {
    const std::string key = Bytes(X931_TDES_KEY, 24);
    const std::string intermediate = OpenSslCipher("des-ede3", key, "", Bytes(X931_TDES_DT, 8));
    // The loop below indexes eight bytes, so a result of another length has to stop the test here.
    ASSERT_EQ(intermediate.size(), 8u);
    std::string mixed = intermediate;
    for (size_t i = 0; i < 8; ++i) mixed[i] = static_cast<char>(mixed[i] ^ X931_TDES_V[i]);
    EXPECT_EQ(Hex(Bytes(X931_TDES_R, 8)), Hex(OpenSslCipher("des-ede3", key, "", mixed)));
    // Three different DES keys.
    EXPECT_NE(key.substr(0, 8), key.substr(8, 8));
    // Neighbouring parts are what must differ: if two were equal, an encryption and a decryption
    // would cancel and single DES would remain.
    EXPECT_NE(key.substr(8, 8), key.substr(16, 8));
}

}  // namespace
