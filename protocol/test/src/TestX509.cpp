/*
 * Creates one RSA key and saves it twice, plain in test.prv and encrypted in test.p8, then builds
 * a certificate from the same key and saves it as test.cer. At the end the encrypted file is read
 * back and imported into the same key object. `area` and `length` are reused throughout, so the
 * length is set anew before each call that takes it.
 */
#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

#include "KeyFiles.h"
#include "TestConsole.h"
#include "Thorvel.h"
#include "UnitTests.h"

namespace {

constexpr unsigned int kKeyArea = 2048;
constexpr unsigned int kCertArea = 8192;
const char kDistinguishedName[] = "E = brendiq@example.com; C = US; CN = brendiq.example.com";

}  // namespace

void TestX509() {
    Tarvinox::RSA rsa;
    Tarvinox::X509 cert;
    WriteRule();
    std::cout << "Testing X.509" << '\n';
    WriteRule();

    rsa.Create(1024);
    unsigned char area[kKeyArea] = {};
    unsigned int length = kKeyArea;
    // The file is written only after a successful export, with the length the export left.
    const bool plainSaved = rsa.ExportKey(area, &length) && WriteTestFile("test.prv", area, length, 0600);
    std::memset(area, 0, sizeof area);
    // The encrypted key is longer than the plain one: the whole area again.
    length = kKeyArea;
    const bool encryptedSaved = rsa.ExportEncryptedKey(area, &length, kTestPassPhrase, kTestPassPhraseLength) &&
                                WriteTestFile("test.p8", area, length, 0600);
    std::cout << '\n' << (plainSaved && encryptedSaved ? "OK" : "FAIL") << "   Encrypted private key created" << '\n';

    // Issuer and subject are the same name, as a self-signed certificate needs.
    cert.PutIssuer(kDistinguishedName);
    cert.PutSubject(kDistinguishedName);
    cert.PutSerNo("1001");
    cert.PutNotBefore("20180101000000");
    cert.PutNotAfter("20220101000000");
    cert.PutPubKey(rsa);
    cert.PutPrvKey(rsa);
    // DER, and a certificate authority's: it signs itself.
    cert._encoding = 0;
    // Or-ing keeps the usage bits already set.
    cert._usage |= 1;
    std::vector<unsigned char> certArea(kCertArea);
    length = kCertArea;
    const bool certSaved =
        cert.ExportCert(certArea.data(), &length) && WriteTestFile("test.cer", certArea.data(), length, 0644);
    std::cout << '\n' << (certSaved ? "OK" : "FAIL") << "   X.509v3 certificate created" << '\n';

    std::ifstream file("test.p8", std::ios::binary);
    if (file) {
        file.read(reinterpret_cast<char*>(area), kKeyArea);
        const unsigned char* cursor = area;
        // gcount gives the bytes really read, as the file may be shorter than the area.
        length = static_cast<unsigned int>(file.gcount());
        rsa.Import(&cursor, &length, kTestPassPhrase, kTestPassPhraseLength);
    }
    std::cout << '\n' << "End of X.509 tests" << '\n' << '\n';
    Prompt();
}
