/*
 * Checks the helpers that compute an absolute deadline on the monotonic clock and prepare a
 * condition variable to wait on that clock. The first test brackets computed deadlines between two
 * readings of the clock. The fixture then supplies a mutex and condition for two real waits: one
 * runs out of time and one is ended by a signal from a second thread.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <pthread.h>
#include <thread>

#include "ZqMonotonicWait.h"

namespace {

constexpr long kNanosPerSecond = 1000000000L;
constexpr long kNanosPerMilli = 1000000L;

// Folds both fields into one integer so that times compare with a single operator: 2 s and 5 ns
// become 2000000005.
long long nanos(const struct timespec& t) {
    return static_cast<long long>(t.tv_sec) * kNanosPerSecond + t.tv_nsec;
}

struct timespec monotonicNow() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

TEST(ZqMonotonicDeadline, LiesTheGivenTimeAheadOnTheMonotonicClockAndIsNormalised) {
    // Enough calls of each kind that some land where the milliseconds carry into a second.
    for (const int milliseconds : {0, 1, 250, 999, 1000, 1001, 1999, 2500, 86400000}) {
        SCOPED_TRACE(milliseconds);
        for (int round = 0; round < 200; ++round) {
            // The helper reads the clock somewhere between these two readings, so the bounds below
            // hold however long the thread is preempted.
            const struct timespec before = monotonicNow();
            const struct timespec deadline = zqMonotonicDeadline(milliseconds);
            const struct timespec after = monotonicNow();
            ASSERT_GE(deadline.tv_nsec, 0);
            ASSERT_LT(deadline.tv_nsec, kNanosPerSecond);
            const long long ahead = static_cast<long long>(milliseconds) * kNanosPerMilli;
            ASSERT_GE(nanos(deadline), nanos(before) + ahead);
            ASSERT_LE(nanos(deadline), nanos(after) + ahead);
        }
    }
}

class ZqMonotonicCondition : public testing::Test {
protected:
    ZqMonotonicCondition() {
        pthread_mutex_init(&lock, nullptr);
        zqMonotonicConditionInit(&condition);
    }
    ~ZqMonotonicCondition() override {
        pthread_cond_destroy(&condition);
        pthread_mutex_destroy(&lock);
    }

    pthread_mutex_t lock;
    pthread_cond_t condition;
};

// A condition on the wall clock would take the monotonic deadline (time since boot) as a
// moment long past and return at once.
TEST_F(ZqMonotonicCondition, AWaitLastsUntilTheMonotonicDeadline) {
    constexpr int kWaitMs = 30;
    const auto start = std::chrono::steady_clock::now();
    pthread_mutex_lock(&lock);
    // The deadline is absolute and computed once, so a spurious wakeup resumes the remaining time
    // instead of starting another 30 ms.
    const struct timespec deadline = zqMonotonicDeadline(kWaitMs);
    int rc = 0;
    while (rc == 0) rc = pthread_cond_timedwait(&condition, &lock, &deadline);
    pthread_mutex_unlock(&lock);
    EXPECT_EQ(rc, ETIMEDOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kWaitMs));
}

TEST_F(ZqMonotonicCondition, ASignalEndsTheWaitBeforeTheDeadline) {
    bool signalled = false;
    // Holding the lock before the signaller starts keeps it from setting the flag until the wait
    // releases the mutex, so the signal cannot be lost.
    pthread_mutex_lock(&lock);
    std::thread signaller([this, &signalled] {
        pthread_mutex_lock(&lock);
        signalled = true;
        pthread_cond_signal(&condition);
        pthread_mutex_unlock(&lock);
    });
    const struct timespec deadline = zqMonotonicDeadline(60000);
    int rc = 0;
    while (!signalled && rc == 0) rc = pthread_cond_timedwait(&condition, &lock, &deadline);
    // Unlocking must come before the join, because the signaller needs this mutex to finish.
    pthread_mutex_unlock(&lock);
    signaller.join();
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(signalled);
}

}  // namespace
