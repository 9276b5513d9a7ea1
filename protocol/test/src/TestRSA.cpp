/*
 * Runs a new 1024-bit RSA key through three round trips and then exports it. The first raises a
 * random number to E and then to D modulo N; the other two pass a short text through Encrypt and
 * Decrypt, then Sign and Verify, sharing the buffers `block` and `result`. Last, the key is
 * encrypted under a pass phrase and written to test.pem. The later steps use the key made at the
 * start, so Create must come first.
 */
#include <cstring>
#include <iostream>
#include <string>

#include "KeyFiles.h"
#include "TestConsole.h"
#include "Thorvel.h"
#include "UnitTests.h"

namespace {

// The plain text of the block checks: 31 characters and their terminator.
const char kPlainText[] = "abcdefghijklmnopqrstuvwxyz01234";
// The terminator is included, which makes 32 bytes.
constexpr unsigned int kPlainLength = sizeof kPlainText;
// 128 bytes are 1024 bits, the size of the key's modulus.
constexpr unsigned int kBlockArea = 128;
constexpr unsigned int kExportArea = 2048;
constexpr size_t kShortestPassPhrase = 8;
constexpr size_t kLongestPassPhrase = 32;

const unsigned char* PlainBytes() {
    return reinterpret_cast<const unsigned char*>(kPlainText);
}

// The labels bring their own leading space: "OK" and " RSA::Create() 1 of 1" join as "OK
// RSA::Create() 1 of 1".
void WriteVerdict(bool ok, const char* label) {
    std::cout << (ok ? "OK" : "FAIL") << label << '\n';
}

/// Asks until a pass phrase of 8 to 32 characters arrives; false when the input ends first.
bool AskPassPhrase(std::string& passPhrase) {
    for (;;) {
        std::cout << "Password must be between 8 and 32 characters in length." << '\n';
        std::cout << "Enter password to encrypt private key file: ";
        std::string line;
        const bool read = static_cast<bool>(std::getline(std::cin, line));
        // Must be read before clear() wipes the end-of-file flag. A last line without a newline
        // still counts as read, so it is judged by its length first; if it is too short, the next
        // round finds the end.
        const bool ended = !read && std::cin.eof();
        std::cin.clear();
        std::cout << '\n';
        // Both limits are inclusive and count bytes: 7 asks again, 8 and 32 are taken.
        if (line.size() >= kShortestPassPhrase && line.size() <= kLongestPassPhrase) {
            passPhrase = line;
            return true;
        }
        if (ended) return false;
    }
}

}  // namespace

void TestRSA() {
    Tarvinox::RSA rsa;
    Tarvinox::Random random;
    random.Init();
    Tarvinox::Int plain;
    Tarvinox::Int cipher;
    Tarvinox::Int decrypted;
    WriteRule();
    std::cout << "Testing RSA" << '\n';
    WriteRule();
    std::cout << '\n' << "Creating and validating 1024-bit RSA key pair" << '\n' << '\n';

    std::cout << "Creating key pair ... ";
    rsa.Create(1024);
    std::cout << "completed" << '\n';
    std::cout << "Generating random plain-text ... ";
    plain.PutRandom(random, 512);
    std::cout << "completed" << '\n';
    std::cout << "Raising plaintext to public exponent E modulo N ... ";
    cipher.MontExp(plain, rsa.E, rsa.N);
    std::cout << "completed" << '\n';
    std::cout << "Raising ciphertext to private exponent D modulo N ... ";
    decrypted.MontExp(cipher, rsa.D, rsa.N);
    std::cout << "completed" << '\n';
    std::cout << "Comparing plaintext to decrypted ciphertext ... ";
    // The two exponentiations give back the plain text modulo N, so they can match it only while
    // it is below N.
    const int comparison = plain.Compare(decrypted);
    std::cout << "completed" << '\n' << '\n';
    WriteVerdict(comparison == 0, " RSA::Create() 1 of 1");

    unsigned char block[kBlockArea] = {};
    unsigned char result[kBlockArea] = {};
    std::cout << '\n' << "Testing RSA::Sign() and RSA::Decrypt()" << '\n' << '\n';
    unsigned int length = kPlainLength;
    rsa.Encrypt(block, PlainBytes(), &length);
    // Encrypt was given the text's length through this variable; Decrypt starts from the size of
    // its output area.
    length = kBlockArea;
    rsa.Decrypt(result, block, &length);
    WriteVerdict(std::memcmp(result, kPlainText, kPlainLength) == 0, " RSA::Encrypt and RSA::Decrypt()");

    std::cout << '\n' << "Testing RSA::Sign() and RSA::Verify()" << '\n' << '\n';
    length = kPlainLength;
    rsa.Sign(block, PlainBytes(), &length);
    // Cleared first, so that the decryption's plain text cannot pass for a recovered one.
    std::memset(result, 0, sizeof result);
    length = kBlockArea;
    rsa.Verify(result, block, &length);
    WriteVerdict(std::memcmp(result, kPlainText, kPlainLength) == 0, " RSA::Sign and RSA::Verify()");

    std::cout << '\n' << "Testing RSA::ExportEncryptedKey()" << '\n' << '\n';
    std::string passPhrase = kTestPassPhrase;
    // With g_uAll at 1 nobody is asked and the built-in pass phrase stays.
    if (g_uAll != 1 && !AskPassPhrase(passPhrase)) {
        std::cout << "No password entered: encrypted key not exported" << '\n';
    } else {
        unsigned char exported[kExportArea] = {};
        unsigned int exportLength = kExportArea;
        std::cout << "Exporting encrypted key ... ";
        const bool exportedOk = rsa.ExportEncryptedKey(exported, &exportLength, passPhrase.c_str(),
                                                       static_cast<unsigned int>(passPhrase.size()));
        std::cout << (exportedOk ? "completed" : "failed") << '\n';
        std::cout << "Writing encrypted key to file ... ";
        // A failed export short-circuits, so no file is written from it.
        const bool written = exportedOk && WriteTestFile("test.pem", exported, exportLength, 0600);
        std::cout << (written ? "completed" : "failed") << '\n';
    }
    std::cout << '\n' << "End of RSA tests" << '\n' << '\n';
    Prompt();
}
