/*
 * Checks the DES, triple DES and AES classes against the openssl command. Cases() pairs a factory
 * for a keyed object with the openssl cipher name and key that must give the same bytes.
 * CipherTest runs on each of these rows: SetUp asks openssl for the cipher text of a four-block
 * message, and Blockwise feeds the object one block a call, with SetIV first for chained modes.
 * The tests outside the table cover the DES interface of DES3, the parity bits and the AES key
 * sizes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "OpenSslCommand.h"
#include "Thorvel.h"

namespace {

using thorveltest::Hex;
using thorveltest::OpenSslCipher;
using thorveltest::Pattern;

const unsigned char* Bytes(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Keys are inputs; only the results come from openssl.
const std::string kDesKey = "\x13\x34\x57\x79\x9b\xbc\xdf\xf1";
// The three 8-byte parts differ, so using one part alone or the parts in the wrong order gives a
// result that openssl does not confirm. A string built from a literal ends at the first zero byte,
// so a key written this way must not contain one.
const std::string kDes3Key = "\x01\x23\x45\x67\x89\xab\xcd\xef\x23\x45\x67\x89\xab\xcd\xef\x01\x45\x67\x89\xab\xcd\xef\x01\x23";
const std::string kAesKey = Pattern(48).substr(5, 32);

template <class T>
std::unique_ptr<Tarvinox::Cipher> Keyed(const std::string& key) {
    auto cipher = std::make_unique<T>();
    cipher->SetKey(Bytes(key));
    return cipher;
}

struct CipherCase {
    const char* name;
    std::function<std::unique_ptr<Tarvinox::Cipher>()> make;
    const char* opensslCipher;
    std::string opensslKey;  // single DES goes to openssl as its key three times
    bool chained;
};

// Triple DES encrypts, decrypts and encrypts again; with one key in all three places the first two
// steps cancel and single DES remains. That lets the des-ede3 commands check the DES classes.
std::string Three(const std::string& key) {
    return key + key + key;
}

std::vector<CipherCase> Cases() {
    using namespace Tarvinox;
    // The lambdas capture these locals by value, so the keys outlive the call to Cases().
    const std::string des = kDesKey;
    const std::string des3 = kDes3Key;
    const std::string aes128 = kAesKey.substr(0, 16), aes192 = kAesKey.substr(0, 24), aes256 = kAesKey;
    return {
        {"DES", [=] { return Keyed<DES>(des); }, "des-ede3", Three(des), false},
        {"DESCBC", [=] { return Keyed<DESCBC>(des); }, "des-ede3-cbc", Three(des), true},
        {"DESCFB", [=] { return Keyed<DESCFB>(des); }, "des-ede3-cfb", Three(des), true},
        {"DESOFB", [=] { return Keyed<DESOFB>(des); }, "des-ede3-ofb", Three(des), true},
        {"DES3", [=] { return Keyed<DES3>(des3); }, "des-ede3", des3, false},
        {"DES3CBC", [=] { return Keyed<DES3CBC>(des3); }, "des-ede3-cbc", des3, true},
        {"DES3CFB", [=] { return Keyed<DES3CFB>(des3); }, "des-ede3-cfb", des3, true},
        {"DES3OFB", [=] { return Keyed<DES3OFB>(des3); }, "des-ede3-ofb", des3, true},
        {"DES3OneKey", [=] { return Keyed<DES3>(Three(des)); }, "des-ede3", Three(des), false},
        {"DES3CBCOneKey", [=] { return Keyed<DES3CBC>(Three(des)); }, "des-ede3-cbc", Three(des), true},
        {"DES3CFBOneKey", [=] { return Keyed<DES3CFB>(Three(des)); }, "des-ede3-cfb", Three(des), true},
        {"DES3OFBOneKey", [=] { return Keyed<DES3OFB>(Three(des)); }, "des-ede3-ofb", Three(des), true},
        {"AES128ECB", [=] { return Keyed<AES128ECB>(aes128); }, "aes-128-ecb", aes128, false},
        {"AES192ECB", [=] { return Keyed<AES192ECB>(aes192); }, "aes-192-ecb", aes192, false},
        {"AES256ECB", [=] { return Keyed<AES256ECB>(aes256); }, "aes-256-ecb", aes256, false},
        {"AES128CBC", [=] { return Keyed<AES128CBC>(aes128); }, "aes-128-cbc", aes128, true},
        {"AES192CBC", [=] { return Keyed<AES192CBC>(aes192); }, "aes-192-cbc", aes192, true},
        {"AES256CBC", [=] { return Keyed<AES256CBC>(aes256); }, "aes-256-cbc", aes256, true},
    };
}

class CipherTest : public testing::TestWithParam<CipherCase> {
protected:
    void SetUp() override {
        _cipher = GetParam().make();
        _block = _cipher->BlockSize();
        _plain = Pattern(4 * _block);
        // The IV is the third block of the pattern, bytes 16 to 23 for an 8-byte block, so it
        // differs from the first plain block. It stays empty for modes without chaining, and
        // OpenSslCipher then passes no -iv.
        _iv = GetParam().chained ? Pattern(3 * _block).substr(2 * _block) : std::string();
        _expected = OpenSslCipher(GetParam().opensslCipher, GetParam().opensslKey, _iv, _plain);
        // A failed openssl run comes back as an empty string, and a fatal assertion in SetUp keeps
        // the test body from running on it. Without padding the cipher text is as long as the
        // plain text.
        ASSERT_EQ(_expected.size(), _plain.size());
    }

    // `input` through the object one block a call; each result goes through a buffer of
    // exactly one block, so the sanitizer catches a longer write.
    std::string Blockwise(const std::string& input, bool encrypt, bool inPlace = false) {
        if (GetParam().chained) _cipher->SetIV(Bytes(_iv));
        std::string output;
        for (size_t at = 0; at < input.size(); at += _block) {
            // A copy of the block, so that an in-place call overwrites the copy and not `input`.
            // The length of `input` must be a multiple of _block, or the last copy reads past its
            // end.
            std::vector<unsigned char> in(Bytes(input) + at, Bytes(input) + at + _block);
            std::vector<unsigned char> out(_block);
            unsigned char* target = inPlace ? in.data() : out.data();
            EXPECT_TRUE(encrypt ? _cipher->Encrypt(in.data(), target) : _cipher->Decrypt(in.data(), target));
            output.append(target, target + _block);
        }
        return output;
    }

    std::unique_ptr<Tarvinox::Cipher> _cipher;
    unsigned int _block = 0;
    std::string _plain, _iv, _expected;
};

// Openssl gets the four blocks in one run, so a chained object matches only if it carries its
// chaining value from one Encrypt call to the next.
TEST_P(CipherTest, EncryptsBlockByBlockAsOpensslEncryptsTheMessage) {
    EXPECT_EQ(Hex(Blockwise(_plain, true)), Hex(_expected));
}

TEST_P(CipherTest, DecryptsOpensslCipherTextBlockByBlock) {
    EXPECT_EQ(Hex(Blockwise(_expected, false)), Hex(_plain));
}

// Decryption is the harder case: in CBC the cipher text block is also the next chaining value, and
// writing the plain text over it destroys it unless the object has kept it first.
TEST_P(CipherTest, InputAndOutputMayBeTheSameBuffer) {
    EXPECT_EQ(Hex(Blockwise(_plain, true, true)), Hex(_expected));
    EXPECT_EQ(Hex(Blockwise(_expected, false, true)), Hex(_plain));
}

// SetIV starts a new message: the same block under the same IV gives the same result,
// whatever the calls before it did to the chaining value.
TEST_P(CipherTest, SetIVRestartsTheChain) {
    Blockwise(_plain, true);
    EXPECT_EQ(Hex(Blockwise(_plain.substr(0, _block), true)), Hex(_expected.substr(0, _block)));
    Blockwise(_expected, false);
    EXPECT_EQ(Hex(Blockwise(_expected.substr(0, _block), false)), Hex(_plain.substr(0, _block)));
}

INSTANTIATE_TEST_SUITE_P(Thorvel, CipherTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<CipherCase>& info) { return std::string(info.param.name); });

// The Encrypt of DES on a DES3 object is triple DES with the object's 24-byte key.
TEST(DES3, EncryptThroughTheDESInterfaceUsesTheTripleKey) {
    Tarvinox::DES3 cipher;
    cipher.SetKey(Bytes(kDes3Key));
    Tarvinox::DES& des = cipher;
    const std::string plain = Pattern(8);
    unsigned char out[8];
    EXPECT_TRUE(des.Encrypt(Bytes(plain), out));
    EXPECT_EQ(Hex(std::string(out, out + 8)), Hex(OpenSslCipher("des-ede3", kDes3Key, "", plain)));
}

// The lowest bit of each key byte is DES's parity bit, which no result depends on.
TEST(DES, ParityBitsOfTheKeyAreIgnored) {
    std::string flipped = kDesKey;
    for (char& byte : flipped) byte = static_cast<char>(byte ^ 1);
    const std::string plain = Pattern(8);
    unsigned char a[8], b[8];
    EXPECT_TRUE(Keyed<Tarvinox::DES>(kDesKey)->Encrypt(Bytes(plain), a));
    EXPECT_TRUE(Keyed<Tarvinox::DES>(flipped)->Encrypt(Bytes(plain), b));
    EXPECT_EQ(Hex(std::string(a, a + 8)), Hex(std::string(b, b + 8)));
    // Two equal results could share an error, so one is also held against openssl.
    EXPECT_EQ(Hex(std::string(a, a + 8)), Hex(OpenSslCipher("des-ede3", Three(kDesKey), "", plain)));
}

TEST(AES, KeySizeOtherThan128192Or256BitsIsRefused) {
    for (const unsigned int bits : {0u, 64u, 127u, 160u, 512u}) {
        // The object needs a name: `Tarvinox::AESECB(bits);` would declare a variable called bits
        // instead of passing the size.
        EXPECT_THROW(Tarvinox::AESECB ecb(bits), std::invalid_argument) << bits;
        EXPECT_THROW(Tarvinox::AESCBC cbc(bits), std::invalid_argument) << bits;
    }
    Tarvinox::AESCBC cbc(192);
    EXPECT_EQ(cbc.KeyBits(), 192u);
    EXPECT_EQ(cbc.BlockSize(), 16u);
    EXPECT_EQ(cbc.Mode(), Tarvinox::CipherMode::CBC);
}

}  // namespace
