/*
 * Encodes random bytes to Base64, decodes them again and compares the two, showing each stage as a
 * dump. Four lengths are run, with a prompt between them, and a mismatch prints FAIL and goes on.
 * length carries the size from step to step: the encoder takes the input count through it and
 * leaves the character count for the decoder.
 */
#include <algorithm>
#include <cstring>
#include <iostream>
#include <vector>

#include "Base64.h"
#include "MemDump.h"
#include "TestConsole.h"
#include "Thorvel.h"
#include "UnitTests.h"

namespace {

constexpr unsigned int kInputArea = 128;
constexpr unsigned int kEncodedArea = 256;
constexpr unsigned int kPasses = 4;
constexpr unsigned int kFirstLength = 112;

}  // namespace

void TestBase64() {
    Tarvinox::Random random;
    random.Init();
    WriteRule();
    std::cout << "Testing Base64 Encoding" << '\n';
    WriteRule();
    std::cout << '\n';
    for (unsigned int pass = 1; pass <= kPasses; ++pass) {
        // Lengths 112 to 115 leave 1, 2, 0 and 1 bytes beyond whole groups of three, so each kind
        // of Base64 ending comes up.
        const unsigned int inputLength = kFirstLength + pass - 1;
        std::cout << "Input:" << '\n';
        unsigned char input[kInputArea] = {};
        for (unsigned int i = 0; i < inputLength; ++i) input[i] = static_cast<unsigned char>(random.Rand());
        MemDump(input, kInputArea);

        std::cout << "Encoded:" << '\n';
        unsigned char encoded[kEncodedArea] = {};
        unsigned int length = inputLength;
        Base64Encode(encoded, input, &length, 0);
        MemDump(encoded, kEncodedArea);

        std::cout << "Decoded:" << '\n';
        // Decoding may write up to 3 * (n / 4) + 3 bytes for n characters.
        std::vector<unsigned char> decoded(std::max(kInputArea, 3 * (length / 4) + 3), 0);
        Base64Decode(decoded.data(), encoded, &length);
        MemDump(decoded.data(), kInputArea);

        // The whole zeroed area is compared, so stray nonzero bytes behind the decoded data count
        // as a failure too.
        const bool equal = std::memcmp(input, decoded.data(), kInputArea) == 0;
        std::cout << (equal ? "OK" : "FAIL") << " Base64Encode() and Base64Decode() " << pass << " of " << kPasses
                  << '\n';
        if (pass < kPasses) {
            Prompt();
            std::cout << '\n';
        }
    }
    std::cout << '\n' << "End of Base64 tests" << '\n' << '\n';
    Prompt();
}
