/*
 * Runs the big-integer tests in a fixed order on one shared IntBench, and supplies helpers that
 * write an Int's words directly. The additions and products run twice, first in their absolute
 * form and then in the signed one.
 */
#include <iostream>

#include "IntBench.h"
#include "IntTestData.h"
#include "TestConsole.h"
#include "UnitTests.h"

namespace {

const unsigned char kIntHexBytes[kIntHexVectorLength] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F};

}  // namespace

const unsigned char* INTHEX_VECTOR = kIntHexBytes;

// Words come lowest first, so {1, 1} means 2^32 + 1 with _top 1. Words above the list keep their
// old values unless the caller ran PutZero before.
void SetWords(Tarvinox::Int& x, std::initializer_list<unsigned int> words, int low) {
    unsigned int index = 0;
    for (const unsigned int word : words) x._words[index++] = word;
    x._top = static_cast<int>(index) - 1;
    x._low = low;
}

void SetAllOnes(Tarvinox::Int& x) {
    x.PutZero();
    for (unsigned int& word : x._words) word = 0xFFFFFFFF;
    x._top = 256;
}

void TestInt() {
    IntBench t;
    t.random.Init();
    WriteRule();
    std::cout << "Testing multi-precision integer math" << '\n';
    WriteRule();
    std::cout << '\n';
    TestIntLayout(t);
    TestIntSetters(t);
    TestIntAbsSteps(t);
    TestIntAdditions(t, false);
    TestIntProducts(t, false);
    TestIntSignedSteps(t);
    TestIntAdditions(t, true);
    TestIntProducts(t, true);
    TestIntNumberTheory(t);
    TestIntKeyTimings(t);
    TestIntPrimes(t);
    std::cout << '\n' << "End of multiple-precision integer math tests" << '\n' << '\n';
    Prompt();
}
