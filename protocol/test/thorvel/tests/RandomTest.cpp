#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "Thorvel.h"

namespace {

constexpr size_t kWords = 625;  // 20,000 bits

// The statistics of the FIPS 140-2 monobit, poker and runs tests over a 20,000-bit stream:
// the bytes of the words in memory order (least significant byte first), each byte from
// its most significant bit down.
struct FipsStatistics {
    int ones = 0;
    double poker = 0;
    std::array<int, 7> runsOfOnes{};   // by length 1 to 6, 6 standing for 6 or more
    std::array<int, 7> runsOfZeros{};

    explicit FipsStatistics(const std::vector<uint32_t>& words) {
        std::array<int, 16> nibbles{};
        std::vector<int> bits;
        for (const uint32_t word : words) {
            for (int byte = 0; byte < 4; ++byte) {
                const unsigned value = (word >> (8 * byte)) & 0xFF;
                ++nibbles[value >> 4];
                ++nibbles[value & 15];
                for (int bit = 7; bit >= 0; --bit) bits.push_back((value >> bit) & 1);
            }
        }
        double squares = 0;
        for (const int count : nibbles) squares += static_cast<double>(count) * count;
        poker = 16.0 / 5000.0 * squares - 5000;
        size_t at = 0;
        while (at < bits.size()) {
            size_t end = at;
            while (end < bits.size() && bits[end] == bits[at]) ++end;
            const size_t length = std::min<size_t>(end - at, 6);
            ++(bits[at] ? runsOfOnes : runsOfZeros)[length];
            ones += bits[at] ? static_cast<int>(end - at) : 0;
            at = end;
        }
    }

    // Which bound the stream breaks; empty when it passes all three tests.
    std::string Failure() const {
        static const int kLow[7] = {0, 2343, 1135, 542, 251, 111, 111};
        static const int kHigh[7] = {0, 2657, 1365, 708, 373, 201, 201};
        if (ones <= 9725 || ones >= 10275) return "monobit " + std::to_string(ones);
        if (poker <= 2.16 || poker >= 46.17) return "poker " + std::to_string(poker);
        for (int length = 1; length <= 6; ++length) {
            for (const int count : {runsOfOnes[length], runsOfZeros[length]}) {
                if (count < kLow[length] || count > kHigh[length])
                    return "runs of " + std::to_string(length) + ": " + std::to_string(count);
            }
        }
        return "";
    }
};

std::vector<uint32_t> Draw(Tarvinox::Random& random, size_t count) {
    std::vector<uint32_t> words;
    for (size_t i = 0; i < count; ++i) words.push_back(random.Rand());
    return words;
}

std::vector<uint32_t> Seeded(const std::string& seed, size_t count) {
    Tarvinox::Random random;
    random.Seed(reinterpret_cast<const unsigned char*>(seed.data()), static_cast<unsigned int>(seed.size()));
    return Draw(random, count);
}

// Each bound is a single test's own, so even a sound generator fails about one 20,000-bit
// sample in 250 (76 of the first samples of 20,000 seeds of this one), while a biased one
// fails nearly every sample. So the Init test asks one of three samples to pass, and the
// seeded table, the same on every run, allows two failing samples in 32.

TEST(Random, SamplesFromInitPassFipsMonobitPokerAndRuns) {
    Tarvinox::Random random;
    ASSERT_TRUE(random.Init());
    std::vector<std::string> failures;
    for (int sample = 0; sample < 3; ++sample) failures.push_back(FipsStatistics(Draw(random, kWords)).Failure());
    EXPECT_TRUE(failures[0].empty() || failures[1].empty() || failures[2].empty())
        << failures[0] << "; " << failures[1] << "; " << failures[2];
}

// Seeds of few set bits included: the generator's first words must not show its seed.
TEST(Random, SeededSamplesPassFipsMonobitPokerAndRuns) {
    const std::string seeds[] = {"", std::string(1, '\0'), std::string(16, '\0'), std::string(16, '\xff'),
                                 "1", "2", "quelbrin", std::string(40, 'a')};
    int samples = 0;
    std::vector<std::string> failures;
    for (const std::string& seed : seeds) {
        const std::vector<uint32_t> words = Seeded(seed, 4 * kWords);
        for (size_t start = 0; start < words.size(); start += kWords, ++samples) {
            const std::vector<uint32_t> sample(words.begin() + start, words.begin() + start + kWords);
            const std::string failure = FipsStatistics(sample).Failure();
            if (!failure.empty()) {
                failures.push_back(std::to_string(seed.size()) + "-byte seed, sample " +
                                   std::to_string(start / kWords) + ": " + failure);
            }
        }
    }
    EXPECT_EQ(samples, 32);
    EXPECT_LE(failures.size(), 2u) << testing::PrintToString(failures);
}

// The checks above fail what they should.
TEST(Random, FipsStatisticsRejectPatternedStreams) {
    EXPECT_EQ(FipsStatistics(std::vector<uint32_t>(kWords, 0)).Failure().rfind("monobit", 0), 0u);
    EXPECT_EQ(FipsStatistics(std::vector<uint32_t>(kWords, 0x55555555)).Failure().rfind("poker", 0), 0u);
    std::vector<uint32_t> counter;
    for (uint32_t i = 0; i < kWords; ++i) counter.push_back(i * 0x9E3779B9u);
    std::vector<uint32_t> doubled;  // every bit twice: no runs of one
    for (const uint32_t word : counter) {
        uint32_t spread = 0;
        for (int bit = 0; bit < 16; ++bit) spread |= ((word >> bit) & 1u) * (3u << (2 * bit));
        doubled.push_back(spread);
    }
    EXPECT_NE(FipsStatistics(doubled).Failure(), "");
}

TEST(Random, SameSeedSameSequenceOtherSeedOtherSequence) {
    EXPECT_EQ(Seeded("seed", 64), Seeded("seed", 64));
    EXPECT_NE(Seeded("seed", 64), Seeded("seee", 64));
    EXPECT_NE(Seeded("", 64), Seeded(std::string(1, '\0'), 64));
    Tarvinox::Random first, second;
    ASSERT_TRUE(first.Init());
    ASSERT_TRUE(second.Init());
    EXPECT_NE(Draw(first, 8), Draw(second, 8));
}

}  // namespace
