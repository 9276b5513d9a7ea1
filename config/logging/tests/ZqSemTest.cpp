#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <thread>
#include <tuple>
#include <vector>

#include "ZqSem.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct SemTest : testing::Test {
    ZqSem* sem = zqSemCreate(0);
    bool destroyed = false;
    ~SemTest() override {
        if (!destroyed) zqSemDestroy(sem);
    }
};

// The result, errno and duration of one take on another thread; `started`, when given, is
// counted up just before the take.
std::future<std::tuple<int, int, Clock::duration>> takeLater(ZqSem* sem, int timeoutMs,
                                                             std::atomic<int>* started = nullptr) {
    return std::async(std::launch::async, [=] {
        if (started) ++*started;
        const auto start = Clock::now();
        const int rc = zqSemTake(sem, timeoutMs);
        return std::make_tuple(rc, errno, Clock::now() - start);
    });
}

TEST_F(SemTest, CountsGivesAndTakes) {
    ASSERT_NE(sem, nullptr);
    EXPECT_EQ(zqSemGetValue(sem), 0);
    EXPECT_EQ(zqSemGive(sem), 0);
    EXPECT_EQ(zqSemGive(sem), 0);
    EXPECT_EQ(zqSemGetValue(sem), 2);
    EXPECT_EQ(zqSemTake(sem, ZQ_NO_WAIT), 0);
    EXPECT_EQ(zqSemTake(sem, ZQ_WAIT_FOREVER), 0);
    EXPECT_EQ(zqSemTake(sem, ZQ_NO_WAIT), -1);
    EXPECT_EQ(zqSemGetValue(sem), 0);
}

TEST(SemCreate, StartsWithTheGivenCountBothForms) {
    for (auto create : {zqSemCreate, zqSemBinaryCreate}) {
        ZqSem* sem = create(3);
        ASSERT_NE(sem, nullptr);
        EXPECT_EQ(zqSemGetValue(sem), 3);
        zqSemDestroy(sem);
    }
    EXPECT_EQ(zqSemCreate(-1), nullptr);
}

TEST_F(SemTest, TimedTakeOfAnEmptySemaphoreRunsOutWith203) {
    auto [rc, err, elapsed] = takeLater(sem, 50).get();
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err, ZQ_ERRNO_TIMEOUT);
    EXPECT_GE(elapsed, milliseconds(50));
    EXPECT_LT(elapsed, milliseconds(2000));
}

TEST_F(SemTest, WaitersWakeAtAGive) {
    for (int timeout : {ZQ_WAIT_FOREVER, 5000}) {
        auto waiter = takeLater(sem, timeout);
        std::this_thread::sleep_for(milliseconds(30));
        EXPECT_EQ(zqSemGive(sem), 0);
        EXPECT_EQ(std::get<0>(waiter.get()), 0) << "timeout " << timeout;
        EXPECT_EQ(zqSemGetValue(sem), 0);
    }
}

TEST_F(SemTest, FlushWakesWaitersWhichWaitOn) {
    auto waiter = takeLater(sem, ZQ_WAIT_FOREVER);
    std::this_thread::sleep_for(milliseconds(30));
    zqSemFlush(sem);
    EXPECT_EQ(waiter.wait_for(milliseconds(50)), std::future_status::timeout)
        << "a flush gives no count";
    zqSemGive(sem);
    EXPECT_EQ(std::get<0>(waiter.get()), 0);
}

TEST_F(SemTest, DestroyWakesEveryWaiterWith205) {
    std::vector<std::future<std::tuple<int, int, Clock::duration>>> waiters;
    std::atomic<int> started{0};
    waiters.push_back(takeLater(sem, ZQ_WAIT_FOREVER, &started));
    waiters.push_back(takeLater(sem, ZQ_WAIT_FOREVER, &started));
    waiters.push_back(takeLater(sem, 10000, &started));
    // Give the waiters time to be inside their waits: a take that begins after the destroy
    // would use a freed semaphore, which is the caller's error. On a loaded machine a thread
    // may start late, so the pause counts from the last one's start.
    while (started < 3) std::this_thread::sleep_for(milliseconds(5));
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(zqSemDestroy(sem), 0);
    destroyed = true;
    for (auto& w : waiters) {
        auto [rc, err, elapsed] = w.get();
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(err, ZQ_ERRNO_DELETED);
        EXPECT_LT(elapsed, milliseconds(5000));
    }
}

TEST_F(SemTest, ManyGiversAndTakersLoseNoCount) {
    constexpr int kPerThread = 500;
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            for (int n = 0; n < kPerThread; ++n)
                if (zqSemTake(sem, 5000) == 0) ++taken;
        });
        threads.emplace_back([&] {
            for (int n = 0; n < kPerThread; ++n) zqSemGive(sem);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(taken, 3 * kPerThread);
    EXPECT_EQ(zqSemGetValue(sem), 0);
}

TEST(SemNull, FailsEverywhere) {
    EXPECT_EQ(zqSemGive(nullptr), -1);
    EXPECT_EQ(zqSemTake(nullptr, ZQ_NO_WAIT), -1);
    EXPECT_EQ(zqSemTake(nullptr, ZQ_WAIT_FOREVER), -1);
    EXPECT_EQ(zqSemGetValue(nullptr), -1);
    EXPECT_EQ(zqSemDestroy(nullptr), 0);
    zqSemFlush(nullptr);
}

}  // namespace
