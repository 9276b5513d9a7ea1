// The known-answer tests of the message digests: each message of the test's list is hashed,
// dumped with its digest and judged by one result line.
#include <cstring>
#include <iostream>

#include "DigestVectors.h"
#include "MemDump.h"
#include "TestConsole.h"
#include "Thorvel.h"
#include "UnitTests.h"

namespace {

/// What one digest test prints and how it runs.
struct DigestTestText {
    const char* title;
    const char* subtitle;
    /// The line above the digest's dump.
    const char* digestLabel;
    /// The item label up to its number, as " MD5::HashBuf()".
    const char* itemLabel;
    const char* closing;
    unsigned int digestSize;
    /// The MD5 test pauses after every result line.
    bool pauseAfterItems;
};

/// Runs the test of `Algorithm` on a digest object of its own. The one-million "a" message
/// is fed block by block between the class's Init and End and never dumped.
template <class Algorithm>
void RunDigestTest(const DigestTestText& text, DigestAlgorithm algorithm) {
    Algorithm digest;
    WriteRule();
    std::cout << text.title << '\n';
    WriteRule();
    std::cout << '\n' << text.subtitle << '\n' << '\n';

    const std::vector<DigestVector> vectors = DigestVectors(algorithm);
    unsigned char result[64] = {};
    for (size_t k = 0; k < vectors.size(); ++k) {
        const DigestVector& vector = vectors[k];
        if (vector.repeats == 1) {
            std::cout << '\n' << "Vector:" << '\n';
            MemDump(vector.message, vector.length);
            digest.HashBuf(vector.message, vector.length);
        } else {
            std::cout << '\n' << "Vector: 1 million x 'a'" << '\n' << '\n';
            digest.Init();
            for (unsigned int i = 0; i < vector.repeats; ++i) digest.Update(vector.message, vector.length);
            digest.End();
        }
        digest.GetDigest(result);
        std::cout << text.digestLabel << '\n';
        MemDump(result, text.digestSize);
        const bool same = std::memcmp(result, vector.digest, text.digestSize) == 0;
        std::cout << (same ? "OK" : "FAIL") << text.itemLabel << ' ' << k + 1 << " of " << vectors.size() << '\n';
        if (text.pauseAfterItems) Prompt();
    }

    std::cout << '\n' << text.closing << '\n' << '\n';
    Prompt();
}

}  // namespace

void TestMD5() {
    RunDigestTest<Tarvinox::MD5>({"Testing MD5 Hash Algorithm", "Testing MD5::HashBuf()", "MD-5:", " MD5::HashBuf()",
                                  "End of MD5 tests", 16, true},
                                 DigestAlgorithm::MD5);
}

void TestSHA1() {
    RunDigestTest<Tarvinox::SHA1>({"Testing SHA-1 Hash Algorithm", "Testing SHA1::HashBuf()", "SHA-1:",
                                   " SHA1::HashBuf()", "End of SHA-1 tests", 20, false},
                                  DigestAlgorithm::SHA1);
}

void TestSHA256() {
    RunDigestTest<Tarvinox::SHA256>({"Testing SHA-256 Hash Algorithm", "Testing SHA256::HashBuf()", "SHA-256:",
                                     " SHA256::HashBuf()", "End of SHA-256 tests", 32, false},
                                    DigestAlgorithm::SHA256);
}

void TestSHA224() {
    RunDigestTest<Tarvinox::SHA224>({"Testing SHA-224 Hash Algorithm", "Testing SHA224::HashBuf()", "SHA-224:",
                                     " SHA224::HashBuf()", "End of SHA-224 tests", 28, false},
                                    DigestAlgorithm::SHA224);
}

void TestSHA512() {
    RunDigestTest<Tarvinox::SHA512>({"Testing SHA-512 Hash Algorithm", "Testing SHA512::HashBuf()", "SHA-512:",
                                     " SHA512::HashBuf()", "End of SHA-512 tests", 64, false},
                                    DigestAlgorithm::SHA512);
}

void TestSHA384() {
    RunDigestTest<Tarvinox::SHA384>({"Testing SHA-384 Hash Algorithm", "Testing SHA384::HashBuf()", "SHA-384:",
                                     " SHA384::HashBuf()", "End of SHA-384 tests", 48, false},
                                    DigestAlgorithm::SHA384);
}
