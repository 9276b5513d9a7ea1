// Thread functions that need no system path: the priority scale, its checks, sleeping and
// the ids. Spawning, pausing and resuming write diagnostic files and are tested in the
// sandbox.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <future>
#include <sched.h>
#include <thread>
#include <unistd.h>

#include "ZqThread.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// One row of the mapping table: a value on the thread scale, the highest real-time priority
// allowed and the real-time priority expected for them.
struct ToFifoCase {
    int priority;
    int fifoMax;
    int fifo;
};

class PriorityToFifo : public testing::TestWithParam<ToFifoCase> {};

TEST_P(PriorityToFifo, MapsTheScaleOntoRealTimePriorities) {
    const ToFifoCase c = GetParam();
    EXPECT_EQ(zqPriorityToFifo(c.priority, c.fifoMax), c.fifo);
}

// The two scales run in opposite directions: 0 is the most urgent scale value and gives 99, while
// 255 gives 1. Neighbours can share a result, as 0 and 2 both give 99 and 3 gives 98. A maximum of
// 1 or 0 still gives 1.
INSTANTIATE_TEST_SUITE_P(
    Table, PriorityToFifo,
    testing::Values(ToFifoCase{0, 99, 99}, ToFifoCase{2, 99, 99}, ToFifoCase{3, 99, 98},
                    ToFifoCase{128, 99, 50}, ToFifoCase{200, 99, 22}, ToFifoCase{254, 99, 1},
                    ToFifoCase{255, 99, 1},
                    ToFifoCase{0, 1, 1}, ToFifoCase{255, 1, 1}, ToFifoCase{0, 0, 1},
                    ToFifoCase{100, 0, 1}),
    [](const testing::TestParamInfo<ToFifoCase>& info) {
        // gtest wants unique names made of letters, digits and underscores, so a repeated pair or
        // a negative number would not work here.
        return "P" + std::to_string(info.param.priority) + "Max" +
               std::to_string(info.param.fifoMax);
    });

struct FromFifoCase {
    int fifo;
    int fifoMax;
    int priority;
};

class PriorityFromFifo : public testing::TestWithParam<FromFifoCase> {};

TEST_P(PriorityFromFifo, MapsRealTimePrioritiesBackOntoTheScale) {
    const FromFifoCase c = GetParam();
    EXPECT_EQ(zqPriorityFromFifo(c.fifo, c.fifoMax), c.priority);
}

// Reading back is not an exact inverse: 128 maps to 50, which reads back as 126. Real-time
// priority 0 gives 256, a value zqThreadSetPriority() refuses, and a maximum of 0 gives 0.
INSTANTIATE_TEST_SUITE_P(Table, PriorityFromFifo,
                         testing::Values(FromFifoCase{99, 99, 0}, FromFifoCase{98, 99, 2},
                                         FromFifoCase{50, 99, 126}, FromFifoCase{1, 99, 253},
                                         FromFifoCase{0, 99, 256}, FromFifoCase{5, 0, 0}),
                         [](const testing::TestParamInfo<FromFifoCase>& info) {
                             return "Fifo" + std::to_string(info.param.fifo) + "Max" +
                                    std::to_string(info.param.fifoMax);
                         });

TEST(PriorityMap, HigherScaleValuesNeverGetAHigherRealTimePriority) {
    for (int fifoMax : {1, 32, 99}) {
        EXPECT_EQ(zqPriorityToFifo(ZQ_PRIORITY_HIGHEST, fifoMax), fifoMax);
        for (int p = ZQ_PRIORITY_HIGHEST; p <= ZQ_PRIORITY_LOWEST; ++p) {
            const int fifo = zqPriorityToFifo(p, fifoMax);
            ASSERT_GE(fifo, 1) << p;
            ASSERT_LE(fifo, fifoMax) << p;
            // The first value has no more urgent neighbour to be compared with.
            if (p > 0) {
                ASSERT_LE(fifo, zqPriorityToFifo(p - 1, fifoMax)) << p;
            }
            // Reading back may give a more urgent value than the one set, but not a less urgent
            // one: 3 becomes 98 and returns as 2.
            ASSERT_LE(zqPriorityFromFifo(fifo, fifoMax), p) << "read back at or above " << p;
        }
    }
}

TEST(ThreadSetPriority, MinusOneLeavesTheThreadAlone) {
    int policy = -1;
    struct sched_param before = {};
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &policy, &before), 0);
    EXPECT_EQ(zqThreadSetPriority(zqThreadIdSelf(), ZQ_PRIORITY_UNCHANGED), 0);
    int after = -1;
    struct sched_param param = {};
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &after, &param), 0);
    EXPECT_EQ(after, policy);
}

TEST(ThreadSetPriority, ValuesOffTheScaleFailWith202) {
    // 256 lies just past the scale and -2 just below the -1 marker. errno is cleared each time so
    // that a code left by the previous value cannot pass.
    for (int priority : {256, -2, INT_MAX, INT_MIN}) {
        errno = 0;
        EXPECT_EQ(zqThreadSetPriority(zqThreadIdSelf(), priority), -1) << priority;
        EXPECT_EQ(errno, ZQ_ERRNO_PRIORITY) << priority;
    }
}

// The body runs in a child process, so the changed user id does not reach the other tests. The
// test has to start as root.
TEST(ThreadSetPriority, RefusedWhenNotRoot) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (geteuid() != 0 || seteuid(65534) != 0) exit(3);
            const int rc = zqThreadSetPriority(zqThreadIdSelf(), 10);
            // Root again, so the leak check at exit can read this process.
            if (seteuid(0) != 0) exit(4);
            exit(rc == -1 ? 0 : 1);
        },
        testing::ExitedWithCode(0),
        "zqThreadSetPriority: ERROR: tid\\[-?[0-9]+\\]; NOT ROOT: geteuid\\(\\)=65534\n");
}

TEST(ThreadGetPriority, ReadsTheCallersPriorityOntoTheScale) {
    int policy = 0;
    struct sched_param param = {};
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &policy, &param), 0);
    int priority = -1;
    ASSERT_EQ(zqThreadGetPriority(zqThreadIdSelf(), &priority), 0);
    // The expected value comes from what the system reports, so the test holds under whatever
    // policy it runs. An ordinary thread has priority 0, which gives 256 when the maximum is 99.
    EXPECT_EQ(priority,
              zqPriorityFromFifo(param.sched_priority, sched_get_priority_max(SCHED_FIFO)));
    EXPECT_EQ(zqThreadGetPriority(zqThreadIdSelf(), nullptr), -1);
}

TEST(ThreadSuspend, SleepsYieldsOrRefuses) {
    EXPECT_EQ(zqThreadSuspend(0), 0);
    const auto start = Clock::now();
    EXPECT_EQ(zqThreadSuspend(30), 0);
    // Only a lower bound is checked, since the scheduler may wake the thread late.
    EXPECT_GE(Clock::now() - start, milliseconds(30));
    EXPECT_EQ(zqThreadSuspend(-5), -1);
}

TEST(ThreadFacts, IdNameStackAndPolicy) {
    EXPECT_TRUE(pthread_equal(zqThreadIdSelf(), pthread_self()));
    EXPECT_STREQ(zqThreadName(zqThreadIdSelf()), "");
    EXPECT_EQ(zqThreadStackAvailable(), 2147483647);
    EXPECT_EQ(cSchedulingPolicy, SCHED_FIFO);
    EXPECT_EQ(cSchedulingPolicy, 1);
}

TEST(ThreadPause, PausingAnotherThreadStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::promise<void> done;
    // The thread blocks on the future so that its id still names a live thread when the pause is
    // tried.
    std::thread other([f = done.get_future()]() mutable { f.wait(); });
    const ZqThreadId otherId = other.native_handle();
    EXPECT_DEATH(zqThreadPause(otherId), "Can't pause someone else!");
    // Must come before join(), which would otherwise wait forever for the blocked thread.
    done.set_value();
    other.join();
}

// pause() is a cancellation point, so a pending cancel takes effect there; the loop goes back to
// waiting after a handled signal.
void* waitForCancel(void*) {
    for (;;) pause();
    return nullptr;
}

// zqThreadDelete() has to leave the thread joinable: the join afterwards collects it and sees the
// cancelled marker as its result.
TEST(ThreadDeleteAndJoin, CancelAndCollectAThread) {
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, waitForCancel, nullptr), 0);
    EXPECT_EQ(zqThreadDelete(thread), 0);
    void* result = nullptr;
    EXPECT_EQ(zqThreadJoin(thread, &result), 0);
    EXPECT_EQ(result, PTHREAD_CANCELED);
}

}  // namespace
