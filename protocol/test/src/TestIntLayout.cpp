/*
 * Checks the size queries, bit and word access and byte export of Int by writing its word array
 * and top index directly, then comparing the answers with constants worked out by hand. The checks
 * share the bench's c, so each group first calls PutZero or overwrites the words it reads. A value
 * has up to 257 words of 32 bits, which makes bit 8223 the highest one tested.
 */
#include <cstring>
#include <string>

#include "IntBench.h"
#include "IntTestData.h"

using Tarvinox::Int;

namespace {

unsigned int HighByte(unsigned int word) {
    return word >> 24;
}

void TestSizes(IntBench& t) {
    Int& c = t.c;
    const std::string bits = " Int::Bits()";
    t.report.Heading("Testing Int::Bits()");
    c.PutZero();
    IntReport::Check(c.Bits() == 1, bits, 1, 4);
    // The highest set bit of 8 is bit 3, so the length is 21 * 32 + 4 = 676. A plain array write
    // does not move _top, so it is set by hand.
    c._words[21] = 8;
    c._top = 21;
    IntReport::Check(c.Bits() == 676, bits, 2, 4);
    c._words[256] = 0x80000000;
    c._top = 256;
    IntReport::Check(c.Bits() == 8224, bits, 3, 4);
    c.PutZero();
    bool ok = true;
    // Relies on PutZero having cleared the upper words: a leftover 0x80000000 in word 256 would
    // give 8224 / 32 = 257 instead of 256. The loop ends at the first mismatch.
    for (int top = 0; top <= 256 && ok; ++top) {
        c._top = top;
        ok = static_cast<int>(c.Bits() / 32) == top;
    }
    IntReport::Check(ok, bits, 4, 4);

    t.report.Heading("Measuring 1,000,000 iterations of Int::Bits()");
    c.PutZero();
    c._top = 127;
    for (int i = 0; i <= 127; ++i) c._words[i] = t.random.Rand();
    long long start = MilliStamp();
    for (int i = 0; i < 1000000; ++i) c.Bits();
    IntReport::Measurement(" Int::Bits() time: ", start, MilliStamp(), 1000000);

    const std::string bytes = " Int::Bytes()";
    t.report.Heading("Testing Int::Bytes()");
    c.PutZero();
    IntReport::Check(c.Bytes() == 1, bytes, 1, 3);
    // One significant byte in word 11 gives 11 * 4 + 1 = 45 bytes.
    c._words[11] = (c._words[11] & ~0xFFu) | 0xFF;
    c._top = 11;
    IntReport::Check(c.Bytes() == 45, bytes, 2, 3);
    c._words[256] = (c._words[256] & 0x00FFFFFF) | 0xFF000000;
    c._top = 256;
    IntReport::Check(c.Bytes() == 1028, bytes, 3, 3);

    t.report.Heading("Testing Int::Words()");
    c.PutZero();
    c._top = 31;
    IntReport::Check(c.Words() == 32, " Int::Words()", 1, 1);
}

void TestBitsAndWords(IntBench& t) {
    Int& c = t.c;
    t.report.Heading("Testing Int::Bit()");
    c.PutZero();
    c._words[0] = 0x12345678;
    c._words[1] = 0xFEDCBA98;
    c._words[256] = 0x7FFFFFFF;
    // Bit 18 is in word 0. Bit 53 is bit 21 of word 1, since 53 = 32 + 21, and bit 8223 is bit 31
    // of word 256.
    IntReport::Check(c.Bit(18) != 0, " Int::Bit()", 1, 3);
    IntReport::Check(c.Bit(53) == 0, " Int::Bit()", 2, 3);
    IntReport::Check(c.Bit(8223) == 0, " Int::Bit()", 3, 3);

    t.report.Heading("Testing Int::Word()");
    c._words[0] = 0x76543210;
    c._words[1] = 0xFEDCBA98;
    c._words[256] = 0x7FFFFFFF;
    IntReport::Check(c.Word(1) == 0xFEDCBA98 && c.Word(0) == 0x76543210, " Int::Word()", 1, 3);
    IntReport::Check(c.Word(1) == 0xFEDCBA98, " Int::Word()", 2, 3);
    IntReport::Check(c.Word(256) == 0x7FFFFFFF, " Int::Word()", 3, 3);

    t.report.Heading("Testing Int::SetBit()");
    c.PutZero();
    // 196 = 6 * 32 + 4, so word 6 becomes 0x10.
    c.SetBit(196);
    IntReport::Check(c._words[6] == 0x10, " Int::SetBit()", 1, 3);
    c.PutZero();
    c._words[0] = 90;
    c.SetBit(0);
    IntReport::Check(c._words[0] == 91, " Int::SetBit()", 2, 3);
    c.PutZero();
    c._words[256] = 0;
    c.SetBit(8223);
    IntReport::Check(HighByte(c._words[256]) == 0x80, " Int::SetBit()", 3, 3);

    t.report.Heading("Testing Int::ResetBit()");
    c.PutZero();
    c._words[0] = 0xFFFFFFFF;
    c.ResetBit(23);
    IntReport::Check(((c._words[0] >> 16) & 0xFF) == 0x7F, " Int::ResetBit()", 1, 4);
    c.ResetBit(0);
    IntReport::Check((c._words[0] & 0xFF) == 0xFE, " Int::ResetBit()", 2, 4);
    c._words[256] = 0xFFFFFFFF;
    c.ResetBit(8223);
    IntReport::Check(HighByte(c._words[256]) == 0x7F, " Int::ResetBit()", 3, 4);
    c._words[1] = 0x7FFFFFFF;
    c.ResetBit(32);
    IntReport::Check((c._words[1] & 0xFF) == 0xFE, " Int::ResetBit()", 4, 4);

    t.report.Heading("Testing Int::Bin()");
    c.PutZero();
    for (unsigned int i = 0; i < kIntHexVectorLength; ++i) {
        // The vector has its most significant byte first, so it is read from the end: byte i goes
        // to word i / 4 at shift 8 * (i % 4). The cast keeps a shift by 24 out of signed int, and
        // the OR needs the zeroed words.
        c._words[i / 4] |= static_cast<unsigned int>(INTHEX_VECTOR[kIntHexVectorLength - 1 - i]) << (8 * (i % 4));
    }
    // Index 11 means twelve words, which suits a vector of 45 to 48 bytes; another length needs
    // another index.
    c._top = 11;
    unsigned char buffer[256] = {};
    c.Bin(buffer, kIntHexVectorLength);
    IntReport::Check(std::memcmp(buffer, INTHEX_VECTOR, kIntHexVectorLength) == 0, " Int::Bin()", 1, 1);
}

}  // namespace

void TestIntLayout(IntBench& t) {
    TestSizes(t);
    TestBitsAndWords(t);
}
