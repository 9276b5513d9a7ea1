/*
 * Exercises the mutex wrapper through its return codes and errno: repeated locking by the owner,
 * refusal of other threads, immediate and timed attempts, null arguments and cancellation of a
 * holder. The fixture creates a new mutex for each test, and most contention comes from short
 * tasks on a second thread, since the owning thread itself may lock again. A last test covers the
 * wall clock helper.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <thread>
#include <unistd.h>

#include "ZqMutex.h"

namespace {

using Clock = std::chrono::steady_clock;

struct MutexTest : ::testing::Test {
    ZqMutex* mutex = zqMutexCreate();
    ~MutexTest() override { zqMutexDestroy(mutex); }

    // Runs `f` on another thread and returns its result.
    template <typename F>
    static auto onOtherThread(F f) {
        // The get() blocks until the task ends, so calls made through this helper never overlap
        // with the test thread's next step.
        return std::async(std::launch::async, f).get();
    }
};

TEST_F(MutexTest, OwnerMayLockAgainAndTwoUnlocksFreeIt) {
    ASSERT_EQ(zqMutexLock(mutex, ZQ_WAIT_FOREVER, "first"), 0);
    ASSERT_EQ(zqMutexLock(mutex, ZQ_NO_WAIT, "second"), 0);
    EXPECT_EQ(zqMutexUnlock(mutex), 0);
    // Two locks less one unlock leaves one. The attempt has to come from another thread, as the
    // owner would simply succeed again.
    EXPECT_EQ(onOtherThread([&] { return zqMutexLock(mutex, ZQ_NO_WAIT, "other"); }), -1)
        << "still held once";
    EXPECT_EQ(zqMutexUnlock(mutex), 0);
    EXPECT_EQ(onOtherThread([&] {
                  int rc = zqMutexLock(mutex, ZQ_NO_WAIT, "other");
                  // The unlock belongs on this same thread, because an unlock by a thread that
                  // does not own the mutex is refused.
                  if (rc == 0) zqMutexUnlock(mutex);
                  return rc;
              }),
              0);
}

TEST_F(MutexTest, UnlockByAnotherThreadIsRefusedAndChangesNothing) {
    ASSERT_EQ(zqMutexLock(mutex, ZQ_WAIT_FOREVER, "owner"), 0);
    EXPECT_EQ(onOtherThread([&] { return zqMutexUnlock(mutex); }), -1);
    // Shows that the refused unlock did not release the mutex behind its error code.
    EXPECT_EQ(onOtherThread([&] { return zqMutexLock(mutex, ZQ_NO_WAIT, "other"); }), -1);
    EXPECT_EQ(zqMutexUnlock(mutex), 0);
}

TEST_F(MutexTest, TryLockOfABusyMutexFailsAtOnce) {
    ASSERT_EQ(zqMutexLock(mutex, ZQ_WAIT_FOREVER, "owner"), 0);
    auto [rc, err, elapsed] = onOtherThread([&] {
        auto start = Clock::now();
        int result = zqMutexLock(mutex, ZQ_NO_WAIT, "try");
        // errno is kept per thread, so it is collected here, on the thread that made the call, and
        // handed back with the result.
        return std::make_tuple(result, errno, Clock::now() - start);
    });
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err, EBUSY);
    EXPECT_LT(elapsed, std::chrono::milliseconds(500));
    zqMutexUnlock(mutex);
}

TEST_F(MutexTest, TimedLockRunsOutWithErrno203) {
    ASSERT_EQ(zqMutexLock(mutex, ZQ_WAIT_FOREVER, "owner"), 0);
    auto [rc, err, elapsed] = onOtherThread([&] {
        auto start = Clock::now();
        int result = zqMutexLock(mutex, 50, "timed");
        return std::make_tuple(result, errno, Clock::now() - start);
    });
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err, ZQ_ERRNO_TIMEOUT);
    EXPECT_GE(elapsed, std::chrono::milliseconds(50));
    zqMutexUnlock(mutex);
}

TEST_F(MutexTest, TimedLockSucceedsWhenTheOwnerLetsGo) {
    ASSERT_EQ(zqMutexLock(mutex, ZQ_WAIT_FOREVER, "owner"), 0);
    auto waiter = std::async(std::launch::async, [&] {
        int rc = zqMutexLock(mutex, 5000, "timed");
        if (rc == 0) zqMutexUnlock(mutex);
        return rc;
    });
    // Leaves the waiter time to block first. The hold of 30 ms is far below its limit of 5000 ms,
    // so the lock must be obtained.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    zqMutexUnlock(mutex);
    EXPECT_EQ(waiter.get(), 0);
}

TEST_F(MutexTest, NullMutexFailsEverywhere) {
    EXPECT_EQ(zqMutexLock(nullptr, ZQ_WAIT_FOREVER, "null"), -1);
    EXPECT_EQ(zqMutexLock(nullptr, 10, "null"), -1);
    EXPECT_EQ(zqMutexUnlock(nullptr), -1);
    zqMutexDestroy(nullptr);
}

// A thread cancelled while it holds the mutex runs on to its unlock and stops at the next
// cancellation point after it, so the mutex is never left held by a thread that is gone.
struct HolderState {
    ZqMutex* mutex;
    // Both threads read or write these flags without a lock, hence the atomics.
    std::atomic<bool> holding{false};
    std::atomic<bool> cancelRequested{false};
    std::atomic<bool> unlocked{false};
};

void* holdAcrossACancellationPoint(void* raw) {
    auto* state = static_cast<HolderState*>(raw);
    zqMutexLock(state->mutex, ZQ_WAIT_FOREVER, "holder");
    state->holding = true;
    while (!state->cancelRequested) usleep(1000);
    usleep(20000);  // a cancellation point inside the locked section
    zqMutexUnlock(state->mutex);
    state->unlocked = true;
    // Supplies cancellation points after the unlock; a pending request ends the thread here, so
    // the return is not reached.
    for (;;) usleep(1000);
    return nullptr;
}

TEST_F(MutexTest, CancellationWaitsUntilTheLockIsReleased) {
    HolderState state;
    state.mutex = mutex;
    pthread_t holder;
    ASSERT_EQ(pthread_create(&holder, nullptr, holdAcrossACancellationPoint, &state), 0);
    while (!state.holding) std::this_thread::yield();
    // The request is sent before the flag is raised, so it is already pending when the holder
    // leaves its loop and goes on to the unlock.
    ASSERT_EQ(pthread_cancel(holder), 0);
    state.cancelRequested = true;
    void* result = nullptr;
    // The holder uses `state` in this stack frame, so it must have ended before the test returns.
    ASSERT_EQ(pthread_join(holder, &result), 0);
    EXPECT_EQ(result, PTHREAD_CANCELED);
    EXPECT_TRUE(state.unlocked);
    EXPECT_EQ(zqMutexLock(mutex, ZQ_NO_WAIT, "after"), 0);
    zqMutexUnlock(mutex);
}

TEST(ZqGetTime, ReadsTheWallClockInMicroseconds) {
    struct timespec now = {};
    ASSERT_EQ(zqGetTime(&now), 0);
    // A time in whole microseconds leaves no remainder when its nanoseconds are divided by 1000.
    EXPECT_EQ(now.tv_nsec % 1000, 0);
    // The two clock readings may fall on either side of a second boundary, so a small difference
    // is accepted.
    EXPECT_NEAR(static_cast<double>(now.tv_sec), static_cast<double>(time(nullptr)), 2.0);
    EXPECT_EQ(zqGetTime(nullptr), -1);
}

}  // namespace
