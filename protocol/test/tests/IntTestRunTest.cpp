// The multi-precision integer test: the Int edge cases its output lines rest on, one by
// one, and a whole run of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "IntBench.h"
#include "TestConsole.h"
#include "TestFiles.h"
#include "Thorvel.h"
#include "UnitTests.h"

namespace {

using Tarvinox::Int;
using testing::HasSubstr;
using testing::Not;

// Gives 2^8224 - 1, which fills words 0 to 256 (257 * 32 = 8224 bits). The words are written
// directly, so _top, the index of the highest word in use, has to be set by hand.
void AllOnes(Int& x) {
    x.PutZero();
    for (unsigned int& word : x._words) word = 0xFFFFFFFF;
    x._top = 256;
}

// One row: act brings a fresh Int to a value, and the other fields are what it must then report.
// Zero counts as one bit, one byte and one word; the sign is 0 for zero and positive values and -1
// for negative ones.
struct EdgeCase {
    const char* name;
    std::function<void(Int&)> act;
    int sign;
    unsigned int bits, bytes, words;
    unsigned int word0;
};

TEST(IntEdgeCases, Table) {
    // The rows pin down that magnitudes wrap modulo 2^8224: all ones plus 1 is 0, and plus 2 is 1.
    // PutLong reads its argument as a signed 32-bit number, so 0x80000000 becomes -2^31 and
    // 0xFFFFFFFF becomes -1.
    const std::vector<EdgeCase> cases = {
        {"zero", [](Int& x) { x.PutZero(); }, 0, 1, 1, 1, 0},
        {"2^8223 doubled", [](Int& x) {
             x.PutZero();
             // Bit 31 of word 256 is bit 256 * 32 + 31 = 8223, the highest one, so doubling pushes
             // it out and leaves zero.
             x.SetWord(256, 0x80000000);
             x.Mul2();
         }, 0, 1, 1, 1, 0},
        {"all ones incremented", [](Int& x) {
             AllOnes(x);
             x.IncrementAbs();
         }, 0, 1, 1, 1, 0},
        {"all ones plus 2", [](Int& x) {
             AllOnes(x);
             Int two;
             two.PutTwo();
             x.AddAbs(two);
         }, 0, 1, 1, 1, 1},
        {"all ones decremented", [](Int& x) {
             AllOnes(x);
             x.DecrementAbs();
         }, 0, 8224, 1028, 257, 0xFFFFFFFE},
        {"0 decremented", [](Int& x) {
             x.PutZero();
             x.DecrementAbs();
         }, -1, 1, 1, 1, 1},
        {"shifted left by 8224", [](Int& x) {
             x.PutString("123456789012345678901234567890");
             // 8224 is the full width, so no bit of the number is left.
             x.ShiftLeft(8224);
         }, 0, 1, 1, 1, 0},
        {"PutLong(0x80000000)", [](Int& x) { x.PutLong(0x80000000); }, -1, 32, 4, 1, 0x80000000},
        {"PutLong(0xFFFFFFFF)", [](Int& x) { x.PutLong(0xFFFFFFFF); }, -1, 1, 1, 1, 1},
    };
    for (const EdgeCase& row : cases) {
        Int x;
        row.act(x);
        EXPECT_EQ(x._sign, row.sign) << row.name;
        EXPECT_EQ(x.Bits(), row.bits) << row.name;
        EXPECT_EQ(x.Bytes(), row.bytes) << row.name;
        EXPECT_EQ(x.Words(), row.words) << row.name;
        EXPECT_EQ(x.Word(0), row.word0) << row.name;
        EXPECT_EQ(x._guard, 0u) << row.name;
    }
}

TEST(IntEdgeCases, IncrementWalksFromMinusThreeToThree) {
    Int x;
    x.PutLong(static_cast<unsigned int>(-3));
    const int expected[] = {-2, -1, 0, 1, 2, 3};
    for (const int value : expected) {
        x.Increment();
        // The step from -1 must give a zero with sign 0, not a negative zero.
        EXPECT_EQ(x._sign, value < 0 ? -1 : 0) << value;
        EXPECT_EQ(x.Word(0), static_cast<unsigned int>(value < 0 ? -value : value)) << value;
        EXPECT_EQ(x.Words(), 1u) << value;
    }
}

TEST(IntEdgeCases, MulInvWordOfTheTestsOddWords) {
    for (const unsigned int value :
         {3u, 237u, 4911u, 5437u, 38625u, 373823u, 7856321u, 62489019u, 3482810481u}) {
        // Unsigned products wrap modulo 2^32, so a product of 1 proves the inverse: 3 * 2863311531
        // = 2 * 2^32 + 1. Only odd words have one.
        EXPECT_EQ(value * Int::MulInvWord(value), 1u) << value;
    }
}

TEST(IntEdgeCases, MontExpOfSmallValues) {
    Int c;
    Int d;
    Int e;
    Int f;
    Int g;
    c.PutWord(17);
    d.PutWord(5);
    e.PutWord(35);
    f.PutWord(29);
    // A small RSA round trip modulo 35: 17^5 leaves 12, and 12^29 leaves 17 again, as 5 * 29 = 145
    // is 1 modulo 24. The second call also has g as both result and base.
    g.MontExp(c, d, e);
    EXPECT_EQ(g.Word(0), 12u);
    g.MontExp(g, f, e);
    EXPECT_EQ(g.Word(0), 17u);
}

TEST(IntTestRun, EveryCheckPassesAndEveryMeasurementIsPrinted) {
    g_uPrompt = 0;
    testing::internal::CaptureStdout();
    TestInt();
    const std::string output = testing::internal::GetCapturedStdout();
    int ok = 0;
    int primes = 0;
    for (const std::string& line : zqtest::splitLines(output)) {
        EXPECT_NE(line.rfind("FAIL", 0), 0u) << line;
        // A prime line counts in both totals. The exact totals below also catch a check that
        // silently no longer runs.
        if (line.rfind("OK ", 0) == 0) ++ok;
        if (line.rfind("OK Int::PutPrime( ", 0) == 0) ++primes;
    }
    EXPECT_EQ(ok, 227);
    EXPECT_EQ(primes, 40);
    // Time lines are matched only up to the figure, which differs from run to run.
    for (const char* line : {"\nOK Int::Bits() 4 of 4\n", "\nOK Int::IsPrime() 8 of 8\n",
                             "\nTesting Int:AddAbs()\n\n", "\nTesting Int:Decrement()\n\n",
                             "\n Int::Bits() time: ", "\n Int::MontExp() time: ", "\n Fast Signature time: ",
                             "\n Fast Decryption time: ", "\nOK Int::MulInvWord( 3482810481L ) = 2032486545\n",
                             "\nEnd of multiple-precision integer math tests\n\n"}) {
        EXPECT_THAT(output, HasSubstr(line));
    }
    // The loop above looks only at line starts; this also finds the word inside a line.
    EXPECT_THAT(output, Not(HasSubstr("FAIL")));
}

TEST(IntTestRun, KeySetUpStopsAndReportsWhenTheGeneratorGivesNoPrime) {
    IntBench t;
    // An all-zero generator state, which seeding never makes, draws zeros for good: every
    // 512-bit candidate is the same composite.
    const unsigned char zeros[sizeof t.random] = {};
    // Overwrites the generator's state as raw bytes, past any seeding. It has to happen before
    // TestIntKeyTimings draws its candidates.
    std::memcpy(static_cast<void*>(&t.random), zeros, sizeof t.random);
    testing::internal::CaptureStdout();
    TestIntKeyTimings(t);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_THAT(output, HasSubstr("FAIL 1024-bit RSA key set-up: no usable pair of 512-bit primes\n"));
    // After the failed set-up no measurement may be printed.
    EXPECT_THAT(output, Not(HasSubstr(" time: ")));
}

}  // namespace
