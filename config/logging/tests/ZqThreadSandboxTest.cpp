// Spawning, pausing and resuming threads: these write their diagnostic files into
// /var/log, so they run in the sandbox.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sched.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "TestFiles.h"
#include "ZqSem.h"
#include "ZqThread.h"

namespace {

using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;
using std::chrono::milliseconds;
using zqtest::readFile;

// Patterns with a single conversion leave `b` unused, which printf permits. Values are passed as
// long to match %ld, and text beyond 255 characters would be cut.
std::string format(const char* pattern, long a, long b = 0) {
    char text[256];
    snprintf(text, sizeof text, pattern, a, b);
    return text;
}

// What a spawned entry saw: its arguments and its stack.
struct EntryReport {
    // Fulfilled as the entry's last step; a detached thread cannot be joined, so this is how a
    // test learns that the report is complete.
    std::promise<void> done;
    ZqThreadArg args[10] = {};
    size_t stackSize = 0;
};

// Runs on the spawned thread. The first argument carries the address of the report, and the stack
// size is read from the running thread itself, so it shows what the thread really received and not
// what was requested.
void recordEntry(ZqThreadArg a1, ZqThreadArg a2, ZqThreadArg a3, ZqThreadArg a4,
                 ZqThreadArg a5, ZqThreadArg a6, ZqThreadArg a7, ZqThreadArg a8,
                 ZqThreadArg a9, ZqThreadArg a10) {
    auto* report = reinterpret_cast<EntryReport*>(a1);
    const ZqThreadArg all[10] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10};
    std::copy(all, all + 10, report->args);
    pthread_attr_t attributes;
    // If the attributes cannot be read, the size stays 0 and the lower bound in expectStackOf
    // fails.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &report->stackSize);
        pthread_attr_destroy(&attributes);
    }
    // Must stay last: it publishes the fields written above to the waiting test, whose stack frame
    // holds the report and may be gone soon afterwards.
    report->done.set_value();
}

// The system may hand a new thread a cached stack of up to four times the size asked for,
// but never a smaller one; the system's default (8 MiB) is far above both.
void expectStackOf(const EntryReport& report, size_t asked) {
    EXPECT_GE(report.stackSize, asked);
    // For 65536 asked, sizes from 65536 up to but not including 262144 pass, so a thread that got
    // the system default is caught.
    EXPECT_LT(report.stackSize, 4 * asked);
}

void expectArgumentsInOrder(const EntryReport& report) {
    EXPECT_EQ(report.args[0], reinterpret_cast<ZqThreadArg>(&report));
    // The callers pass 2 to 10 after the address, so index 1 holds 2 and index 9 holds 10; a
    // swapped or dropped argument shows up by its position.
    for (int i = 1; i < 10; ++i) EXPECT_EQ(report.args[i], i + 1) << "argument " << i + 1;
}

struct SpawnTest : testing::Test {
    // The variable belongs to the whole process. Clearing it before and after each test keeps out
    // a value from the surroundings and stops one test from changing the next.
    void SetUp() override { unsetenv("ZQ_DEFAULT_STACKSIZE"); }
    void TearDown() override { unsetenv("ZQ_DEFAULT_STACKSIZE"); }
};

TEST_F(SpawnTest, DetachedThreadGetsTheDefaultStackAndLogsItsBirth) {
    EntryReport report;
    auto done = report.done.get_future();
    CaptureStdout();
    CaptureStderr();
    // With a size of 0 and no variable set, the built-in default applies, which the checks below
    // expect to be 65536.
    const ZqThreadId tid =
        zqThreadSpawn("worker", ZQ_PRIORITY_UNCHANGED, 0, recordEntry,
                      reinterpret_cast<ZqThreadArg>(&report), 2, 3, 4, 5, 6, 7, 8, 9, 10);
    // The wait comes before the captures are read, so that the lines about the thread's birth are
    // already in them.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const std::string out = GetCapturedStdout();
    const std::string err = GetCapturedStderr();
    ASSERT_NE(tid, ZQ_THREAD_ERROR);

    expectArgumentsInOrder(report);
    expectStackOf(report, 65536);
    EXPECT_EQ(out, "zqThreadSpawn worker ss:65536 p:-1 tid:" +
                       std::to_string(static_cast<long>(tid)) + "\n");
    // Standard output shows the id as a long, while the lines on standard error show it narrowed
    // to int, so it may appear negative there. Widening it again for %ld prints the same digits.
    const int signedTid = static_cast<int>(tid);
    EXPECT_THAT(err, HasSubstr(format("Thread [worker] (tid = %ld); Linux Priority = 0; "
                                      "spawned by tid = %ld\n",
                                      signedTid, static_cast<int>(pthread_self()))));
    const std::string spawned =
        format(" zqThreadSpawn: Spawned Thread [worker] (tid = %ld); Linux Priority = 0\n",
               signedTid);
    // `spawned` already ends in a newline, so standard error is expected to hold an empty line
    // after it. The log file is checked without that extra newline.
    EXPECT_THAT(err, HasSubstr(spawned + "\n"));
    // The match stops before the LWP id, which the new thread alone knows.
    const std::string born = format("New thread, tid = %ld / PID = %ld / LWP id = ", signedTid,
                                    static_cast<long>(getpid()));
    EXPECT_THAT(err, HasSubstr(born));

    const std::string log = readFile("/var/log/threads.log");
    EXPECT_THAT(log, HasSubstr(spawned));
    EXPECT_THAT(log, HasSubstr(born));
}

TEST_F(SpawnTest, JoinableThreadTakesTheStackSizeFromTheEnvironment) {
    // Twice the default, so a thread that ignored the variable and asked for 65536 would print a
    // different size.
    setenv("ZQ_DEFAULT_STACKSIZE", "131072", 1);
    EntryReport report;
    CaptureStdout();
    CaptureStderr();
    const ZqThreadId tid = zqThreadSpawn_joinable(
        "joiner", ZQ_PRIORITY_UNCHANGED, 0, recordEntry, reinterpret_cast<ZqThreadArg>(&report),
        2, 3, 4, 5, 6, 7, 8, 9, 10);
    ASSERT_NE(tid, ZQ_THREAD_ERROR);
    // The join makes the entry's writes to the report visible here, so this test needs no wait on
    // the promise.
    EXPECT_EQ(zqThreadJoin(tid, nullptr), 0);
    const std::string out = GetCapturedStdout();
    const std::string err = GetCapturedStderr();

    expectArgumentsInOrder(report);
    expectStackOf(report, 131072);
    EXPECT_EQ(out, "zqThreadSpawn joiner ss:131072 p:-1 tid:" +
                       std::to_string(static_cast<unsigned long>(tid)) + "\n");
    // The joinable form prints the narrowed id as unsigned, unlike the detached form. Low bits of
    // 0xF0000000 read 4026531840 here and -268435456 there.
    const unsigned unsignedTid = static_cast<unsigned>(tid);
    char expected[256];
    snprintf(expected, sizeof expected,
             "Thread [joiner] (tid = %u); Linux Priority = 0; spawned by tid = %u\n", unsignedTid,
             static_cast<unsigned>(pthread_self()));
    EXPECT_THAT(err, HasSubstr(expected));
    snprintf(expected, sizeof expected,
             " zqThreadSpawn: Spawned Thread [joiner] (tid = %u); Linux Priority = 0\n",
             unsignedTid);
    EXPECT_THAT(readFile("/var/log/threads.log"), HasSubstr(expected));
}

TEST_F(SpawnTest, ExplicitStackSizeWinsOverTheEnvironment) {
    // The two sizes lie far apart on purpose: a stack of 1048576 would exceed the upper bound of 4
    // * 98304 = 393216, so taking the variable's value would fail the test.
    setenv("ZQ_DEFAULT_STACKSIZE", "1048576", 1);
    EntryReport report;
    CaptureStdout();
    const ZqThreadId tid =
        zqThreadSpawn_joinable("sized", ZQ_PRIORITY_UNCHANGED, 98304, recordEntry,
                               reinterpret_cast<ZqThreadArg>(&report), 2, 3, 4, 5, 6, 7, 8, 9, 10);
    ASSERT_NE(tid, ZQ_THREAD_ERROR);
    zqThreadJoin(tid, nullptr);
    EXPECT_THAT(GetCapturedStdout(), HasSubstr(" ss:98304 "));
    expectStackOf(report, 98304);
}

TEST_F(SpawnTest, CallersAttributesAreUsed) {
    EntryReport report;
    pthread_attr_t attributes;
    // Freshly initialised attributes describe a joinable thread, which is why the join below is
    // allowed.
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 262144);
    const ZqThreadId tid =
        zqThreadSpawn_with_attr("attr", ZQ_PRIORITY_UNCHANGED, &attributes, recordEntry,
                                reinterpret_cast<ZqThreadArg>(&report), 2, 3, 4, 5, 6, 7, 8, 9, 10);
    // Destroying the attributes does not affect a thread already created with them.
    pthread_attr_destroy(&attributes);
    ASSERT_NE(tid, ZQ_THREAD_ERROR);
    EXPECT_EQ(zqThreadJoin(tid, nullptr), 0);
    expectArgumentsInOrder(report);
    expectStackOf(report, 262144);
}

TEST_F(SpawnTest, FailureIsReportedAndGivesMinusOne) {
    CaptureStderr();
    // A null entry is the cause of the failure. The expected 0x16 is 22, EINVAL on Linux, and the
    // exact comparison also demands that nothing else is written to standard error.
    const ZqThreadId tid = zqThreadSpawn("broken", ZQ_PRIORITY_UNCHANGED, 0, nullptr);
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(tid, ZQ_THREAD_ERROR);
    EXPECT_EQ(err, "zqThreadSpawn Failed to spawn [broken], errno = [0x00000016 : Invalid argument]\n");
}

TEST_F(SpawnTest, PriorityOffTheScaleStillStartsTheThread) {
    EntryReport report;
    auto done = report.done.get_future();
    errno = 0;
    // The test asks for a valid id and a completed entry, and leaves open which priority the
    // thread ends up with.
    const ZqThreadId tid = zqThreadSpawn("offscale", 300, 0, recordEntry,
                                         reinterpret_cast<ZqThreadArg>(&report), 2, 3, 4, 5, 6, 7,
                                         8, 9, 10);
    EXPECT_NE(tid, ZQ_THREAD_ERROR);
    EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// Cancellation is deferred: a thread asked to stop runs on to its next cancellation point.
std::atomic<bool> g_spinning{false};
// Raised by the test after the cancel request, which keeps the thread spinning while that request
// is pending.
std::atomic<bool> g_releaseSpin{false};
std::atomic<bool> g_passedSpin{false};
std::atomic<bool> g_pastCancelPoint{false};

void spinThenWait(ZqThreadArg, ZqThreadArg, ZqThreadArg, ZqThreadArg, ZqThreadArg, ZqThreadArg,
                  ZqThreadArg, ZqThreadArg, ZqThreadArg, ZqThreadArg) {
    g_spinning = true;
    // The empty body is deliberate: reading an atomic is no cancellation point, whereas a sleep
    // here would be one and would end the thread too early.
    while (!g_releaseSpin) {
    }
    g_passedSpin = true;
    // Acts on the pending request, so the flag on the next line must stay false.
    pthread_testcancel();
    g_pastCancelPoint = true;
}

TEST_F(SpawnTest, CancellationWaitsForACancellationPoint) {
    const ZqThreadId tid = zqThreadSpawn_joinable("cancelled", ZQ_PRIORITY_UNCHANGED, 0,
                                                  spinThenWait);
    ASSERT_NE(tid, ZQ_THREAD_ERROR);
    while (!g_spinning) std::this_thread::yield();
    // Success means that the request was delivered, not that the thread has ended; it is still
    // spinning at this moment.
    EXPECT_EQ(zqThreadDelete(tid), 0);
    // Gives a cancellation that struck at once the time to do so. The thread would then die inside
    // its loop and g_passedSpin would remain false.
    std::this_thread::sleep_for(milliseconds(50));
    // Has to precede the join, since the thread cannot leave its loop otherwise.
    g_releaseSpin = true;
    void* result = nullptr;
    EXPECT_EQ(zqThreadJoin(tid, &result), 0);
    EXPECT_EQ(result, PTHREAD_CANCELED);
    EXPECT_TRUE(g_passedSpin) << "the thread was stopped outside a cancellation point";
    EXPECT_FALSE(g_pastCancelPoint);
}

void waitOnSemaphore(ZqThreadArg sem, ZqThreadArg, ZqThreadArg, ZqThreadArg, ZqThreadArg,
                     ZqThreadArg, ZqThreadArg, ZqThreadArg, ZqThreadArg, ZqThreadArg) {
    // The semaphore's address travels as an integer argument, so the semaphore must outlive this
    // thread; the test destroys it after the join.
    zqSemTake(reinterpret_cast<ZqSem*>(sem), ZQ_WAIT_FOREVER);
}

// Only on a thread that waits: a real-time thread that runs could starve the machine.
TEST_F(SpawnTest, PriorityZeroReadsBackAsZero) {
    ZqSem* sem = zqSemCreate(0);
    const ZqThreadId tid = zqThreadSpawn_joinable("waiter", ZQ_PRIORITY_UNCHANGED, 0,
                                                  waitOnSemaphore,
                                                  reinterpret_cast<ZqThreadArg>(sem));
    ASSERT_NE(tid, ZQ_THREAD_ERROR);
    // Lets the thread reach its wait before its priority is raised.
    std::this_thread::sleep_for(milliseconds(20));
    CaptureStderr();
    const int rc = zqThreadSetPriority(tid, ZQ_PRIORITY_HIGHEST);
    const std::string err = GetCapturedStderr();
    int priority = -1;
    const int read = zqThreadGetPriority(tid, &priority);
    struct sched_param normal = {};
    // Back to normal scheduling before the give below, so that the thread does not run with
    // real-time priority once it wakes. The priority under test has been read by then.
    pthread_setschedparam(tid, SCHED_OTHER, &normal);
    zqSemGive(sem);
    zqThreadJoin(tid, nullptr);
    zqSemDestroy(sem);
    // The skip is placed after the cleanup, so the thread has been joined and the semaphore
    // destroyed even where the system refuses real-time scheduling.
    if (rc != 0) GTEST_SKIP() << "real-time scheduling not permitted here: " << err;

    // The scale runs opposite to the system's: 0 is the highest here and becomes the maximum of
    // SCHED_FIFO, which is 99 on Linux. Reading it back must reverse the conversion and give 0
    // again. Policy 1 in the message is SCHED_FIFO.
    const int fifoMax = sched_get_priority_max(SCHED_FIFO);
    char expected[160];
    snprintf(expected, sizeof expected,
             "zqThreadSetPriority: Set priority for tid[%d] to [%d] (zq priority=0), policy=1\n",
             static_cast<int>(tid), fifoMax);
    EXPECT_EQ(err, expected);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(priority, 0);
}

// The id is narrowed to int for the name, so a negative one gives two dashes, as in
// threadpause--268435456.log. The text inside the files shows the same id as unsigned.
std::string pauseFile(const char* prefix, ZqThreadId thread) {
    return std::string("/var/log/") + prefix + "-" + std::to_string(static_cast<int>(thread)) +
           ".log";
}

// Resumes `thread` once it has entered its pause (a resume given early is kept as well).
bool resumeWhenPaused(ZqThreadId thread) {
    // A resume fails while the thread has no entry yet, so it is repeated every 5 ms. The limit of
    // 10 s turns a pause that never comes into a failed test instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (zqThreadResume(thread) == 0) return true;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return false;
}

TEST(ThreadPause, ResumeReleasesThePausedThreadAndBothAreLogged) {
    std::atomic<bool> resumed{false};
    std::promise<ZqThreadId> idPromise;
    std::thread paused([&] {
        idPromise.set_value(zqThreadIdSelf());
        EXPECT_EQ(zqThreadPause(zqThreadIdSelf()), 0);
        resumed = true;
    });
    const ZqThreadId tid = idPromise.get_future().get();
    // The test thread has a valid id but no pause of its own, so there is nothing to resume.
    EXPECT_EQ(zqThreadResume(zqThreadIdSelf()), -1) << "this thread is not pausing";
    ASSERT_TRUE(resumeWhenPaused(tid));
    paused.join();
    EXPECT_TRUE(resumed);
    // This failing call is also the last to write the resume log for this thread, which is why the
    // checks below expect a nil map there and a single line.
    EXPECT_EQ(zqThreadResume(tid), -1) << "the entry is gone once the pause ended";

    const std::string pauseLog = readFile(pauseFile("threadpause", tid));
    EXPECT_THAT(pauseLog, HasSubstr(" zqThreadPause target=" +
                                    std::to_string(static_cast<unsigned>(tid)) + " map=0x"));
    EXPECT_EQ(std::count(pauseLog.begin(), pauseLog.end(), '\n'), 1) << "rewritten each time";
    const std::string resumeLog = readFile(pauseFile("threadresume", tid));
    EXPECT_THAT(resumeLog, HasSubstr(" zqThreadResume target=" +
                                     std::to_string(static_cast<unsigned>(tid)) + ", head "));
    EXPECT_THAT(resumeLog, HasSubstr(", map: (nil) mutex: 0x")) << "the last resume found none";
    EXPECT_EQ(std::count(resumeLog.begin(), resumeLog.end(), '\n'), 1);
}

TEST(ThreadPause, ResumeBeforeAnyPauseFails) {
    std::promise<void> done;
    // Keeps a live thread waiting on something other than a pause, so the resume below fails for
    // want of an entry and not for want of a thread.
    std::thread other([f = done.get_future()]() mutable { f.wait(); });
    CaptureStderr();
    EXPECT_EQ(zqThreadResume(other.native_handle()), -1);
    EXPECT_THAT(GetCapturedStderr(), HasSubstr(", map: (nil) mutex: 0x"));
    done.set_value();
    other.join();
}

TEST(ThreadPause, SeveralThreadsPauseAndResumeInAnyOrder) {
    constexpr int kThreads = 3;
    std::atomic<int> resumed{0};
    // Sized once and never grown, so the threads can fill their own elements while the vector
    // stays in place.
    std::vector<std::promise<ZqThreadId>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // `i` is copied because the loop variable has moved on by the time a thread runs.
        threads.emplace_back([&, i] {
            ids[i].set_value(zqThreadIdSelf());
            zqThreadPause(zqThreadIdSelf());
            ++resumed;
        });
    }
    std::vector<ZqThreadId> tids;
    for (auto& p : ids) tids.push_back(p.get_future().get());
    // The order differs from the order of starting. Each join follows directly on its resume, so
    // waking the wrong thread would leave the join waiting.
    for (int i : {1, 2, 0}) {
        ASSERT_TRUE(resumeWhenPaused(tids[i]));
        threads[i].join();
    }
    EXPECT_EQ(resumed, kThreads);
    for (ZqThreadId tid : tids) EXPECT_EQ(zqThreadResume(tid), -1);
}

std::atomic<bool> g_aboutToPause{false};

void pauseSelf(ZqThreadArg, ZqThreadArg, ZqThreadArg, ZqThreadArg, ZqThreadArg, ZqThreadArg,
               ZqThreadArg, ZqThreadArg, ZqThreadArg, ZqThreadArg) {
    // Set just before the pause, so it tells that the pause is near and not that it has begun; the
    // test therefore sleeps another 50 ms before cancelling.
    g_aboutToPause = true;
    zqThreadPause(zqThreadIdSelf());
}

TEST(ThreadPause, CancellingAPausedThreadRemovesItsEntry) {
    const ZqThreadId tid =
        zqThreadSpawn_joinable("pauser", ZQ_PRIORITY_UNCHANGED, 0, pauseSelf);
    ASSERT_NE(tid, ZQ_THREAD_ERROR);
    while (!g_aboutToPause) std::this_thread::yield();
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(zqThreadDelete(tid), 0);
    void* result = nullptr;
    EXPECT_EQ(zqThreadJoin(tid, &result), 0);
    // Shows that a paused thread can be cancelled: it ended by the request, as no resume was
    // given.
    EXPECT_EQ(result, PTHREAD_CANCELED);
    // The cancelled thread never returned normally from its pause, yet its entry must be gone.
    EXPECT_EQ(zqThreadResume(tid), -1);

    // The map and its lock still work.
    std::thread again([] { zqThreadPause(zqThreadIdSelf()); });
    // Had the cancelled thread kept the map's lock, neither this pause nor this resume could get
    // through.
    EXPECT_TRUE(resumeWhenPaused(again.native_handle()));
    again.join();
}

}  // namespace
