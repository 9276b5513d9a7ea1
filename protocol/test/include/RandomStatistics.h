#pragma once

#include <cstdint>

/// The FIPS 140-2 statistical tests of the fast pseudo-random test on a stream of 20,000
/// bits (2,500 bytes), counted byte by byte through two tables.

/// Entry i is the number of 1 bits of the byte value i.
extern const uint32_t g_uByteOnes[256];
/// Entry i, for a byte value i whose top bit is 0, lists the lengths of its successive runs
/// of equal bits from the most significant bit down, then zero bytes up to 8.
extern const unsigned char g_ucByteRuns[128][8];

/// Runs counted by length: index 1 to 5, and 6 for six or more; index 0 is not used.
struct RunCounts {
    uint32_t ones[7] = {};
    uint32_t zeros[7] = {};
};

/// The 1 bits of the `count` bytes at `bytes`.
uint32_t CountOnes(const unsigned char* bytes, unsigned int count);

/// The runs of equal bits of the `count` bytes at `bytes`, each byte read from its most
/// significant bit down. A run goes on across byte boundaries and is counted once.
RunCounts CountRuns(const unsigned char* bytes, unsigned int count);

/// Whether `ones`, of 20,000 bits, lies strictly between 9,725 and 10,275.
bool MonobitWithin(uint32_t ones);

/// The poker statistic of 5,000 nibbles from the sum of the squares of the 16 nibble
/// counts: 16 / 5000 x `sumOfSquares` - 5000.
double PokerResult(uint64_t sumOfSquares);

/// Whether the poker statistic lies strictly between 2.16 and 46.17; judged in whole
/// numbers, so a result on a bound is outside however it rounds.
bool PokerWithin(uint64_t sumOfSquares);

/// Whether `count` runs of `length` (1 to 5, or 6 for six or more) lie in the FIPS 140-2
/// interval for that length, ends included.
bool RunsWithin(unsigned int length, uint32_t count);
