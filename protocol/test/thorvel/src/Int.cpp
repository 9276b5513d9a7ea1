/*
 * Sign-and-magnitude integer arithmetic in a fixed array of 32-bit words, lowest word first.
 * Arithmetic builds its result in a local array and passes it to Store, which zeroes the words
 * above, sets the sign and has Fit find _top and _low again; an operand may therefore be the
 * object itself. The signed operations rest on the unsigned ones: AddSigned picks AddAbs or SubAbs
 * by the signs and then puts back the sign they overwrote. What exceeds the capacity is dropped
 * without an error.
 */
#include <cstring>

#include "Thorvel.h"

namespace Tarvinox {

namespace {

constexpr unsigned int kWords = Int::kWords;

/// Words in use, from _top; a _top outside the capacity (the member is public) is taken
/// as its nearest bound.
unsigned int Count(const Int& value) {
    if (value._top < 0) return 1;
    return value._top >= static_cast<int>(kWords) ? kWords : static_cast<unsigned int>(value._top) + 1;
}

/// Bits in `word` up to its highest set one (0 for zero).
unsigned int WordBits(unsigned int word) {
    unsigned int bits = 0;
    for (; word != 0; word >>= 1) ++bits;
    return bits;
}

/// sum = a + b over kWords words (a carry out of the last is lost); operands of fewer
/// words count as zero above them. `sum` may be `a` or `b`.
void AddWords(const unsigned int* a, unsigned int aCount, const unsigned int* b, unsigned int bCount,
              unsigned int* sum) {
    uint64_t carry = 0;
    for (unsigned int i = 0; i < kWords; ++i) {
        // The total is at most 1 + 2 * (2^32 - 1) = 2^33 - 1, so the carry left after the shift is
        // 0 or 1.
        carry += (i < aCount ? a[i] : 0u);
        carry += (i < bCount ? b[i] : 0u);
        sum[i] = static_cast<unsigned int>(carry);
        carry >>= 32;
    }
}

/// difference = a - b for a >= b, over kWords words. `difference` may be `a` or `b`.
void SubWords(const unsigned int* a, unsigned int aCount, const unsigned int* b, unsigned int bCount,
              unsigned int* difference) {
    int64_t borrow = 0;
    for (unsigned int i = 0; i < kWords; ++i) {
        // The lowest possible value is 0 - 0xFFFFFFFF - 1 = -2^32, which becomes word 0 with a
        // borrow of 1 once 2^32 is added.
        int64_t word = static_cast<int64_t>(i < aCount ? a[i] : 0u) - (i < bCount ? b[i] : 0u) - borrow;
        borrow = word < 0 ? 1 : 0;
        if (word < 0) word += int64_t{1} << 32;
        difference[i] = static_cast<unsigned int>(word);
    }
}

}  // namespace

void Int::PutZero() {
    std::memset(_words, 0, sizeof _words);
    _guard = 0;
    _sign = 0;
    _top = 0;
    _low = 0;
}

void Int::PutWord(unsigned int value) {
    Store(&value, 1, 0);
}

// Reads the value as two's complement: 0xFFFFFFFF gives magnitude 1 with sign -1. 0x80000000
// negates to itself, which as an unsigned magnitude is the right 2^31.
void Int::PutLong(unsigned int value) {
    const bool negative = (value & 0x80000000u) != 0;
    const unsigned int magnitude = negative ? 0u - value : value;
    Store(&magnitude, 1, negative ? -1 : 0);
}

// Takes big-endian bytes, so the last one lands in the low bits of word 0: 01 02 03 04 05 gives
// words 0x02030405 and 1. Of an input longer than the capacity the trailing bytes are kept.
void Int::PutBin(const unsigned char* bytes, unsigned int count) {
    unsigned int words[kWords] = {};
    const unsigned int kept = count < kWords * 4 ? count : kWords * 4;
    for (unsigned int i = 0; i < kept; ++i) {
        words[i / 4] |= static_cast<unsigned int>(bytes[count - 1 - i]) << (8 * (i % 4));
    }
    Store(words, kWords, 0);
}

bool Int::PutHex(const char* digits, unsigned int count) {
    unsigned int words[kWords] = {};
    const unsigned int kept = count < kWords * 8 ? count : kWords * 8;
    // Goes through all the digits, including leading ones beyond the capacity, so that a bad
    // character there still fails the call. No digits at all give zero and true.
    for (unsigned int i = 0; i < count; ++i) {
        const char digit = digits[count - 1 - i];
        unsigned int nibble;
        if (digit >= '0' && digit <= '9') {
            nibble = static_cast<unsigned int>(digit - '0');
        } else if (digit >= 'A' && digit <= 'F') {
            nibble = static_cast<unsigned int>(digit - 'A' + 10);
        } else if (digit >= 'a' && digit <= 'f') {
            nibble = static_cast<unsigned int>(digit - 'a' + 10);
        } else {
            PutZero();
            return false;
        }
        if (i < kept) words[i / 8] |= nibble << (4 * (i % 8));
    }
    Store(words, kWords, 0);
    return true;
}

// Works from the left, multiplying by 10 and adding each digit: "-120" passes through 1, 12 and
// 120 and is stored with sign -1. An empty text or a lone "-" fails; "-0" succeeds as plain zero,
// because Fit clears its sign.
bool Int::PutString(const char* text) {
    const bool negative = *text == '-';
    if (negative) ++text;
    unsigned int words[kWords] = {};
    if (*text == '\0') {
        PutZero();
        return false;
    }
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') {
            PutZero();
            return false;
        }
        uint64_t carry = static_cast<uint64_t>(*text - '0');
        for (unsigned int& word : words) {
            carry += static_cast<uint64_t>(word) * 10;
            word = static_cast<unsigned int>(carry);
            carry >>= 32;
        }
    }
    Store(words, kWords, negative ? -1 : 0);
    return true;
}

void Int::PutRandom(Random& random, unsigned int bits) {
    if (bits > kBits) bits = kBits;
    unsigned int words[kWords] = {};
    const unsigned int count = (bits + 31) / 32;
    for (unsigned int i = 0; i < count; ++i) words[i] = random.Rand();
    // Cuts the top word to the bits asked for: 40 bits take two words, the second masked with
    // 0xFF. The test also keeps the index valid for 0 bits, when count is 0.
    if (bits % 32 != 0) words[count - 1] &= (1u << (bits % 32)) - 1;
    Store(words, count, 0);
}

void Int::SetWord(unsigned int index, unsigned int value) {
    if (index >= kWords) return;
    const unsigned int count = Count(*this);
    // The words above the top may hold anything: those up to the new one become zero.
    if (index > count) std::memset(_words + count, 0, (index - count) * sizeof *_words);
    _words[index] = value;
    // The search starts at the higher of the written word and the old top, because writing zero to
    // the top word has to lower _top.
    Fit(index >= count ? index : count - 1);
}

void Int::SetBit(unsigned int index) {
    if (index >= kBits) return;
    SetWord(index / 32, _words[index / 32] | (1u << (index % 32)));
}

void Int::ResetBit(unsigned int index) {
    if (index >= kBits) return;
    SetWord(index / 32, _words[index / 32] & ~(1u << (index % 32)));
}

// Moves the bytes of the whole object; memmove allows `other` to be this same object.
void Int::Copy(const Int& other) {
    std::memmove(this, &other, sizeof other);
}

// Fit runs first so that a zero with spare words above it is recognised; zero keeps sign 0.
void Int::Neg() {
    Fit(Count(*this) - 1);
    const bool zero = _top == 0 && _words[0] == 0;
    if (!zero) _sign = _sign == 0 ? -1 : 0;
}

// Zero counts as one bit. With words 0 and 1 the top index is 1, giving 1 * 32 + 1 = 33.
unsigned int Int::Bits() const {
    const unsigned int top = Count(*this) - 1;
    const unsigned int bits = WordBits(_words[top]);
    return top * 32 + (bits == 0 ? 1 : bits);
}

unsigned int Int::Words() const {
    return Count(*this);
}

unsigned int Int::Word(unsigned int index) const {
    return index < kWords ? _words[index] : 0;
}

unsigned int Int::Bit(unsigned int index) const {
    return index < kBits ? (_words[index / 32] >> (index % 32)) & 1u : 0;
}

// Writes exactly `count` big-endian bytes: a short value gets leading zeros and a long one loses
// its high bytes, so 0x010203 in two bytes is 02 03.
void Int::Bin(unsigned char* out, unsigned int count) const {
    for (unsigned int i = 0; i < count; ++i) {
        const unsigned int byte = count - 1 - i;
        out[i] = byte / 4 < Count(*this) ? static_cast<unsigned char>(_words[byte / 4] >> (8 * (byte % 4))) : 0;
    }
}

int Int::CompareAbs(const Int& other) const {
    // Starting from the longer operand makes zero words at the top harmless, as the shorter one
    // reads as zero there.
    const unsigned int count = Count(*this) > Count(other) ? Count(*this) : Count(other);
    for (unsigned int i = count; i-- > 0;) {
        const unsigned int mine = i < Count(*this) ? _words[i] : 0;
        const unsigned int theirs = i < Count(other) ? other._words[i] : 0;
        if (mine != theirs) return mine > theirs ? 1 : -1;
    }
    return 0;
}

int Int::Compare(const Int& other) const {
    // Zero counts as positive whatever its sign word says.
    const bool negative = _sign != 0 && !(Count(*this) == 1 && _words[0] == 0);
    const bool otherNegative = other._sign != 0 && !(Count(other) == 1 && other._words[0] == 0);
    if (negative != otherNegative) return negative ? -1 : 1;
    const int magnitude = CompareAbs(other);
    return negative ? -magnitude : magnitude;
}

void Int::Mul2() {
    ShiftLeft(1);
}

void Int::Div2() {
    ShiftRight(1);
}

void Int::ShiftLeft(unsigned int bits) {
    unsigned int words[kWords] = {};
    if (bits < kBits) {
        const unsigned int wordShift = bits / 32;
        const unsigned int bitShift = bits % 32;
        for (unsigned int i = 0; i < Count(*this) && i + wordShift < kWords; ++i) {
            // The 64-bit value holds both parts of the shifted word: the low half stays at its new
            // index, the high half spills into the next word. For 36 bits the words move up by one
            // and their bits by 4.
            const uint64_t moved = static_cast<uint64_t>(_words[i]) << bitShift;
            words[i + wordShift] |= static_cast<unsigned int>(moved);
            if (i + wordShift + 1 < kWords) words[i + wordShift + 1] |= static_cast<unsigned int>(moved >> 32);
        }
    }
    Store(words, kWords, _sign);
}

void Int::ShiftRight(unsigned int bits) {
    unsigned int words[kWords] = {};
    if (bits < kBits) {
        const unsigned int wordShift = bits / 32;
        const unsigned int bitShift = bits % 32;
        for (unsigned int i = wordShift; i < Count(*this); ++i) {
            // Placing the word in the upper half catches the bits that fall into the word below:
            // 0x12345678 shifted by 8 gives halves 0x00123456 and 0x78000000. The lowest word's
            // fallen bits are dropped, so -3 shifted by 1 is -1.
            const uint64_t moved = (static_cast<uint64_t>(_words[i]) << 32) >> bitShift;
            words[i - wordShift] |= static_cast<unsigned int>(moved >> 32);
            if (i > wordShift) words[i - wordShift - 1] |= static_cast<unsigned int>(moved);
        }
    }
    Store(words, kWords, _sign);
}

void Int::IncrementAbs() {
    const unsigned int one = 1;
    unsigned int words[kWords];
    AddWords(_words, Count(*this), &one, 1, words);
    Store(words, kWords, 0);
}

void Int::DecrementAbs() {
    Int one;
    one.PutOne();
    SubAbs(one);
}

void Int::AddAbs(const Int& other) {
    unsigned int words[kWords];
    AddWords(_words, Count(*this), other._words, Count(other), words);
    Store(words, kWords, 0);
}

// Subtracts the smaller magnitude from the larger, as SubWords requires, and records the order in
// the sign: 3 and 5 give -2, whatever signs they had.
void Int::SubAbs(const Int& other) {
    unsigned int words[kWords];
    if (CompareAbs(other) >= 0) {
        SubWords(_words, Count(*this), other._words, Count(other), words);
        Store(words, kWords, 0);
    } else {
        SubWords(other._words, Count(other), _words, Count(*this), words);
        Store(words, kWords, -1);
    }
}

void Int::Increment() {
    Int one;
    one.PutOne();
    AddSigned(one, false);
}

void Int::Decrement() {
    Int one;
    one.PutOne();
    AddSigned(one, true);
}

void Int::Add(const Int& other) {
    AddSigned(other, false);
}

void Int::Sub(const Int& other) {
    AddSigned(other, true);
}

void Int::AddSigned(const Int& other, bool subtract) {
    const bool negative = _sign != 0;
    // Subtracting is adding the negated operand. Both signs are read before anything changes,
    // since `other` may be this object and AddAbs and SubAbs reset _sign.
    const bool otherNegative = (other._sign != 0) != subtract;
    const int sign = _sign;
    if (negative == otherNegative) {
        AddAbs(other);
        Store(_words, Count(*this), sign);
        return;
    }
    // Opposite signs: the magnitudes' difference, with the sign of the larger one.
    const int larger = CompareAbs(other);
    SubAbs(other);
    // For 3 + (-5) the other magnitude is larger, so the 2 takes its sign and gives -2. Equal
    // magnitudes leave zero, whose sign Fit clears.
    Store(_words, Count(*this), larger >= 0 ? sign : (otherNegative ? -1 : 0));
}

// Gives the inverse modulo 2^32, or 0 for an even value, which has none. An odd value is its own
// inverse modulo 8, which supplies the first 3 bits; for 3 the first step gives 3 * (2 - 9) = -21,
// and 3 * -21 = -63 is 1 modulo 64.
unsigned int Int::MulInvWord(unsigned int value) {
    if ((value & 1u) == 0) return 0;
    // Newton's iteration doubles the correct low bits each step: 3, 6, 12, 24, 48.
    unsigned int inverse = value;
    for (int i = 0; i < 4; ++i) inverse *= 2u - value * inverse;
    return inverse;
}

// `words` may be _words itself, as in AddSigned, hence memmove. Zeroing the rest lets Fit search
// down from the last word of the capacity.
void Int::Store(const unsigned int* words, unsigned int count, int sign) {
    const unsigned int kept = count < kWords ? count : kWords;
    std::memmove(_words, words, kept * sizeof *words);
    std::memset(_words + kept, 0, (kWords - kept) * sizeof *words);
    _guard = 0;
    _sign = sign;
    Fit(kWords - 1);
}

// Words above `last` are not looked at, so the caller must know that none of them counts. Words 0,
// 0, 5, 0 with `last` 3 give _top 2 and _low 2; for zero both are 0.
void Int::Fit(unsigned int last) {
    unsigned int top = last;
    while (top > 0 && _words[top] == 0) --top;
    unsigned int low = 0;
    while (low < top && _words[low] == 0) ++low;
    _top = static_cast<int>(top);
    _low = static_cast<int>(low);
    if (top == 0 && _words[0] == 0) _sign = 0;
}

}  // namespace Tarvinox
