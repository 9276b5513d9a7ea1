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

// The result, errno and duration of one take on another thread.
std::future<std::tuple<int, int, Clock::duration>> takeLater(ZqSem* sem, int timeoutMs) {
    return std::async(std::launch::async, [=] {
        const auto start = Clock::now();
        const int rc = zqSemTake(sem, timeoutMs);
        return std::make_tuple(rc, errno, Clock::now() - start);
    });
}

// Whether `count` threads are inside their waits, told by the semaphore itself; false when
// they were not after a minute, however loaded the machine.
bool waitersInside(ZqSem* sem, int count) {
    const auto deadline = Clock::now() + std::chrono::minutes(1);
    while (zqSemWaiters(sem) < count) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return zqSemWaiters(sem) == count;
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
        EXPECT_TRUE(waitersInside(sem, 1));
        EXPECT_EQ(zqSemGive(sem), 0);
        EXPECT_EQ(std::get<0>(waiter.get()), 0) << "timeout " << timeout;
        EXPECT_EQ(zqSemGetValue(sem), 0);
    }
}

TEST_F(SemTest, FlushWakesWaitersWhichWaitOn) {
    auto waiter = takeLater(sem, ZQ_WAIT_FOREVER);
    EXPECT_TRUE(waitersInside(sem, 1));
    zqSemFlush(sem);
    EXPECT_EQ(waiter.wait_for(milliseconds(50)), std::future_status::timeout)
        << "a flush gives no count";
    zqSemGive(sem);
    EXPECT_EQ(std::get<0>(waiter.get()), 0);
}

TEST_F(SemTest, DestroyWakesEveryWaiterWith205) {
    // The timed waiter's time runs out long after the bound below: a destroy that left it
    // to its time fails the test, where any machine wakes it well within the bound.
    constexpr int kTimedWaitMs = 120000;
    constexpr auto kWakeBound = std::chrono::seconds(20);
    std::vector<std::future<std::tuple<int, int, Clock::duration>>> waiters;
    waiters.push_back(takeLater(sem, ZQ_WAIT_FOREVER));
    waiters.push_back(takeLater(sem, ZQ_WAIT_FOREVER));
    waiters.push_back(takeLater(sem, kTimedWaitMs));
    // A take that began after the destroy would use a freed semaphore (the caller's error):
    // the destroy waits until the semaphore counts all three inside their waits.
    if (!waitersInside(sem, 3)) {
        ADD_FAILURE() << zqSemWaiters(sem) << " of 3 waiting after a minute";
        for (size_t i = 0; i < waiters.size(); ++i) zqSemGive(sem);
        return;
    }
    // The destroy returns only once every waiter has left: it runs beside the checks.
    auto destroy = std::async(std::launch::async, [s = sem] { return zqSemDestroy(s); });
    destroyed = true;
    for (size_t i = 0; i < waiters.size(); ++i) {
        SCOPED_TRACE(i == 2 ? "timed waiter" : "unlimited waiter");
        ASSERT_EQ(waiters[i].wait_for(kWakeBound), std::future_status::ready)
            << "not woken by the destroy";
        const auto result = waiters[i].get();
        EXPECT_EQ(std::get<0>(result), -1);
        EXPECT_EQ(std::get<1>(result), ZQ_ERRNO_DELETED);
    }
    EXPECT_EQ(destroy.get(), 0);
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
    EXPECT_EQ(zqSemWaiters(nullptr), -1);
    EXPECT_EQ(zqSemDestroy(nullptr), 0);
    zqSemFlush(nullptr);
}

}  // namespace
