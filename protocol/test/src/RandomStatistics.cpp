/*
 * Counts bits and runs in a stream of random bytes and judges the counts of the FIPS 140-2
 * monobit, poker and runs tests. Counting goes through two lookup tables, and the verdicts are
 * separate functions that compare plain numbers with fixed limits. Those limits fit a stream of
 * 20,000 bits, so a caller must count over 2,500 bytes, or 5,000 nybbles, before asking for a
 * verdict.
 */
#include "RandomStatistics.h"

#include <algorithm>

const uint32_t g_uByteOnes[256] = {
    0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,
    1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5,
    1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5,
    2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6,
    1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5,
    2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6,
    2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6,
    3, 4, 4, 5, 4, 5, 5, 6, 4, 5, 5, 6, 5, 6, 6, 7,
    1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5,
    2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6,
    2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6,
    3, 4, 4, 5, 4, 5, 5, 6, 4, 5, 5, 6, 5, 6, 6, 7,
    2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6,
    3, 4, 4, 5, 4, 5, 5, 6, 4, 5, 5, 6, 5, 6, 6, 7,
    3, 4, 4, 5, 4, 5, 5, 6, 4, 5, 5, 6, 5, 6, 6, 7,
    4, 5, 5, 6, 5, 6, 6, 7, 5, 6, 6, 7, 6, 7, 7, 8,
};

// The lengths of the runs of equal bits in each byte value below 128, from the top bit down, with
// zeros after the last run. Index 5, binary 00000101, holds 5, 1, 1, 1. A row adds up to 8 and
// starts with a run of zero bits. A byte from 128 up uses the row of its complement, which has the
// same lengths with the bit values swapped.
const unsigned char g_ucByteRuns[128][8] = {
    {8, 0, 0, 0, 0, 0, 0, 0}, {7, 1, 0, 0, 0, 0, 0, 0}, {6, 1, 1, 0, 0, 0, 0, 0}, {6, 2, 0, 0, 0, 0, 0, 0},
    {5, 1, 2, 0, 0, 0, 0, 0}, {5, 1, 1, 1, 0, 0, 0, 0}, {5, 2, 1, 0, 0, 0, 0, 0}, {5, 3, 0, 0, 0, 0, 0, 0},
    {4, 1, 3, 0, 0, 0, 0, 0}, {4, 1, 2, 1, 0, 0, 0, 0}, {4, 1, 1, 1, 1, 0, 0, 0}, {4, 1, 1, 2, 0, 0, 0, 0},
    {4, 2, 2, 0, 0, 0, 0, 0}, {4, 2, 1, 1, 0, 0, 0, 0}, {4, 3, 1, 0, 0, 0, 0, 0}, {4, 4, 0, 0, 0, 0, 0, 0},
    {3, 1, 4, 0, 0, 0, 0, 0}, {3, 1, 3, 1, 0, 0, 0, 0}, {3, 1, 2, 1, 1, 0, 0, 0}, {3, 1, 2, 2, 0, 0, 0, 0},
    {3, 1, 1, 1, 2, 0, 0, 0}, {3, 1, 1, 1, 1, 1, 0, 0}, {3, 1, 1, 2, 1, 0, 0, 0}, {3, 1, 1, 3, 0, 0, 0, 0},
    {3, 2, 3, 0, 0, 0, 0, 0}, {3, 2, 2, 1, 0, 0, 0, 0}, {3, 2, 1, 1, 1, 0, 0, 0}, {3, 2, 1, 2, 0, 0, 0, 0},
    {3, 3, 2, 0, 0, 0, 0, 0}, {3, 3, 1, 1, 0, 0, 0, 0}, {3, 4, 1, 0, 0, 0, 0, 0}, {3, 5, 0, 0, 0, 0, 0, 0},
    {2, 1, 5, 0, 0, 0, 0, 0}, {2, 1, 4, 1, 0, 0, 0, 0}, {2, 1, 3, 1, 1, 0, 0, 0}, {2, 1, 3, 2, 0, 0, 0, 0},
    {2, 1, 2, 1, 2, 0, 0, 0}, {2, 1, 2, 1, 1, 1, 0, 0}, {2, 1, 2, 2, 1, 0, 0, 0}, {2, 1, 2, 3, 0, 0, 0, 0},
    {2, 1, 1, 1, 3, 0, 0, 0}, {2, 1, 1, 1, 2, 1, 0, 0}, {2, 1, 1, 1, 1, 1, 1, 0}, {2, 1, 1, 1, 1, 2, 0, 0},
    {2, 1, 1, 2, 2, 0, 0, 0}, {2, 1, 1, 2, 1, 1, 0, 0}, {2, 1, 1, 3, 1, 0, 0, 0}, {2, 1, 1, 4, 0, 0, 0, 0},
    {2, 2, 4, 0, 0, 0, 0, 0}, {2, 2, 3, 1, 0, 0, 0, 0}, {2, 2, 2, 1, 1, 0, 0, 0}, {2, 2, 2, 2, 0, 0, 0, 0},
    {2, 2, 1, 1, 2, 0, 0, 0}, {2, 2, 1, 1, 1, 1, 0, 0}, {2, 2, 1, 2, 1, 0, 0, 0}, {2, 2, 1, 3, 0, 0, 0, 0},
    {2, 3, 3, 0, 0, 0, 0, 0}, {2, 3, 2, 1, 0, 0, 0, 0}, {2, 3, 1, 1, 1, 0, 0, 0}, {2, 3, 1, 2, 0, 0, 0, 0},
    {2, 4, 2, 0, 0, 0, 0, 0}, {2, 4, 1, 1, 0, 0, 0, 0}, {2, 5, 1, 0, 0, 0, 0, 0}, {2, 6, 0, 0, 0, 0, 0, 0},
    {1, 1, 6, 0, 0, 0, 0, 0}, {1, 1, 5, 1, 0, 0, 0, 0}, {1, 1, 4, 1, 1, 0, 0, 0}, {1, 1, 4, 2, 0, 0, 0, 0},
    {1, 1, 3, 1, 2, 0, 0, 0}, {1, 1, 3, 1, 1, 1, 0, 0}, {1, 1, 3, 2, 1, 0, 0, 0}, {1, 1, 3, 3, 0, 0, 0, 0},
    {1, 1, 2, 1, 3, 0, 0, 0}, {1, 1, 2, 1, 2, 1, 0, 0}, {1, 1, 2, 1, 1, 1, 1, 0}, {1, 1, 2, 1, 1, 2, 0, 0},
    {1, 1, 2, 2, 2, 0, 0, 0}, {1, 1, 2, 2, 1, 1, 0, 0}, {1, 1, 2, 3, 1, 0, 0, 0}, {1, 1, 2, 4, 0, 0, 0, 0},
    {1, 1, 1, 1, 4, 0, 0, 0}, {1, 1, 1, 1, 3, 1, 0, 0}, {1, 1, 1, 1, 2, 1, 1, 0}, {1, 1, 1, 1, 2, 2, 0, 0},
    {1, 1, 1, 1, 1, 1, 2, 0}, {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 2, 1, 0}, {1, 1, 1, 1, 1, 3, 0, 0},
    {1, 1, 1, 2, 3, 0, 0, 0}, {1, 1, 1, 2, 2, 1, 0, 0}, {1, 1, 1, 2, 1, 1, 1, 0}, {1, 1, 1, 2, 1, 2, 0, 0},
    {1, 1, 1, 3, 2, 0, 0, 0}, {1, 1, 1, 3, 1, 1, 0, 0}, {1, 1, 1, 4, 1, 0, 0, 0}, {1, 1, 1, 5, 0, 0, 0, 0},
    {1, 2, 5, 0, 0, 0, 0, 0}, {1, 2, 4, 1, 0, 0, 0, 0}, {1, 2, 3, 1, 1, 0, 0, 0}, {1, 2, 3, 2, 0, 0, 0, 0},
    {1, 2, 2, 1, 2, 0, 0, 0}, {1, 2, 2, 1, 1, 1, 0, 0}, {1, 2, 2, 2, 1, 0, 0, 0}, {1, 2, 2, 3, 0, 0, 0, 0},
    {1, 2, 1, 1, 3, 0, 0, 0}, {1, 2, 1, 1, 2, 1, 0, 0}, {1, 2, 1, 1, 1, 1, 1, 0}, {1, 2, 1, 1, 1, 2, 0, 0},
    {1, 2, 1, 2, 2, 0, 0, 0}, {1, 2, 1, 2, 1, 1, 0, 0}, {1, 2, 1, 3, 1, 0, 0, 0}, {1, 2, 1, 4, 0, 0, 0, 0},
    {1, 3, 4, 0, 0, 0, 0, 0}, {1, 3, 3, 1, 0, 0, 0, 0}, {1, 3, 2, 1, 1, 0, 0, 0}, {1, 3, 2, 2, 0, 0, 0, 0},
    {1, 3, 1, 1, 2, 0, 0, 0}, {1, 3, 1, 1, 1, 1, 0, 0}, {1, 3, 1, 2, 1, 0, 0, 0}, {1, 3, 1, 3, 0, 0, 0, 0},
    {1, 4, 3, 0, 0, 0, 0, 0}, {1, 4, 2, 1, 0, 0, 0, 0}, {1, 4, 1, 1, 1, 0, 0, 0}, {1, 4, 1, 2, 0, 0, 0, 0},
    {1, 5, 2, 0, 0, 0, 0, 0}, {1, 5, 1, 1, 0, 0, 0, 0}, {1, 6, 1, 0, 0, 0, 0, 0}, {1, 7, 0, 0, 0, 0, 0, 0},
};

namespace {

// Runs of this length and longer share one counter and one interval.
constexpr unsigned int kLongRun = 6;

/// The FIPS 140-2 interval of runs of each length, both ends included.
struct RunInterval {
    uint32_t low;
    uint32_t high;
};

// Indexed by capped run length; entry 0 only fills the place, as RunsWithin raises a length of 0
// to 1.
constexpr RunInterval kRunIntervals[kLongRun + 1] = {
    {0, 0}, {2343, 2657}, {1135, 1365}, {542, 708}, {251, 373}, {111, 201}, {111, 201},
};

unsigned int Capped(unsigned int length) {
    return std::min(length, kLongRun);
}

}  // namespace

uint32_t CountOnes(const unsigned char* bytes, unsigned int count) {
    uint32_t ones = 0;
    for (unsigned int i = 0; i < count; ++i) ones += g_uByteOnes[bytes[i]];
    return ones;
}

// A run is counted as soon as a byte shows it, and when the next byte continues it the count moves
// to the longer length. For 0x0F, 0xF0 the ones are first counted as length 4, then moved to the
// counter for 6 and up because 4 + 4 = 8; two zero runs of length 4 remain beside them.
RunCounts CountRuns(const unsigned char* bytes, unsigned int count) {
    RunCounts counts;
    uint32_t* const counters[2] = {counts.zeros, counts.ones};
    unsigned int lastBit = 0;
    unsigned int lastLength = 0;  // capped; 0 before the first byte
    for (unsigned int i = 0; i < count; ++i) {
        const unsigned int top = bytes[i] >> 7;
        // The cast drops the high bits that ~ sets after promotion to int, so the index stays
        // between 0 and 127.
        const unsigned char* runs = g_ucByteRuns[top != 0 ? static_cast<unsigned char>(~bytes[i]) : bytes[i]];
        unsigned int position = 0;
        unsigned int length = 0;
        if (lastLength != 0 && top == lastBit) {
            // The byte's first run goes on with the run the byte before ended in.
            length = Capped(lastLength + runs[0]);
            // At the cap the run already sits in the last counter, so there is nothing to move.
            if (lastLength < kLongRun) {
                --counters[top][lastLength];
                ++counters[top][length];
            }
            position = 1;
        }
        for (; position < 8 && runs[position] != 0; ++position) {
            length = Capped(runs[position]);
            // Runs at even positions have the value of the top bit, those at odd positions the
            // opposite.
            ++counters[position % 2 == 0 ? top : 1 - top][length];
        }
        // Each row has a nonzero first run, so position is at least 1 here and the subtraction
        // cannot wrap.
        const unsigned int lastPosition = position - 1;
        lastBit = lastPosition % 2 == 0 ? top : 1 - top;
        lastLength = length;
    }
    return counts;
}

// Both ends are excluded: 9,726 through 10,274 pass.
bool MonobitWithin(uint32_t ones) {
    return ones > 9725 && ones < 10275;
}

// The factor is 16 / 5000. The most even counts possible, eight of 312 and eight of 313, give a
// sum of 1,562,504 and a result of 0.0128.
double PokerResult(uint64_t sumOfSquares) {
    return 0.0032 * static_cast<double>(sumOfSquares) - 5000.0;
}

bool PokerWithin(uint64_t sumOfSquares) {
    // 5000 x (16 / 5000 x S - 5000) = 16 x S - 25,000,000 against 5000 x 2.16 and 5000 x 46.17.
    const int64_t scaled = 16 * static_cast<int64_t>(sumOfSquares) - 25000000;
    // Whole numbers keep the excluded ends exact: sums 1,563,176 through 1,576,928 pass, so counts
    // that are too even fail just as very uneven ones do.
    return scaled > 10800 && scaled < 230850;
}

bool RunsWithin(unsigned int length, uint32_t count) {
    const RunInterval& interval = kRunIntervals[Capped(std::max(length, 1u))];
    return count >= interval.low && count <= interval.high;
}
