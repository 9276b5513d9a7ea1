// RSA: the block operations' round trips, the key's numbers, and exported keys read back
// by the openssl command (and keys it made read in).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "IntHex.h"
#include "OpenSslCommand.h"
#include "RsaKeySuite.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "Thorvel.h"

namespace {

using Tarvinox::Int;
using Tarvinox::RSA;
using thorveltest::HexOf;

const char kPassPhrase[] = "quelbrin";
const std::string kPlain = "abcdefghijklmnopqrstuvwxyz01234";  // and its terminator: 32 bytes

const unsigned char* Bytes(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.c_str());
}

std::string Export(RSA& key, const char* passPhrase) {
    unsigned char out[2048];
    unsigned int length = sizeof out;
    const bool exported = passPhrase == nullptr
                              ? key.ExportKey(out, &length)
                              : key.ExportEncryptedKey(out, &length, passPhrase,
                                                       static_cast<unsigned int>(std::strlen(passPhrase)));
    EXPECT_TRUE(exported);
    return std::string(reinterpret_cast<const char*>(out), length);
}

/// "Modulus=<hex>" of the key in `file` as the openssl command reads it.
std::string OpenSslModulus(const std::string& file, const std::string& passPhrase) {
    std::vector<std::string> arguments = {"rsa", "-in", file, "-noout", "-modulus"};
    if (!passPhrase.empty()) {
        arguments.push_back("-passin");
        arguments.push_back("pass:" + passPhrase);
    }
    const zqtest::ProgramResult result = thorveltest::OpenSsl(arguments);
    EXPECT_EQ(result.status, 0) << result.errors;
    return result.output;
}

class RsaTest : public thorveltest::RsaKeySuite {};

TEST_F(RsaTest, KeyNumbersMirrorTheKey) {
    EXPECT_EQ(_key->N.Bits(), 1024u);
    EXPECT_EQ(_key->Size(), 128u);
    EXPECT_EQ(HexOf(_key->E), "10001");
    Tarvinox::Random random;
    random.Init();
    Int plain;
    plain.PutRandom(random, 512);
    Int cipher;
    cipher.MontExp(plain, _key->E, _key->N);
    Int decrypted;
    decrypted.MontExp(cipher, _key->D, _key->N);
    EXPECT_NE(cipher.Compare(plain), 0);
    EXPECT_EQ(decrypted.Compare(plain), 0);
}

TEST_F(RsaTest, EncryptThenDecryptAndSignThenVerifyGiveThePlainText) {
    unsigned char block[128];
    unsigned int length = 32;
    ASSERT_TRUE(_key->Encrypt(block, Bytes(kPlain), &length));
    EXPECT_EQ(length, 128u);
    unsigned char result[128] = {};
    ASSERT_TRUE(_key->Decrypt(result, block, &length));
    EXPECT_EQ(length, 32u);
    EXPECT_EQ(std::memcmp(result, kPlain.c_str(), 32), 0);

    length = 32;
    ASSERT_TRUE(_key->Sign(block, Bytes(kPlain), &length));
    EXPECT_EQ(length, 128u);
    std::memset(result, 0, sizeof result);
    ASSERT_TRUE(_key->Verify(result, block, &length));
    EXPECT_EQ(length, 32u);
    EXPECT_EQ(std::memcmp(result, kPlain.c_str(), 32), 0);

    // A changed signature does not verify and recovers nothing: the output is zero-filled.
    block[64] ^= 1;
    length = 128;
    EXPECT_FALSE(_key->Verify(result, block, &length));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(result), sizeof result), std::string(sizeof result, '\0'));
}

TEST_F(RsaTest, OperationsWithoutAKeyOrWithTooMuchInputFail) {
    RSA empty;
    unsigned char block[128] = {};
    unsigned int length = 32;
    EXPECT_FALSE(empty.Encrypt(block, Bytes(kPlain), &length));
    EXPECT_EQ(length, 0u);
    length = sizeof block;
    EXPECT_FALSE(empty.ExportKey(block, &length));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(empty.Size(), 0u);

    const std::string tooLong(118, 'x');  // PKCS#1 v1.5 takes at most 128 - 11 bytes
    length = static_cast<unsigned int>(tooLong.size());
    EXPECT_FALSE(_key->Encrypt(block, Bytes(tooLong), &length));
    EXPECT_EQ(length, 0u);
}

TEST_F(RsaTest, ExportedKeysReadBackByOpenSsl) {
    const zqtest::TempDir dir;
    const std::string plain = dir.write("test.prv", Export(*_key, nullptr));
    const std::string encrypted = dir.write("test.p8", Export(*_key, kPassPhrase));
    EXPECT_NE(zqtest::readFile(plain).find("-----BEGIN PRIVATE KEY-----"), std::string::npos);
    EXPECT_NE(zqtest::readFile(encrypted).find("-----BEGIN ENCRYPTED PRIVATE KEY-----"), std::string::npos);

    const std::string modulus = "Modulus=" + HexOf(_key->N) + "\n";
    EXPECT_EQ(OpenSslModulus(plain, ""), modulus);
    EXPECT_EQ(OpenSslModulus(encrypted, kPassPhrase), modulus);

    // pkcs8 takes the protection off again: the very key of the unprotected export.
    const zqtest::ProgramResult decrypted =
        thorveltest::OpenSsl({"pkcs8", "-in", encrypted, "-passin", std::string("pass:") + kPassPhrase});
    EXPECT_EQ(decrypted.status, 0) << decrypted.errors;
    EXPECT_EQ(decrypted.output, zqtest::readFile(plain));
    const zqtest::ProgramResult checked = thorveltest::OpenSsl({"pkey", "-in", plain, "-noout", "-check"});
    EXPECT_EQ(checked.status, 0) << checked.errors;

    const zqtest::ProgramResult wrong = thorveltest::OpenSsl({"pkcs8", "-in", encrypted, "-passin", "pass:wrongpass"});
    EXPECT_NE(wrong.status, 0);
}

TEST_F(RsaTest, ExportsRefuseASmallBufferOrNoPassPhrase) {
    unsigned char out[100];
    std::memset(out, 0xAA, sizeof out);
    unsigned int length = sizeof out;
    EXPECT_FALSE(_key->ExportKey(out, &length));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), sizeof out), std::string(sizeof out, '\0'));
    unsigned char big[2048];
    length = sizeof big;
    EXPECT_FALSE(_key->ExportEncryptedKey(big, &length, "", 0));
    EXPECT_EQ(length, 0u);
}

TEST_F(RsaTest, ImportKeepsTheNumbersInStep) {
    const std::string exported = Export(*_key, kPassPhrase);
    RSA imported;
    const unsigned char* cursor = Bytes(exported);
    unsigned int length = static_cast<unsigned int>(exported.size());
    ASSERT_TRUE(imported.Import(&cursor, &length, kPassPhrase, 8));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(cursor, Bytes(exported) + exported.size());
    EXPECT_EQ(imported.N.Compare(_key->N), 0);
    EXPECT_EQ(imported.E.Compare(_key->E), 0);
    EXPECT_EQ(imported.D.Compare(_key->D), 0);

    // A wrong pass phrase, or none, leaves the key held before.
    RSA other;
    ASSERT_TRUE(other.Create(1024));
    const Int before = other.N;
    for (const char* passPhrase : {"wrongpass", ""}) {
        cursor = Bytes(exported);
        length = static_cast<unsigned int>(exported.size());
        EXPECT_FALSE(other.Import(&cursor, &length, passPhrase, static_cast<unsigned int>(std::strlen(passPhrase))));
        EXPECT_EQ(other.N.Compare(before), 0);
    }
}

TEST_F(RsaTest, ImportsAKeyMadeByOpenSsl) {
    const zqtest::TempDir dir;
    const std::string file = dir / "made.der";
    const zqtest::ProgramResult made = thorveltest::OpenSsl(
        {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-outform", "DER", "-out", file});
    ASSERT_EQ(made.status, 0) << made.errors;
    const std::string der = zqtest::readFile(file);
    RSA imported;
    const unsigned char* cursor = Bytes(der);
    unsigned int length = static_cast<unsigned int>(der.size());
    ASSERT_TRUE(imported.Import(&cursor, &length, nullptr, 0));
    const zqtest::ProgramResult modulus =
        thorveltest::OpenSsl({"rsa", "-inform", "DER", "-in", file, "-noout", "-modulus"});
    EXPECT_EQ(modulus.output, "Modulus=" + HexOf(imported.N) + "\n");
}

}  // namespace
