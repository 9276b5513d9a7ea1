// Int: the word operations against plain arithmetic, the libcrypto-backed ones against
// identities and the openssl command, the capacity's wrap and the layout the callers rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "IntHex.h"
#include "OpenSslCommand.h"
#include "Thorvel.h"

namespace {

using Tarvinox::Int;
using thorveltest::HexOf;

static_assert(std::is_trivially_copyable<Int>::value, "Int is copied as raw memory");
// This is 1044 bytes with no room for padding, so memcmp over two whole objects compares their
// members alone, as the PutZero test does.
static_assert(sizeof(Int) == (257 + 4) * 4, "Int holds its words and four members, nothing else");

Int FromHex(const std::string& text) {
    Int value;
    const bool negative = !text.empty() && text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    // A fatal ASSERT cannot be used in a function that returns a value, so a bad literal is
    // reported and the test goes on. PutHex gets the digits without the sign, which Neg adds
    // afterwards.
    EXPECT_TRUE(value.PutHex(digits.c_str(), static_cast<unsigned int>(digits.size()))) << text;
    if (negative) value.Neg();
    return value;
}

/// All 257 words set: 2^8224 - 1.
Int AllOnes() {
    Int value;
    for (unsigned int i = 0; i < Int::kWords; ++i) value._words[i] = 0xFFFFFFFF;
    value._top = 256;
    return value;
}

/// `words` set directly, with garbage in every word above them, as callers leave it.
Int WithGarbageAbove(std::vector<unsigned int> words) {
    Int value;
    // The fields are written directly because SetWord clears the words between the old top and a
    // new one. `words` must not be empty, or _top, the index of the highest word in use, becomes
    // -1.
    for (unsigned int i = 0; i < Int::kWords; ++i) value._words[i] = 0xA5A5A5A5;
    for (size_t i = 0; i < words.size(); ++i) value._words[i] = words[i];
    value._top = static_cast<int>(words.size()) - 1;
    value._low = 0;
    return value;
}

enum class Op { Add, Sub, Mul, Div, Mod, AddAbs, SubAbs, MulAbs, DivAbs, ModAbs };

void Apply(Op op, Int& x, const Int& y) {
    switch (op) {
        case Op::Add: x.Add(y); break;
        case Op::Sub: x.Sub(y); break;
        case Op::Mul: x.Mul(y); break;
        case Op::Div: x.Div(y); break;
        case Op::Mod: x.Mod(y); break;
        case Op::AddAbs: x.AddAbs(y); break;
        case Op::SubAbs: x.SubAbs(y); break;
        case Op::MulAbs: x.MulAbs(y); break;
        case Op::DivAbs: x.DivAbs(y); break;
        case Op::ModAbs: x.ModAbs(y); break;
    }
}

struct Arithmetic {
    Op op;
    const char* x;
    const char* y;
    const char* result;
};

// Expected values are plain arithmetic, worked by hand in hexadecimal.
const Arithmetic kArithmetic[] = {
    {Op::Add, "FFFFFFFF", "1", "100000000"},
    {Op::Add, "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "1FFFFFFFFFFFFFFFE"},
    {Op::Add, "-5", "3", "-2"},
    {Op::Add, "-5", "8", "3"},
    {Op::Add, "-5", "-8", "-D"},
    {Op::Add, "5", "-5", "0"},
    {Op::Sub, "100000000", "1", "FFFFFFFF"},
    {Op::Sub, "1", "100000000", "-FFFFFFFF"},
    {Op::Sub, "-3", "-5", "2"},
    {Op::Sub, "-3", "5", "-8"},
    {Op::Mul, "FFFFFFFF", "FFFFFFFF", "FFFFFFFE00000001"},
    {Op::Mul, "-10000000000000000", "3", "-30000000000000000"},
    {Op::Mul, "-2", "-3", "6"},
    {Op::Mul, "0", "-3", "0"},
    {Op::Div, "FFFFFFFE00000001", "FFFFFFFF", "FFFFFFFF"},
    {Op::Div, "-7", "2", "-3"},
    {Op::Div, "7", "-2", "-3"},
    {Op::Div, "1", "100000000", "0"},
    {Op::Mod, "123456789ABCDEF0123", "10000", "123"},
    {Op::Mod, "-7", "5", "3"},
    {Op::Mod, "7", "-5", "2"},
    {Op::AddAbs, "-5", "-3", "8"},
    {Op::SubAbs, "-5", "3", "2"},
    {Op::SubAbs, "3", "-5", "-2"},
    {Op::MulAbs, "-2", "3", "6"},
    {Op::DivAbs, "-7", "2", "3"},
    {Op::ModAbs, "-7", "5", "2"},
};

// The rows fix the sign rules. Div cuts toward zero, so -7 / 2 is -3, but Mod does not follow the
// dividend's sign: -7 mod 5 is 3. For a negative dividend the two therefore need not be quotient
// and remainder of one division. The Abs forms drop the operands' signs, yet SubAbs can still give
// a negative result: 3 and -5 give 3 - 5 = -2.
TEST(Int, ArithmeticTable) {
    for (const Arithmetic& row : kArithmetic) {
        Int x = FromHex(row.x);
        Apply(row.op, x, FromHex(row.y));
        EXPECT_EQ(HexOf(x), row.result) << "op " << static_cast<int>(row.op) << ": " << row.x << ", " << row.y;
        EXPECT_EQ(x._guard, 0u);
    }
}

TEST(Int, OperationsIgnoreWordsAboveTheTopAndClearThemInResults) {
    for (const Op op : {Op::Add, Op::Sub, Op::Mul, Op::Div, Op::Mod}) {
        // x is 2^32 + 0x63DE7CC4 and y is 93492 = 0x16D34; the same values without garbage give
        // the expected result.
        Int x = WithGarbageAbove({0x63DE7CC4, 1});
        const Int y = WithGarbageAbove({93492});
        Apply(op, x, y);
        Int expected;
        expected.SetWord(0, 0x63DE7CC4);
        expected.SetWord(1, 1);
        Apply(op, expected, FromHex("16D34"));
        EXPECT_EQ(HexOf(x), HexOf(expected)) << static_cast<int>(op);
        for (unsigned int i = x.Words(); i < Int::kWords; ++i) ASSERT_EQ(x._words[i], 0u) << i;
    }
}

TEST(Int, EveryOperationTakesItselfAsOperand) {
    const struct {
        Op op;
        const char* result;
    } rows[] = {{Op::Add, "B4B4B4B4"},  {Op::Sub, "0"}, {Op::Mul, "1FE3A76AEF2B67A4"},
                {Op::Div, "1"},         {Op::Mod, "0"}, {Op::AddAbs, "B4B4B4B4"}};
    for (const auto& row : rows) {
        Int x = FromHex("5A5A5A5A");
        // With one object on both sides, writing the result word by word could change the operand
        // while it is still being read.
        Apply(row.op, x, x);
        EXPECT_EQ(HexOf(x), row.result) << static_cast<int>(row.op);
    }
    Int g;
    g.PutWord(17);
    Int exponent;
    exponent.PutWord(5);
    Int modulus;
    modulus.PutWord(35);
    // g is base and result at once. Modulo 35, 17^2 = 289 leaves 9, 17^4 = 81 leaves 11, and 11 *
    // 17 = 187 leaves 12.
    g.MontExp(g, exponent, modulus);
    EXPECT_EQ(HexOf(g), "C");  // 17^5 mod 35 = 12
}

TEST(Int, CapacityWrapsAtTwoTo8224) {
    Int x = AllOnes();
    x.IncrementAbs();
    EXPECT_EQ(HexOf(x), "0");
    x = AllOnes();
    x.AddAbs(FromHex("2"));
    EXPECT_EQ(HexOf(x), "1");
    // x still holds 1 here, and doubling would leave 2 of it. With the highest bit alone, 2^8223,
    // doubling gives 2^8224, which wraps to 0.
    x.PutZero();
    x.SetWord(256, 0x80000000);
    x.Mul2();
    EXPECT_EQ(HexOf(x), "0");
    x = AllOnes();
    // (2^8224 - 1) * 2 = 2^8225 - 2, whose low 8224 bits are 2^8224 - 2: full length with a lowest
    // word of FFFFFFFE. Decrementing the full value below gives the same number.
    x.Mul(FromHex("2"));
    EXPECT_EQ(x.Bits(), 8224u);
    EXPECT_EQ(x._words[0], 0xFFFFFFFEu);
    x = AllOnes();
    x.DecrementAbs();
    EXPECT_EQ(x.Bits(), 8224u);
    EXPECT_EQ(x._words[0], 0xFFFFFFFEu);
    x.ShiftLeft(8224);
    EXPECT_EQ(HexOf(x), "0");
}

TEST(Int, ShiftsAgainstRepeatedDoubling) {
    Tarvinox::Random random;
    random.Init();
    for (const unsigned int bits : {0u, 1u, 31u, 32u, 33u, 100u, 1000u}) {
        Int shifted;
        // 1024 bits moved up by at most 1000 stay far below 8224, so no bit is lost and shifting
        // right restores the value. The counts 31, 32 and 33 lie around the word size.
        shifted.PutRandom(random, 1024);
        Int doubled = shifted;
        const Int original = shifted;
        shifted.ShiftLeft(bits);
        for (unsigned int i = 0; i < bits; ++i) doubled.Mul2();
        EXPECT_EQ(shifted.Compare(doubled), 0) << bits;
        shifted.ShiftRight(bits);
        EXPECT_EQ(shifted.Compare(original), 0) << bits;
        for (unsigned int i = 0; i < bits; ++i) doubled.Div2();
        EXPECT_EQ(doubled.Compare(original), 0) << bits;
    }
}

TEST(Int, PutZeroClearsAFullTopWordAndEverythingElse) {
    Int x = AllOnes();
    // Sets fields that AllOnes leaves alone, so that the memcmp below fails if PutZero misses one.
    x._guard = 7;
    x._sign = -1;
    x.PutZero();
    const Int zero{};
    EXPECT_EQ(std::memcmp(&x, &zero, sizeof x), 0);
    EXPECT_EQ(x.Bits(), 1u);
    EXPECT_EQ(x.Bytes(), 1u);
    EXPECT_EQ(x.Words(), 1u);
}

TEST(Int, SettersAndReaders) {
    Int x;
    // PutLong reads the 32 bits as a signed value. 0x80000000 is the edge case: its magnitude,
    // 2^31, does not fit a positive 32-bit int.
    x.PutLong(0x80000000);
    EXPECT_EQ(HexOf(x), "-80000000");
    x.PutLong(0xFFFFFFFF);
    EXPECT_EQ(HexOf(x), "-1");
    EXPECT_TRUE(x.PutString("5555555555"));
    EXPECT_EQ(HexOf(x), "14B230CE3");
    EXPECT_TRUE(x.PutString("-98765"));
    EXPECT_EQ(HexOf(x), "-181CD");
    // A bad digit leaves zero, neither the 12 read before it nor the earlier value.
    EXPECT_FALSE(x.PutString("12a"));
    EXPECT_EQ(HexOf(x), "0");
    EXPECT_FALSE(x.PutHex("1G", 2));
    const unsigned char bytes[] = {0x00, 0x00, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    x.PutBin(bytes, sizeof bytes);
    EXPECT_EQ(HexOf(x), "123456789ABCDEF");
    unsigned char out[12] = {};
    x.Bin(out, sizeof out);
    const unsigned char expected[] = {0, 0, 0, 0, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);
    x.PutZero();
    // The word is stored without raising _top. Word and Bit read it all the same, while Bits goes
    // by _top. Bit 8222 is bit 30 of this word, since 256 * 32 + 30 = 8222, and bit 31 is clear in
    // 7FFFFFFF.
    x._words[256] = 0x7FFFFFFF;
    EXPECT_EQ(x.Word(256), 0x7FFFFFFFu);
    EXPECT_NE(x.Bit(8222), 0u);
    EXPECT_EQ(x.Bit(8223), 0u);
    EXPECT_EQ(x.Bits(), 1u);  // the top is still 0
}

TEST(Int, SettersAboveTheTopClearTheWordsBetween) {
    Int x = WithGarbageAbove({5});
    x.SetWord(3, 7);
    EXPECT_EQ(HexOf(x), "7000000000000000000000005");
    EXPECT_EQ(x.Words(), 4u);

    // The bit setters change the stored word that holds the bit; the words below it and
    // above the old top still become zero.
    x = WithGarbageAbove({5});
    // Bit 64 is bit 0 of word 2. It is already set in the garbage A5A5A5A5, so that word enters
    // the value unchanged, while word 1 becomes zero.
    x.SetBit(64);
    EXPECT_EQ(HexOf(x), "A5A5A5A50000000000000005");
    x = WithGarbageAbove({5});
    // Bit 66 is bit 2 of word 2, so A5A5A5A5 turns into A5A5A5A1. Clearing a bit raises the top as
    // well, to 3 * 32 = 96 bits.
    x.ResetBit(66);
    EXPECT_EQ(HexOf(x), "A5A5A5A10000000000000005");
    EXPECT_EQ(x.Bits(), 96u);

    // Below the top the stored word is kept.
    x = WithGarbageAbove({5, 0x10});
    x.SetBit(0);
    x.ResetBit(36);
    EXPECT_EQ(HexOf(x), "5");
}

TEST(Int, CompareOrdersSignedValues) {
    const struct {
        const char* x;
        const char* y;
        int order;
    } rows[] = {{"1", "-1", 1},  {"-1", "1", -1},  {"-2", "-1", -1}, {"-1", "-2", 1},
                {"0", "-1", 1},  {"-1", "0", -1},  {"0", "0", 0},    {"-5", "-5", 0},
                {"100000000", "FFFFFFFF", 1}, {"-100000000", "-FFFFFFFF", -1}};
    for (const auto& row : rows) {
        EXPECT_EQ(FromHex(row.x).Compare(FromHex(row.y)), row.order) << row.x << " ? " << row.y;
        EXPECT_EQ(FromHex(row.x) > FromHex(row.y), row.order > 0) << row.x << " > " << row.y;
    }
    Int minusZero;
    minusZero._sign = -1;
    EXPECT_EQ(minusZero.Compare(Int{}), 0);
}

TEST(Int, MulInvWordOfOddWords) {
    for (const unsigned int value : {1u, 3u, 237u, 4911u, 62489019u, 3482810481u, 0xFFFFFFFFu}) {
        // The product wraps at 2^32, so 1 means an inverse modulo 2^32: 3 * 0xAAAAAAAB =
        // 0x200000001, which leaves 1. The even word 4 has no such inverse and gives 0.
        EXPECT_EQ(value * Int::MulInvWord(value), 1u) << value;
    }
    EXPECT_EQ(Int::MulInvWord(4), 0u);
}

TEST(Int, GcdAndInverse) {
    Int a;
    Int b;
    Int gcd;
    Int inverse;
    a.PutWord(0x2DCDB10B);
    b.PutWord(0x2050D306);
    gcd.MulInvGCD(a, b, inverse);
    EXPECT_EQ(HexOf(gcd), "1");
    // The inverse is that of the second argument modulo the first, checked by multiplying back. 12
    // and 18 share the factor 6, so no inverse exists below and zero stands for that.
    inverse.Mul(b);
    inverse.Mod(a);
    EXPECT_EQ(HexOf(inverse), "1");
    a.PutWord(12);
    b.PutWord(18);
    gcd.MulInvGCD(a, b, inverse);
    EXPECT_EQ(HexOf(gcd), "6");
    EXPECT_EQ(HexOf(inverse), "0");
    gcd.GCD(a, b);
    EXPECT_EQ(HexOf(gcd), "6");
}

TEST(Int, DivisionByZeroGivesZeroAndFalse) {
    Int x = FromHex("1234");
    EXPECT_FALSE(x.Div(Int{}));
    EXPECT_EQ(HexOf(x), "0");
    x = FromHex("1234");
    EXPECT_FALSE(x.Mod(Int{}));
    EXPECT_EQ(HexOf(x), "0");
    x = FromHex("1234");
    EXPECT_FALSE(x.MontExp(x, x, Int{}));
    EXPECT_EQ(HexOf(x), "0");
}

TEST(Int, PutPrimeGivesUpOnAGeneratorThatRepeatsAComposite) {
    // An all-zero state, which seeding never makes, draws zeros for good: every 9-bit
    // candidate is then 110000001b = 385 = 5 * 7 * 11.
    static_assert(std::is_trivially_copyable<Tarvinox::Random>::value, "Random is plain state");
    Tarvinox::Random stuck;
    const unsigned char zeros[sizeof stuck] = {};
    std::memcpy(static_cast<void*>(&stuck), zeros, sizeof stuck);
    ASSERT_EQ(stuck.Rand(), 0u);
    // Starts from a full value, so the zero after the failure must come from PutPrime.
    Int x = AllOnes();
    EXPECT_FALSE(x.PutPrime(stuck, 9));
    EXPECT_EQ(HexOf(x), "0");
    // The same generator's 8-bit candidate, 11000001b = 193, is prime.
    EXPECT_TRUE(x.PutPrime(stuck, 8));
    EXPECT_EQ(HexOf(x), "C1");
}

TEST(Int, PrimesAgreeWithOpenSsl) {
    Tarvinox::Random random;
    random.Init();
    for (const unsigned int bits : {32u, 64u, 256u}) {
        Int prime;
        ASSERT_TRUE(prime.PutPrime(random, bits));
        EXPECT_EQ(prime.Bits(), bits);
        EXPECT_NE(prime.IsPrime(), 0);
        const zqtest::ProgramResult check = thorveltest::OpenSsl({"prime", "-hex", HexOf(prime)});
        // For a composite openssl writes "is not prime", which does not contain the text looked
        // for.
        EXPECT_NE(check.output.find("is prime"), std::string::npos) << check.output;
        // Fermat: a^(p-1) = 1 mod p.
        Int exponent = prime;
        exponent.Decrement();
        Int power;
        power.MontExp(FromHex("2"), exponent, prime);
        EXPECT_EQ(HexOf(power), "1");
    }
    // 4294967297 is 2^32 + 1 = 641 * 6700417. It passes a Fermat test with base 2, so IsPrime
    // needs more than that to refuse it.
    for (const char* value : {"0", "1", "2000", "55555", "4294967297"}) {
        Int x;
        x.PutString(value);
        EXPECT_EQ(x.IsPrime(), 0) << value;
    }
    for (const char* value : {"2", "3", "997", "9572039759"}) {
        Int x;
        x.PutString(value);
        EXPECT_NE(x.IsPrime(), 0) << value;
    }
}

}  // namespace
