// The pseudo-random generator tests: a sample of the fast generator judged by the FIPS
// 140-2 monobit, poker and runs tests, its speed and optionally its series, and a known
// answer of the ANSI X9.31 generator's step.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <iostream>

#include "MilliTime.h"
#include "RandomSeries.h"
#include "RandomStatistics.h"
#include "TestConsole.h"
#include "Thorvel.h"
#include "UnitTests.h"
#include "X931Vectors.h"

namespace {

// Printed as 80 lines of eight words; the bit distribution uses them all.
constexpr unsigned int kSampleWords = 640;
/// The statistical tests take the first 625 words: 20,000 bits.
constexpr unsigned int kStreamWords = 625;
constexpr unsigned int kStreamBytes = kStreamWords * 4;
// The heading in WriteTiming spells this number out, so the two must change together.
constexpr unsigned int kTimedDraws = 1000000;

// Fills the sample while printing it. The right alignment and zero fill set here stay on the
// stream, and the later writers rely on them for their padded numbers.
void WriteSample(Tarvinox::Random& random, uint32_t* sample) {
    std::cout << std::hex << std::right << std::setfill('0');
    for (unsigned int line = 0; line < kSampleWords / 8; ++line) {
        for (unsigned int i = 0; i < 8; ++i) {
            sample[line * 8 + i] = random.Rand();
            std::cout << ' ' << std::setw(8) << sample[line * 8 + i];
        }
        std::cout << '\n';
    }
}

// Counts for each of the 32 bit positions how many sample words have it set, and prints the
// position's mask with that share. A share below 0.45 or from 0.55 up is marked with '!', so of
// 640 words a count of 288 through 351 stays unmarked.
void WriteBitDistribution(const uint32_t* sample) {
    std::cout << '\n' << "Random Distribution by Bit" << '\n' << '\n';
    std::cout << std::defaultfloat << std::setprecision(5);
    double sum = 0;
    for (unsigned int bit = 0; bit < 32; ++bit) {
        const uint32_t mask = 1u << bit;
        unsigned int set = 0;
        for (unsigned int i = 0; i < kSampleWords; ++i) set += (sample[i] & mask) != 0 ? 1 : 0;
        const double fraction = static_cast<double>(set) / kSampleWords;
        sum += fraction;
        std::cout << ' ' << std::hex << std::setw(8) << mask << " = " << fraction
                  << (fraction < 0.45 || fraction >= 0.55 ? '!' : ' ') << '\n';
    }
    // 0.03125 is 1 / 32, which turns the sum into the mean over the bit positions.
    std::cout << '\n' << " Average Distribution by Bit = " << sum * 0.03125 << '\n';
}

void WriteMonobit(const unsigned char* stream) {
    std::cout << '\n' << "Counting 1's in 20,000 bit stream ('monobit' test)" << '\n' << '\n';
    const uint32_t ones = CountOnes(stream, kStreamBytes);
    std::cout << " Total ones in 20,000 random bits = " << std::dec << ones << '\n';
    std::cout << " This is " << (MonobitWithin(ones) ? "within" : "outside")
              << " the FIPS 140-2 acceptable range of 9,725 to 10,275" << '\n';
}

// Splits the first 625 words into 5,000 nybbles and sums the squares of the 16 counts. Reading
// words instead of the byte stream makes no difference, because the order of the nybbles does not
// affect the counts. The result prints with the precision WriteBitDistribution left on the stream.
void WritePoker(const uint32_t* sample) {
    std::cout << '\n' << "Counting distinct nybbles in 20,000 bit stream ('poker' test)" << '\n' << '\n';
    uint32_t counts[16] = {};
    for (unsigned int i = 0; i < kStreamWords; ++i) {
        for (unsigned int shift = 0; shift < 32; shift += 4) ++counts[(sample[i] >> shift) & 0xf];
    }
    uint64_t sumOfSquares = 0;
    for (unsigned int value = 0; value < 16; ++value) {
        std::cout << ' ' << std::hex << std::setw(2) << value << " : " << std::dec << counts[value] << '\n';
        sumOfSquares += static_cast<uint64_t>(counts[value]) * counts[value];
    }
    std::cout << '\n' << " Poker test result = " << PokerResult(sumOfSquares) << '\n';
    std::cout << " This is " << (PokerWithin(sumOfSquares) ? "within" : "outside")
              << " the FIPS 140-2 acceptable range of 2.16 to 46.17" << '\n';
}

const char* RunsVerdict(unsigned int length, uint32_t count) {
    return RunsWithin(length, count) ? "OK" : "FAIL";
}

void WriteRuns(const unsigned char* stream) {
    std::cout << '\n' << "Counting length of 1's ('runs' test)" << '\n' << '\n';
    const RunCounts runs = CountRuns(stream, kStreamBytes);
    static const char* const kFormats[] = {
        " 1 one  = %4d %4s   1 zero  = %4d %4s\n", " 2 ones = %4d %4s   2 zeros = %4d %4s\n",
        " 3 ones = %4d %4s   3 zeros = %4d %4s\n", " 4 ones = %4d %4s   4 zeros = %4d %4s\n",
        " 5 ones = %4d %4s   5 zeros = %4d %4s\n", ">5 ones = %4d %4s  >5 zeros = %4d %4s\n",
    };
    // The lines below go through printf, so text waiting in cout must go out first; the fflush
    // after the loop does the same for what cout writes next.
    std::cout.flush();
    // Entry 6 holds the runs of six and more, which the last format prints as >5.
    for (unsigned int length = 1; length <= 6; ++length) {
        std::printf(kFormats[length - 1], static_cast<int>(runs.ones[length]), RunsVerdict(length, runs.ones[length]),
                    static_cast<int>(runs.zeros[length]), RunsVerdict(length, runs.zeros[length]));
    }
    std::fflush(stdout);
}

// MilliStamp counts whole milliseconds, so only a long loop gives a usable average: 5 ms in all
// prints as 0.000005ms. It reads the wall clock, so a clock change during the loop alters the
// result.
void WriteTiming(Tarvinox::Random& random) {
    std::cout << '\n' << "Measuring duration of 1,000,000 iterations of Random()" << '\n' << '\n';
    const long long start = MilliStamp();
    for (unsigned int i = 0; i < kTimedDraws; ++i) random.Rand();
    const double elapsed = static_cast<double>(MilliStamp() - start);
    std::cout << " Random() time: " << std::defaultfloat << std::setprecision(5) << elapsed
              << "ms  avg: " << std::fixed << std::setprecision(6) << elapsed / kTimedDraws << "ms" << '\n';
}

}  // namespace

// One sample feeds all the statistical steps: the bit distribution and poker test read it as
// words, the monobit and runs tests as bytes. WriteSample must therefore run first, and the stream
// must be built before WriteMonobit.
void TestRandom() {
    Tarvinox::Random random;
    random.Init();
    WriteRule();
    std::cout << "Testing Fast Pseudo-Random Number Generation" << '\n';
    WriteRule();
    std::cout << '\n' << "Testing Random::Rand()" << '\n' << '\n';

    uint32_t sample[kSampleWords] = {};
    WriteSample(random, sample);
    Prompt();
    WriteBitDistribution(sample);
    Prompt();

    // The stream of the statistical tests: the words' bytes, least significant first.
    unsigned char stream[kStreamBytes] = {};
    // Shifting gives the same byte order on any machine: 0x12345678 becomes 78 56 34 12.
    for (unsigned int i = 0; i < kStreamBytes; ++i) {
        stream[i] = static_cast<unsigned char>(sample[i / 4] >> (8 * (i % 4)));
    }
    WriteMonobit(stream);
    Prompt();
    WritePoker(sample);
    Prompt();
    WriteRuns(stream);
    Prompt();
    WriteTiming(random);
    Prompt();

    if (g_uSeries != 0) {
        // Captured by reference, so the series goes on with the generator object that made the
        // sample.
        MeasureSeries([&random] { return random.Rand(); });
        Prompt();
    }
    std::cout << '\n' << "End of fast pseudo-random number tests" << '\n' << '\n';
    // The console's format is shared by the tests and never restored; the tests after this
    // one find it in this state.
    std::cout << std::left << std::scientific;
    Prompt();
}

// The step is computed here with DES3 from a fixed key, DT and V, so the OK or FAIL line speaks
// for the cipher and the formula. The draws from the PRNG object after it are not compared with
// anything.
void TestANSIPRNG() {
    Tarvinox::PRNG prng;
    Tarvinox::DES3 des3;
    WriteRule();
    std::cout << "Testing ANSI X9.31 Pseudo-Random Number Generation" << '\n';
    WriteRule();
    std::cout << '\n';

    // One step of the generator: I = E(DT), R = E(I xor V).
    constexpr unsigned int kBlock = 8;
    des3.SetKey(X931_TDES_KEY);
    unsigned char intermediate[kBlock] = {};
    des3.Encrypt(X931_TDES_DT, intermediate);
    unsigned char mixed[kBlock] = {};
    for (unsigned int i = 0; i < kBlock; ++i) mixed[i] = intermediate[i] ^ X931_TDES_V[i];
    unsigned char output[kBlock] = {};
    des3.Encrypt(mixed, output);
    std::cout << (std::memcmp(output, X931_TDES_R, kBlock) == 0 ? "OK" : "FAIL") << " ANSI X9.31 1 of 1" << '\n';

    unsigned int word = 0;
    prng.GetRandomWord(&word);
    unsigned char bytes[kBlock] = {};
    prng.GetRandomBytes(bytes, kBlock);

    std::cout << '\n' << "End of ANSI X9.31 pseudo-random number tests" << '\n' << '\n';
    Prompt();
}
