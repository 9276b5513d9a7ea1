/*
 * Covers a table of fixed size that drops its least recently used entry, and a token bucket that
 * fills with time. Use both finds and inserts, and it marks the key as the newest, so the order of
 * these calls decides which entry goes. The bucket is handed the time, so the tests move its clock
 * without waiting.
 */
#include "RecentTable.h"
#include "TokenBucket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Keys(RecentTable<std::string, int>& table) {
    std::vector<std::string> keys;
    // Visiting entries does not count as using them, and they come in key order, not in order of
    // use.
    table.ForEach([&](const std::string& key, int&) { keys.push_back(key); });
    return keys;
}

TEST(RecentTable, ANewKeyTakesThePlaceOfTheOneUsedLongestAgo) {
    RecentTable<std::string, int> table(3);
    table.Use("a") = 1;
    table.Use("b") = 2;
    table.Use("c") = 3;
    EXPECT_EQ(table.Use("a"), 1);  // "a" is now the newest: "b" goes first
    table.Use("d");
    EXPECT_EQ(Keys(table), (std::vector<std::string>{"a", "c", "d"}));
    // "c" was last used before "a" and "d", so it is the one to go.
    table.Use("e");
    EXPECT_EQ(Keys(table), (std::vector<std::string>{"a", "d", "e"}));
    EXPECT_EQ(table.Size(), 3u);
    EXPECT_EQ(table.Use("b"), 0) << "an entry that gave way starts anew";
}

TEST(RecentTable, TellsWhatItForgets) {
    RecentTable<std::string, int> table(2);
    std::vector<std::string> forgotten;
    const auto forget = [&](const std::string& key, int value) { forgotten.push_back(key + "=" + std::to_string(value)); };
    table.Use("a", forget) = 1;
    table.Use("b", forget) = 2;
    // This makes "b" the oldest, so "c" pushes out "b" and the callback receives its last value,
    // 2.
    table.Use("a", forget);
    EXPECT_TRUE(forgotten.empty());
    table.Use("c", forget) = 3;
    EXPECT_EQ(forgotten, (std::vector<std::string>{"b=2"}));
}

TEST(TokenBucket, StartsWhereItIsToldAndRefillsFromThere) {
    using Clock = TokenBucket::Clock;
    const Clock::time_point start = Clock::now();
    TokenBucket bucket;
    bucket.Start(start, 0.5);
    // A quarter of a second at 2 units a second adds 0.5 to the starting 0.5, well below the burst
    // of 5.
    bucket.Refill(start + std::chrono::milliseconds(250), 2, 5);
    EXPECT_DOUBLE_EQ(bucket.Units(), 1);
    // A negative start counts as empty.
    bucket.Start(start, -3);
    EXPECT_DOUBLE_EQ(bucket.Units(), 0);
}

TEST(TokenBucket, IsFullAtItsFirstRefillAndRefillsByTheClockUpToItsBurst) {
    using Clock = TokenBucket::Clock;
    const Clock::time_point start = Clock::now();
    TokenBucket bucket;
    bucket.Refill(start, 2, 5);
    EXPECT_EQ(bucket.Units(), 5);
    for (int i = 0; i < 5; ++i) bucket.Spend();
    // 1.5 seconds at 2 a second refill the emptied bucket to 3.
    bucket.Refill(start + std::chrono::milliseconds(1500), 2, 5);
    EXPECT_DOUBLE_EQ(bucket.Units(), 3);
    bucket.Refill(start, 2, 5);  // a time before the last refill adds nothing
    EXPECT_DOUBLE_EQ(bucket.Units(), 3);
    // A minute would add 120 units, but the burst caps the bucket at 5.
    bucket.Refill(start + std::chrono::seconds(60), 2, 5);
    EXPECT_DOUBLE_EQ(bucket.Units(), 5);
}

}  // namespace
