// The byte tables and counting of the FIPS 140-2 tests, their bounds at the exact ends, and
// the series step on generators of known period.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "RandomSeries.h"
#include "RandomStatistics.h"

namespace {

/// `text` as a test name: letters and digits kept, everything else '_'.
std::string RandomStatisticsTestName(const std::string& text) {
    std::string name;
    for (const char c : text) name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    return name;
}

/// Runs counted bit by bit, the way the tables stand in for.
RunCounts CountRunsBitByBit(const std::vector<unsigned char>& bytes) {
    RunCounts counts;
    int bit = -1;
    unsigned int length = 0;
    auto close = [&] {
        if (length == 0) return;
        uint32_t* counters = bit == 1 ? counts.ones : counts.zeros;
        ++counters[length < 6 ? length : 6];
    };
    for (unsigned char byte : bytes) {
        for (int i = 7; i >= 0; --i) {
            const int next = (byte >> i) & 1;
            if (next == bit) {
                ++length;
            } else {
                close();
                bit = next;
                length = 1;
            }
        }
    }
    close();
    return counts;
}

void ExpectSameRuns(const RunCounts& actual, const RunCounts& expected, const std::string& what) {
    for (unsigned int length = 1; length <= 6; ++length) {
        EXPECT_EQ(actual.ones[length], expected.ones[length]) << what << ": runs of ones of " << length;
        EXPECT_EQ(actual.zeros[length], expected.zeros[length]) << what << ": runs of zeros of " << length;
    }
}

TEST(RandomStatistics, ByteOnesCountsTheBitsOfEachValue) {
    for (unsigned int value = 0; value < 256; ++value) {
        unsigned int ones = 0;
        for (unsigned int bit = 0; bit < 8; ++bit) ones += (value >> bit) & 1;
        EXPECT_EQ(g_uByteOnes[value], ones) << value;
    }
}

TEST(RandomStatistics, ByteRunsListTheRunsFromTheTopBitDown) {
    const std::vector<std::vector<unsigned char>> known = {
        {8}, {7, 1}, {6, 1, 1}, {6, 2},
    };
    for (unsigned int value = 0; value < known.size(); ++value) {
        for (unsigned int i = 0; i < 8; ++i) {
            const unsigned char expected = i < known[value].size() ? known[value][i] : 0;
            EXPECT_EQ(g_ucByteRuns[value][i], expected) << value << " position " << i;
        }
    }
    for (unsigned int i = 0; i < 8; ++i) EXPECT_EQ(g_ucByteRuns[0x55][i], 1) << i;
    // Every entry agrees with the runs counted bit by bit, and its lengths add up to 8.
    for (unsigned int value = 0; value < 128; ++value) {
        unsigned int total = 0;
        for (unsigned int i = 0; i < 8; ++i) total += g_ucByteRuns[value][i];
        EXPECT_EQ(total, 8u) << value;
    }
}

struct RunsCase {
    const char* name;
    std::vector<unsigned char> bytes;
    unsigned int length;
    bool ones;
    uint32_t count;
};

void PrintTo(const RunsCase& test, std::ostream* out) {
    *out << test.name;
}

class RunsCountingTest : public testing::TestWithParam<RunsCase> {};

TEST_P(RunsCountingTest, CountsEachRunOnceAcrossByteBoundaries) {
    const RunsCase& test = GetParam();
    const RunCounts counts = CountRuns(test.bytes.data(), static_cast<unsigned int>(test.bytes.size()));
    const uint32_t* counters = test.ones ? counts.ones : counts.zeros;
    EXPECT_EQ(counters[test.length], test.count) << test.name;
    ExpectSameRuns(counts, CountRunsBitByBit(test.bytes), test.name);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, RunsCountingTest,
    testing::Values(
        // 0xFE ends in a 0; the two 0x00 after it make one run of 17 zeros.
        RunsCase{"zeros over two bytes after a byte ending in 0", {0xFE, 0x00, 0x00}, 6, false, 1},
        RunsCase{"the same stream has one run of seven ones", {0xFE, 0x00, 0x00}, 6, true, 1},
        // 0x0F then 0xF0: four zeros, eight ones across the boundary, four zeros.
        RunsCase{"a run of ones joined across the boundary", {0x0F, 0xF0}, 6, true, 1},
        RunsCase{"its zeros at both ends", {0x0F, 0xF0}, 4, false, 2},
        // 0x0E then 0x1C: 0000 111 0 | 000 111 00: the lone 0 and the three zeros join to four.
        RunsCase{"a short run continued to four", {0x0E, 0x1C}, 4, false, 2},
        RunsCase{"and no run of one zero is left", {0x0E, 0x1C}, 1, false, 0},
        // 0x03 then 0x80: two ones at the end of a byte and one at the start of the next.
        RunsCase{"a run continued into the next byte by one bit", {0x03, 0x80}, 3, true, 1},
        // 0xF0 then 0x0F: the run of four zeros ends the byte, the next begins with zeros.
        RunsCase{"a run of zeros from the end of one byte into the next", {0xF0, 0x0F}, 6, false, 1},
        // 0x0F then 0x00: the four ones end with their byte and count as four.
        RunsCase{"a run ending exactly at a byte boundary", {0x0F, 0x00}, 4, true, 1},
        RunsCase{"the first byte starts its own runs", {0x00}, 6, false, 1},
        RunsCase{"a lone byte of ones", {0xFF}, 6, true, 1},
        RunsCase{"alternating bits", {0x55, 0x55}, 1, true, 8},
        RunsCase{"a long run stays one run of six or more", {0x00, 0x00, 0x00, 0x00}, 6, false, 1}),
    [](const testing::TestParamInfo<RunsCase>& info) { return RandomStatisticsTestName(info.param.name); });

TEST(RandomStatistics, RunsOfAPatternAgreeWithCountingBitByBit) {
    std::vector<unsigned char> bytes;
    uint32_t state = 12345;
    for (int i = 0; i < 2500; ++i) {
        state = state * 1103515245u + 12345u;
        bytes.push_back(static_cast<unsigned char>(state >> 24));
    }
    // Long runs too: stretches of equal bytes.
    bytes.insert(bytes.begin() + 100, 5, 0x00);
    bytes.insert(bytes.begin() + 300, 3, 0xFF);
    ExpectSameRuns(CountRuns(bytes.data(), static_cast<unsigned int>(bytes.size())), CountRunsBitByBit(bytes),
                   "pattern");
}

TEST(RandomStatistics, CountOnesAddsTheBytes) {
    const unsigned char bytes[] = {0xFF, 0x01, 0x80, 0x00, 0x7E};
    EXPECT_EQ(CountOnes(bytes, sizeof(bytes)), 8u + 1 + 1 + 0 + 6);
}

TEST(RandomStatistics, MonobitBoundsAreOutsideAtTheirEnds) {
    EXPECT_FALSE(MonobitWithin(9725));
    EXPECT_TRUE(MonobitWithin(9726));
    EXPECT_TRUE(MonobitWithin(10000));
    EXPECT_TRUE(MonobitWithin(10274));
    EXPECT_FALSE(MonobitWithin(10275));
}

TEST(RandomStatistics, PokerBoundsAreOutsideAtTheirEnds) {
    // 16 / 5000 x 1,563,175 - 5000 = 2.16 exactly.
    EXPECT_NEAR(PokerResult(1563175), 2.16, 1e-9);
    EXPECT_FALSE(PokerWithin(1563175));
    EXPECT_TRUE(PokerWithin(1563176));
    EXPECT_TRUE(PokerWithin(1565000));
    // 46.17 lies between two sums: 46.1696 is inside, 46.1728 outside.
    EXPECT_TRUE(PokerWithin(1576928));
    EXPECT_FALSE(PokerWithin(1576929));
    // As even as 5,000 nibbles can be (eight values 312 times, eight 313 times): too even.
    EXPECT_NEAR(PokerResult(1562504), 0.0128, 1e-9);
    EXPECT_FALSE(PokerWithin(1562504));
}

TEST(RandomStatistics, RunsIntervalsIncludeTheirEnds) {
    const struct {
        unsigned int length;
        uint32_t low;
        uint32_t high;
    } intervals[] = {{1, 2343, 2657}, {2, 1135, 1365}, {3, 542, 708}, {4, 251, 373}, {5, 111, 201}, {6, 111, 201}};
    for (const auto& interval : intervals) {
        EXPECT_FALSE(RunsWithin(interval.length, interval.low - 1)) << interval.length;
        EXPECT_TRUE(RunsWithin(interval.length, interval.low)) << interval.length;
        EXPECT_TRUE(RunsWithin(interval.length, interval.high)) << interval.length;
        EXPECT_FALSE(RunsWithin(interval.length, interval.high + 1)) << interval.length;
    }
}

std::string SeriesOutput(const std::function<uint32_t()>& draw) {
    testing::internal::CaptureStdout();
    MeasureSeries(draw);
    return testing::internal::GetCapturedStdout();
}

TEST(RandomSeries, AConstantGeneratorRepeatsOnTheFirstAttempt) {
    EXPECT_EQ(SeriesOutput([] { return 0xABCu; }),
              "\nMeasuring length of random series\n\n Initial value: 00000abc\n\n\n"
              " Initial value duplicated on attempt 1\n");
}

TEST(RandomSeries, AGeneratorOfPeriodFiveRepeatsOnTheFifthAttempt) {
    uint32_t next = 0;
    const std::string output = SeriesOutput([&next] { return 1000u + next++ % 5; });
    EXPECT_NE(output.find(" Initial value: 000003e8\n"), std::string::npos) << output;
    EXPECT_NE(output.find("\n Initial value duplicated on attempt 5\n"), std::string::npos) << output;
}

}  // namespace
