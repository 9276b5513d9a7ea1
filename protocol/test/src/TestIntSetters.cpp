/*
 * Checks how Int values are set, copied, compared, negated, halved, doubled and shifted. Besides
 * the public queries it reads the sign, the guard word and the indexes _top and _low, which mark
 * the highest and lowest non-zero words and are both 0 for zero. Every group gives the bench
 * values it uses new contents first, so none depends on a value left by another. Where a test
 * writes words by hand, it must set the two indexes to match.
 */
#include <cstring>
#include <string>

#include "IntBench.h"
#include "IntTestData.h"

using Tarvinox::Int;

namespace {

void TestPutters(IntBench& t) {
    Int& c = t.c;
    const struct {
        const char* heading;
        const char* label;
        // A member pointer lets one loop body run the three setters.
        void (Int::*put)();
        unsigned int word;
        unsigned int bits;
    } constants[] = {{"Testing Int::PutZero()", " Int::PutZero()", &Int::PutZero, 0, 1},
                     {"Testing Int::PutOne()", " Int::PutOne()", &Int::PutOne, 1, 1},
                     {"Testing Int::PutTwo()", " Int::PutTwo()", &Int::PutTwo, 2, 2}};
    for (const auto& row : constants) {
        t.report.Heading(row.heading);
        (c.*row.put)();
        // Zero still counts as one bit, one byte and one word.
        IntReport::Check(c.Word(0) == row.word && c.Bits() == row.bits && c.Bytes() == 1 && c.Words() == 1, row.label,
                         1, 1);
    }

    t.report.Heading("Testing Int::PutRandom()");
    const struct {
        unsigned int bits;
        unsigned int words;
        // True when the width fits one word, so that the word count cannot vary. Widths of 63 and
        // 69 bits can fill 2 and 3 words, but the high random bits may be zero, so fewer words
        // pass too.
        bool exact;
    } randoms[] = {{1, 1, true}, {8, 1, true}, {32, 1, true}, {63, 2, false}, {69, 3, false}};
    unsigned int number = 1;
    for (const auto& row : randoms) {
        c.PutRandom(t.random, row.bits);
        const bool words = row.exact ? c.Words() == row.words : c.Words() <= row.words;
        IntReport::Check(c._sign == 0 && c.Bits() <= row.bits && words, " Int::PutRandom()", number++, 5);
    }

    t.report.Heading("Testing Int::PutWord()");
    const struct {
        unsigned int value, bits, bytes;
    } words[] = {{0, 1, 1}, {1, 1, 1}, {2, 2, 1}, {0x12345, 17, 3}, {0xFFFFFFFF, 32, 4}};
    number = 1;
    for (const auto& row : words) {
        c.PutWord(row.value);
        IntReport::Check(c._sign == 0 && c.Words() == 1 && c.Bits() == row.bits && c.Bytes() == row.bytes &&
                             c.Word(0) == row.value,
                         " Int::PutWord()", number++, 5);
    }

    t.report.Heading("Testing Int::PutLong()");
    // The argument is read as a two's complement pattern and stored as sign and magnitude.
    // 0xFFFFFFFF becomes sign -1 with magnitude 1, while 0x80000000 keeps its pattern as the
    // magnitude.
    const struct {
        unsigned int value;
        int sign;
        unsigned int bits, bytes, magnitude;
    } longs[] = {{0, 0, 1, 1, 0},
                 {1, 0, 1, 1, 1},
                 {2, 0, 2, 1, 2},
                 {0x7FFFFFFF, 0, 31, 4, 0x7FFFFFFF},
                 {0x80000000, -1, 32, 4, 0x80000000},
                 {0xFFFFFFFF, -1, 1, 1, 1},
                 {static_cast<unsigned int>(-98765), -1, 17, 3, 98765}};
    number = 1;
    for (const auto& row : longs) {
        c.PutLong(row.value);
        IntReport::Check(c.Words() == 1 && c._sign == row.sign && c.Bits() == row.bits && c.Bytes() == row.bytes &&
                             c.Word(0) == row.magnitude,
                         " Int::PutLong()", number++, 7);
    }

    t.report.Heading("Testing Int::PutBin()");
    // The first byte is the most significant, so the leading four land in word 1.
    c.PutBin(kPutBinBytes, sizeof kPutBinBytes);
    IntReport::Check(c._sign == 0 && c.Word(1) == 0x01234567 && c.Word(0) == 0x89ABCDEF && c.Words() == 2,
                     " Int::PutBin()", 1, 1);

    t.report.Heading("Testing Int::Copy()");
    c.PutRandom(t.random, 1024);
    t.d.Copy(c);
    // The whole array is compared, so the words above _top must match as well.
    IntReport::Check(std::memcmp(c._words, t.d._words, sizeof c._words) == 0 && c._guard == t.d._guard &&
                         c._sign == t.d._sign && c._top == t.d._top,
                     " Int::Copy()", 1, 1);
}

void TestCompare(IntBench& t) {
    Int& c = t.c;
    Int& d = t.d;
    Int& e = t.e;
    Int& f = t.f;
    Int& g = t.g;
    t.report.Heading("Testing Int::CompareAbs() and Int::Compare()");
    // c to g become -2, -1, 0, 1 and 2. The rows below hold references to them, so these values
    // must stay unchanged until the loop has run. Each unequal pair appears both ways round.
    c.PutLong(static_cast<unsigned int>(-2));
    d.PutLong(static_cast<unsigned int>(-1));
    e.PutLong(0);
    f.PutLong(1);
    g.PutLong(2);
    const struct {
        Int& x;
        Int& y;
        int result;
    } rows[] = {{g, f, 1},  {f, g, -1}, {g, g, 0},  {e, e, 0},  {e, f, -1}, {f, e, 1}, {f, f, 0},
                {e, d, 1},  {d, e, -1}, {f, d, 1},  {d, f, -1}, {d, d, 0},  {d, c, 1}, {c, d, -1}};
    unsigned int number = 1;
    for (const auto& row : rows) IntReport::Check(row.x.Compare(row.y) == row.result, " Int::Compare()", number++, 16);
    c.PutZero();
    c.SetWord(21, 1);
    c.SetWord(24, 1);
    c._top = 24;
    c._low = 21;
    d.PutZero();
    d.SetWord(20, 1);
    d.SetWord(25, 1);
    d._top = 25;
    d._low = 20;
    // d has the higher top word, 25 against 24, which decides the order whatever lies below.
    IntReport::Check(c.Compare(d) == -1, " Int::Compare()", 15, 16);
    d.PutZero();
    d.SetWord(20, 1);
    d.SetWord(24, 1);
    d.SetWord(25, 0);
    d._top = 24;
    d._low = 20;
    // The top words are now equal, so the comparison has to go on down to word 21, where c holds 1
    // and d holds 0. The 1 in word 20 of d must not count.
    IntReport::Check(c.Compare(d) == 1, " Int::Compare()", 16, 16);

    t.report.Heading("Testing Int::Neg()");
    c.PutRandom(t.random, 512);
    d.Copy(c);
    d.Neg();
    // Negation changes the sign alone: 0 stands for non-negative and -1 for negative.
    IntReport::Check(std::memcmp(c._words, d._words, sizeof c._words) == 0 && c._sign == 0 && d._sign == -1,
                     " Int::Neg()", 1, 1);
}

void TestHalvingAndDoubling(IntBench& t) {
    Int& c = t.c;
    t.report.Heading("Testing Int::Mul2()");
    c.PutZero();
    c.Mul2();
    IntReport::Check(c._guard == 0 && c.Words() == 1 && c._words[0] == 0, " Int::Mul2()", 1, 5);
    c.PutOne();
    c.Mul2();
    IntReport::Check(c._guard == 0 && c.Words() == 1 && c._words[0] == 2, " Int::Mul2()", 2, 5);
    // Twice 0xB4B4B4B4 is 0x169696968, so the bit carried out makes a second word.
    c.PutWord(0xB4B4B4B4);
    c.Mul2();
    IntReport::Check(c._guard == 0 && c.Words() == 2 && c._words[1] == 1 && c._words[0] == 0x69696968, " Int::Mul2()",
                     3, 5);
    c.PutBin(kMul2Bytes, sizeof kMul2Bytes);
    c.Mul2();
    // Word 0 ends up zero and a carry opens word 2, so both indexes have to move up.
    IntReport::Check(c._guard == 0 && c.Words() == 3 && c._words[2] == 1 && c._words[1] == 0xFFFFFFFF &&
                         c._words[0] == 0 && c._top == 2 && c._low == 1,
                     " Int::Mul2()", 4, 5);
    c.PutZero();
    // The only set bit is the highest of the highest word. Doubling pushes it out, and the result
    // must be a plain zero with nothing left in the guard word.
    c.SetWord(256, 0x80000000);
    c._top = 256;
    c._low = 256;
    c.Mul2();
    IntReport::Check(c._guard == 0 && c.Words() == 1 && c._words[0] == 0, " Int::Mul2()", 5, 5);

    t.report.Heading("Testing Int::Div2()");
    c.PutZero();
    c.Div2();
    IntReport::Check(c._guard == 0 && c.Words() == 1 && c._words[0] == 0, " Int::Div2()", 1, 5);
    c.PutOne();
    c.Div2();
    IntReport::Check(c._guard == 0 && c.Words() == 1 && c._words[0] == 0, " Int::Div2()", 2, 5);
    c.PutTwo();
    c.Div2();
    IntReport::Check(c._guard == 0 && c.Words() == 1 && c._words[0] == 1, " Int::Div2()", 3, 5);
    c.PutZero();
    // Half of 0x169696969 is 0xB4B4B4B4: the bit of word 1 enters word 0 at the top, the odd bit
    // is dropped and _top falls to 0.
    c.SetWord(1, 1);
    c.SetWord(0, 0x69696969);
    c._top = 1;
    c.Div2();
    IntReport::Check(c._guard == 0 && c.Words() == 1 && c._words[0] == 0xB4B4B4B4 && c._top == 0 && c._low == 0,
                     " Int::Div2()", 4, 5);
    c.PutZero();
    c.SetWord(2, 1);
    c.SetWord(1, 0xFFFFFFFF);
    c.SetWord(0, 0);
    c._top = 2;
    // _low starts at 1 because word 0 is zero. Halving brings 0x80000000 into word 0, so _low must
    // come down to 0 while _top falls to 1.
    c._low = 1;
    c.Div2();
    IntReport::Check(c._guard == 0 && c.Words() == 2 && c._words[1] == 0xFFFFFFFF && c._words[0] == 0x80000000 &&
                         c._top == 1 && c._low == 0,
                     " Int::Div2()", 5, 5);
}

void TestShifts(IntBench& t) {
    Int& c = t.c;
    Int& d = t.d;
    const std::string label = " Int::ShiftLeft()";
    t.report.Heading("Testing Int::ShiftLeft() and Int::ShiftRight()");
    c.PutRandom(t.random, 512);
    d.Copy(c);
    c.ShiftLeft(0);
    IntReport::Check(c.Compare(d) == 0, label, 1, 8);
    c.PutZero();
    d.Copy(c);
    c.ShiftLeft(57);
    IntReport::Check(c.Compare(d) == 0, label, 2, 8);
    c.PutRandom(t.random, 512);
    d.PutZero();
    // 8224 is the full width, 257 * 32, so no bit of the value remains.
    c.ShiftLeft(8224);
    IntReport::Check(c.Compare(d) == 0, label, 3, 8);
    c.PutHex(kShiftHex, static_cast<unsigned int>(std::strlen(kShiftHex)));
    d.Copy(c);
    // The shifts 0 to 15 add up to 120, and 8 more make 128. The right shifts also total 128, so
    // the start value must return.
    for (unsigned int bits = 0; bits <= 15; ++bits) c.ShiftLeft(bits);
    c.ShiftLeft(8);
    for (const unsigned int bits : {64u, 32u, 16u, 8u, 4u, 2u, 1u, 1u}) c.ShiftRight(bits);
    IntReport::Check(c.Compare(d) == 0, label, 4, 8);
    unsigned int number = 5;
    // 23 stays within a word, while 57 = 32 + 25 and 108 = 3 * 32 + 12 combine whole-word and bit
    // moves.
    for (const unsigned int bits : {23u, 57u, 108u}) {
        c.PutRandom(t.random, 512);
        d.Copy(c);
        c.ShiftLeft(bits);
        c.ShiftRight(bits);
        IntReport::Check(c.Compare(d) == 0, label, number++, 8);
    }
    c.PutRandom(t.random, 2048);
    d.Copy(c);
    // A 2048-bit value moved up by 7200 would need 9248 bits, 1024 more than there are. Those high
    // bits are lost, so shifting back must not restore the value.
    c.ShiftLeft(7200);
    c.ShiftRight(7200);
    IntReport::Check(c.Compare(d) != 0, label, 8, 8);
}

}  // namespace

void TestIntSetters(IntBench& t) {
    TestPutters(t);
    TestCompare(t);
    TestHalvingAndDoubling(t);
    TestShifts(t);
}
