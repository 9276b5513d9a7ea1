#include "RecentTable.h"
#include "TokenBucket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Keys(RecentTable<std::string, int>& table) {
    std::vector<std::string> keys;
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
    table.Use("e");
    EXPECT_EQ(Keys(table), (std::vector<std::string>{"a", "d", "e"}));
    EXPECT_EQ(table.Size(), 3u);
    EXPECT_EQ(table.Use("b"), 0) << "an entry that gave way starts anew";
}

TEST(TokenBucket, IsFullAtItsFirstRefillAndRefillsByTheClockUpToItsBurst) {
    using Clock = TokenBucket::Clock;
    const Clock::time_point start = Clock::now();
    TokenBucket bucket;
    bucket.Refill(start, 2, 5);
    EXPECT_EQ(bucket.Units(), 5);
    for (int i = 0; i < 5; ++i) bucket.Spend();
    bucket.Refill(start + std::chrono::milliseconds(1500), 2, 5);
    EXPECT_DOUBLE_EQ(bucket.Units(), 3);
    bucket.Refill(start, 2, 5);  // a time before the last refill adds nothing
    EXPECT_DOUBLE_EQ(bucket.Units(), 3);
    bucket.Refill(start + std::chrono::seconds(60), 2, 5);
    EXPECT_DOUBLE_EQ(bucket.Units(), 5);
}

}  // namespace
