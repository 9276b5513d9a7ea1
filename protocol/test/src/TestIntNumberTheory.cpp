/*
 * Exercises the number theory of Int: common divisors, inverses modulo a number and modulo 2^32,
 * modular exponentiation, prime tests and prime generation. Small cases are checked against known
 * results, or by multiplying an inverse back to 1. For the key timings, MakeKey builds an RSA key
 * once, and CrtLoop then runs the private-key operation on its parts. The operands are mostly the
 * shared bench values, so each test loads what it needs before it starts.
 */
#include <cstdio>
#include <iostream>
#include <utility>

#include "IntBench.h"

using Tarvinox::Int;

namespace {

// The members of each pair are coprime, so the divisor must be 1 and an inverse must exist. The
// larger comes first because MulInvGCD takes the modulus as its first argument.
const unsigned int kCoprimePairs[][2] = {
    {383, 271}, {877, 557}, {1783, 1063}, {3041, 2903}, {0x2DCDB10B, 0x2050D306}};

/// One multiplicative inverse check of the word `value`, labelled `text`.
struct WordInverse {
    unsigned int value;
    const char* label;
};

// The values are all odd, since an even word has no inverse modulo 2^32.
const WordInverse kWordInverses[] = {
    {3, " Int::MulInvWord( 3 ) = "},
    {237, " Int::MulInvWord( 237 ) = "},
    {4911, " Int::MulInvWord( 4911 ) = "},
    {5437, " Int::MulInvWord( 5437 ) = "},
    {38625, " Int::MulInvWord( 38625 ) = "},
    {373823, " Int::MulInvWord( 373823 ) = "},
    {7856321, " Int::MulInvWord( 7856321 ) = "},
    {62489019, " Int::MulInvWord( 62489019 ) = "},
    {3482810481u, " Int::MulInvWord( 3482810481L ) = "},
};

// Looks at the word count and the lowest word but not at the sign.
bool IsOne(const Int& x) {
    return x.Words() == 1 && x.Word(0) == 1;
}

/// A private key in the parts of the Chinese remainder theorem: u = q^-1 mod p and
/// v = p^-1 mod q.
struct CrtKey {
    // dp and dq are the private exponent reduced modulo p - 1 and q - 1. Each half of the
    // operation then works with numbers of about 512 bits instead of 1024.
    Int p, q, dp, dq, u, v;
};

/// The private-key operation on `c`, 100 times, with the signed or the magnitude
/// subtraction; the result is not used.
void CrtLoop(const CrtKey& key, const Int& c, bool signedSubtraction) {
    Int m1;
    Int m2;
    Int h;
    for (int i = 0; i < 100; ++i) {
        m1.MontExp(c, key.dp, key.p);
        m2.MontExp(c, key.dq, key.q);
        // Subtracting the smaller half from the larger keeps h from going negative, so Sub and
        // SubAbs give the same value and differ only in time. With p = 5, q = 7 and the result 23,
        // m1 is 3, m2 is 2 and u is 3: h goes 1, 3, 21 and ends at 23. Equal halves take the other
        // branch, where h is 0 and the result is m1.
        if (m1 > m2) {
            h = m1;
            signedSubtraction ? h.Sub(m2) : h.SubAbs(m2);
            h.Mul(key.u);
            h.Mod(key.p);
            h.Mul(key.q);
            h.AddAbs(m2);
        } else {
            h = m2;
            signedSubtraction ? h.Sub(m1) : h.SubAbs(m1);
            h.Mul(key.v);
            h.Mod(key.q);
            h.Mul(key.p);
            h.AddAbs(m1);
        }
    }
}

/// A 1024-bit key from two 512-bit primes with the smallest of 65537, 17, 7 and 3 that is
/// coprime to phi; `n` the modulus, `e` the public exponent and `d` the private one. false
/// when the generator gives no prime, or no usable pair in 16 tries.
bool MakeKey(IntBench& t, CrtKey& key, Int& n, Int& e, Int& d) {
    Int swap;
    Int phi;
    Int r;
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (!key.p.PutPrime(t.random, 512) || !key.q.PutPrime(t.random, 512)) return false;
        const int order = key.p.Compare(key.q);
        // Equal primes would make n a square, so they use up a try. Otherwise the swap below
        // leaves p smaller than q.
        if (order == 0) continue;
        if (order == 1) {
            swap = key.p;
            key.p = key.q;
            key.q = swap;
        }
        n.Copy(key.p);
        n.Mul(key.q);
        // n had to be formed first, because p and q now hold p - 1 and q - 1 for phi and for
        // reducing d. They are raised again before u and v are computed. A continue in between
        // leaves them lowered, which does no harm since the next try draws both afresh.
        --key.p;
        --key.q;
        phi.Copy(key.p);
        phi.Mul(key.q);
        bool found = false;
        for (const unsigned int exponent : {65537u, 17u, 7u, 3u}) {
            e.PutWord(exponent);
            // One call does two jobs: r receives the common divisor and, when that is 1, d
            // receives the inverse of e modulo phi.
            r.MulInvGCD(phi, e, d);
            if (IsOne(r)) {
                found = true;
                break;
            }
        }
        if (!found) continue;
        // Confirms that e * d mod phi is 1 before the pair is accepted; a failure moves on to the
        // next try.
        r.Copy(e);
        r.Mul(d);
        r.Mod(phi);
        if (!IsOne(r)) continue;
        key.dp.Copy(d);
        key.dp.Mod(key.p);
        key.dq.Copy(d);
        key.dq.Mod(key.q);
        ++key.p;
        ++key.q;
        // These need the primes themselves, hence the increments above. The divisor left in r is
        // ignored because two different primes are coprime.
        r.MulInvGCD(key.p, key.q, key.u);
        r.MulInvGCD(key.q, key.p, key.v);
        return true;
    }
    return false;
}

}  // namespace

void TestIntNumberTheory(IntBench& t) {
    t.report.Heading("Testing Int::GCD()");
    unsigned int number = 1;
    for (const auto& pair : kCoprimePairs) {
        t.a.PutWord(pair[0]);
        t.b.PutWord(pair[1]);
        t.h.GCD(t.a, t.b);
        IntReport::Check(t.h.Word(0) == 1, " Int::GCD()", number++, 5);
    }

    t.report.Heading("Testing Int::MulInvGCD()");
    number = 1;
    for (const auto& pair : kCoprimePairs) {
        t.a.PutWord(pair[0]);
        t.b.PutWord(pair[1]);
        // f receives the inverse of b modulo a, and the next two steps must bring it back to 1.
        // For 383 and 271 the inverse is 106, as 106 * 271 = 28726 = 75 * 383 + 1. The check also
        // reads _top, so that nothing in a higher word goes unnoticed.
        t.h.MulInvGCD(t.a, t.b, t.f);
        t.f.Mul(t.b);
        t.f.Mod(t.a);
        IntReport::Check(t.h._top == 0 && t.h.Word(0) == 1 && t.f._top == 0 && t.f.Word(0) == 1, " Int::MulInvGCD()",
                         number++, 5);
    }
    t.report.Heading("Measuring 1,000 iterations of Int::MulInvGCD()");
    t.a.PutPrime(t.random, 512);
    t.b.PutPrime(t.random, 512);
    // Makes the larger prime the modulus, the same order as in the table of pairs.
    if (t.b > t.a) std::swap(t.a, t.b);
    long long start = MilliStamp();
    for (int i = 0; i < 1000; ++i) t.h.MulInvGCD(t.a, t.b, t.f);
    IntReport::Measurement(" Int::MulInvGCD() time: ", start, MilliStamp(), 1000);

    t.report.Heading("Testing Int::MulInvWord()");
    for (const WordInverse& row : kWordInverses) {
        const unsigned int inverse = Int::MulInvWord(row.value);
        // Unsigned multiplication keeps the low 32 bits, which is arithmetic modulo 2^32. For 3
        // the inverse is 2863311531, and the product 8589934593 = 2 * 2^32 + 1 wraps to 1.
        std::cout << (row.value * inverse == 1 ? "OK" : "FAIL") << row.label << inverse << '\n';
    }
    t.report.Heading("Measuring 1,000,000 iterations of Int::MulInvWord()");
    start = MilliStamp();
    for (int i = 0; i < 1000000; ++i) Int::MulInvWord(3482810481u);
    IntReport::Measurement(" Int::MulInvWord() time: ", start, MilliStamp(), 1000000);

    t.report.Heading("Testing Int::MontMul() and Int::MontExp()");
    t.c.PutWord(17);
    t.d.PutWord(5);
    t.e.PutWord(35);
    t.f.PutWord(29);
    // 17^2 is 9, 17^4 is 11 and 17^5 is 12 modulo 35. Raising 12 to 29 must return 17, because 5 *
    // 29 = 145 = 6 * 24 + 1 and 24 is phi(35). That second call also uses g as both base and
    // result.
    t.g.MontExp(t.c, t.d, t.e);
    IntReport::Check(t.g.Word(0) == 12, " Int::MontExp()", 1, 2);
    t.g.MontExp(t.g, t.f, t.e);
    IntReport::Check(t.g.Word(0) == 17, " Int::MontExp()", 2, 2);
    t.report.Heading("Measuring 1,000 iterations of Int::MontExp() (17^5 mod 35)");
    start = MilliStamp();
    for (int i = 0; i < 1000; ++i) t.g.MontExp(t.c, t.d, t.e);
    IntReport::Measurement(" Int::MontExp() time: ", start, MilliStamp(), 1000);
}

void TestIntKeyTimings(IntBench& t) {
    CrtKey key;
    Int n;
    // g takes the public exponent, f the private one.
    if (!MakeKey(t, key, n, t.g, t.f)) {
        std::cout << "FAIL 1024-bit RSA key set-up: no usable pair of 512-bit primes" << '\n';
        return;
    }

    t.report.Heading("Measuring 100 iterations of Int::MontExp() with large modulus");
    t.c.PutRandom(t.random, 1023);
    long long start = MilliStamp();
    for (int i = 0; i < 100; ++i) t.e.MontExp(t.c, t.f, n);
    IntReport::Measurement(" Int::MontExp() time: ", start, MilliStamp(), 100);

    t.report.Heading("Measuring 100 iterations of Fast Signature with Signed Subtraction");
    start = MilliStamp();
    CrtLoop(key, t.c, true);
    IntReport::Measurement(" Fast Signature time: ", start, MilliStamp(), 100);

    t.report.Heading("Measuring 100 iterations of Fast Decryption with Unsigned Subtraction");
    // A message below 2^510 is smaller than both 512-bit primes, so each half of the decryption
    // yields the message itself. CrtLoop then meets equal halves and a difference of zero.
    t.c.PutRandom(t.random, 510);
    t.e.MontExp(t.c, t.g, n);
    start = MilliStamp();
    CrtLoop(key, t.e, false);
    IntReport::Measurement(" Fast Decryption time: ", start, MilliStamp(), 100);
}

void TestIntPrimes(IntBench& t) {
    t.report.Heading("Testing Int::IsPrime()");
    // The rows take in 0 and 1, which are not prime, the even prime 2, and 9572039759, which needs
    // two words.
    const struct {
        const char* value;
        bool prime;
    } rows[] = {{"0", false},   {"1", false},    {"2", true},     {"3", true},
                {"997", true},  {"2000", false}, {"55555", false}, {"9572039759", true}};
    unsigned int number = 1;
    for (const auto& row : rows) {
        t.c.PutString(row.value);
        IntReport::Check((t.c.IsPrime() != 0) == row.prime, " Int::IsPrime()", number++, 8);
    }

    t.report.Heading("Testing Int::PutPrime()");
    for (const unsigned int bits : {32u, 64u, 128u, 256u, 512u}) {
        std::cout << "Testing Int::PutPrime() " << bits << "-bit prime-number generation..." << '\n' << '\n';
        long long total = 0;
        for (unsigned int attempt = 1; attempt <= 8; ++attempt) {
            const long long start = MilliStamp();
            const bool made = t.c.PutPrime(t.random, bits);
            const long long elapsed = MilliStamp() - start;
            total += elapsed;
            // Judged apart from the generator's own check: a prime of exactly the asked size.
            const bool ok = made && t.c.IsPrime() != 0 && t.c.Bits() == bits;
            std::cout << (ok ? "OK" : "FAIL") << " Int::PutPrime( " << bits << " ) " << attempt
                      << " of 8 (" << elapsed << "ms)" << '\n'
                      << std::flush;
            // Words are printed from the highest down, padded to eight digits so that inner zeros
            // stay visible. This line uses printf while its neighbours use cout, so each stream is
            // flushed before the other writes, which keeps the output in order.
            for (unsigned int word = t.c.Words(); word-- > 0;) std::printf("%08X", t.c.Word(word));
            std::fflush(stdout);
            std::cout << '\n';
        }
        std::cout << '\n' << "Average: " << total / 8 << "ms" << '\n' << '\n';
    }
}
