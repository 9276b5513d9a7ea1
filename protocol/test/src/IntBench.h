#pragma once

// The working values of the multi-precision integer test and its groups, in the order the
// test runs them.

#include <initializer_list>

#include "IntReport.h"
#include "Thorvel.h"

/// The eight working values, the generator and the report of one run of the test.
struct IntBench {
    Tarvinox::Int a, b, c, d, e, f, g, h;
    Tarvinox::Random random;
    IntReport report;
};

/// Sets the listed low words of `x` and its top (the last listed word) and low directly,
/// as the test's set-ups do; the words above keep what they held.
void SetWords(Tarvinox::Int& x, std::initializer_list<unsigned int> words, int low = 0);
/// PutZero, then all 257 words 0xFFFFFFFF and the top 256.
void SetAllOnes(Tarvinox::Int& x);

/// Bits, Bytes, Words, Bit, Word, SetBit, ResetBit, Bin.
void TestIntLayout(IntBench& t);
/// The setters, Copy, Compare, Neg, Mul2, Div2 and the shifts.
void TestIntSetters(IntBench& t);
/// IncrementAbs and DecrementAbs.
void TestIntAbsSteps(IntBench& t);
/// AddAbs and SubAbs, or Add and Sub on the same rows.
void TestIntAdditions(IntBench& t, bool signedForm);
/// MulAbs, DivAbs and ModAbs, or Mul, Div and Mod on the same rows.
void TestIntProducts(IntBench& t, bool signedForm);
/// Increment and Decrement.
void TestIntSignedSteps(IntBench& t);
/// GCD, MulInvGCD, MulInvWord and MontExp with their measurements.
void TestIntNumberTheory(IntBench& t);
/// The RSA key set-up and the three large measurements.
void TestIntKeyTimings(IntBench& t);
/// IsPrime and prime generation.
void TestIntPrimes(IntBench& t);
