#include <gtest/gtest.h>

#include <chrono>

#include "IOstrelLibrary.h"
#include "ReplyBudget.h"

namespace {

using Tarvinox::ReplyBudget;
using std::chrono::milliseconds;

TEST(ReplyBudget, EachKindSpendsItsBurstThenWhatRefillsInTime) {
    ReplyBudget budget;
    const ReplyBudget::Clock::time_point start;
    // Two answers of the largest datagram fit a fresh budget; a third does not.
    EXPECT_TRUE(budget.Take("@getconfig", Tarvinox::IOstrelLibrary::kMaxDatagramReply, start));
    EXPECT_TRUE(budget.Take("@getconfig", Tarvinox::IOstrelLibrary::kMaxDatagramReply, start));
    EXPECT_FALSE(budget.Take("@getconfig", Tarvinox::IOstrelLibrary::kMaxDatagramReply, start));
    // Another kind has a budget of its own.
    EXPECT_TRUE(budget.Take("@probe", ReplyBudget::kBurstBytes, start));
    EXPECT_FALSE(budget.Take("@probe", 1, start));
    // What is left of the burst, then what refills: kBytesPerSecond a second, up to the burst.
    const std::size_t left = ReplyBudget::kBurstBytes - 2 * Tarvinox::IOstrelLibrary::kMaxDatagramReply;
    EXPECT_TRUE(budget.Take("@getconfig", left, start));
    EXPECT_FALSE(budget.Take("@getconfig", 1, start));
    const std::size_t tenth = ReplyBudget::kBytesPerSecond / 10;
    EXPECT_FALSE(budget.Take("@getconfig", tenth + 1, start + milliseconds(100)));
    EXPECT_TRUE(budget.Take("@getconfig", tenth, start + milliseconds(100)));
    EXPECT_FALSE(budget.Take("@probe", ReplyBudget::kBurstBytes + 1, start + std::chrono::hours(1)));
    EXPECT_TRUE(budget.Take("@probe", ReplyBudget::kBurstBytes, start + std::chrono::hours(1)));
    // A clock that went back gives nothing.
    EXPECT_FALSE(budget.Take("@probe", 1, start));
}

}  // namespace
