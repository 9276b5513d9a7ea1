// Work handed to the dispatcher thread from other threads runs there, all of it, in the
// order each thread posted it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

#include <dbus-c++/dbus.h>

#include "DispatcherQueue.h"
#include "LogCapture.h"
#include "ZqLogger.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the loop on this thread until `done` holds or the deadline passes.
template <typename Done>
bool runLoopUntil(DBus::BusDispatcher& dispatcher, Done done) {
    // The condition is tested before each iteration, so one that already holds returns true
    // without running the loop. The deadline is looked at only between iterations and does not cut
    // short one in progress.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        dispatcher.do_iteration();
    }
    return true;
}

TEST(DispatcherQueue, WorkPostedOnTheDispatcherThreadRunsAtOnce) {
    DBus::BusDispatcher dispatcher;
    DispatcherQueue queue(dispatcher);
    int runs = 0;
    // No loop iteration runs before the check, so a count of 1 can only come from post() running
    // the work inside the call.
    queue.post([&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

TEST(DispatcherQueue, WorkFromOtherThreadsRunsInTheLoopInPostedOrder) {
    DBus::BusDispatcher dispatcher;
    DispatcherQueue queue(dispatcher);
    const std::thread::id loopThread = std::this_thread::get_id();
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::map<int, std::vector<int>> seen;  // touched on the loop thread only
    // Atomic because, in the very case it counts, the increment happens on a thread other than the
    // loop's.
    std::atomic<int> wrongThread{0};
    int done = 0;

    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, since the loop changes it while earlier threads still run. What
        // is captured by reference outlives the threads, which are joined below.
        posters.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                queue.post([&, t, i] {
                    if (std::this_thread::get_id() != loopThread) ++wrongThread;
                    seen[t].push_back(i);
                    ++done;
                });
            }
        });
    }
    // A non-fatal check, so that a timeout still reaches the joins: destroying a joinable
    // std::thread ends the process. The loop has finished once all 4 * 200 = 800 pieces have run.
    EXPECT_TRUE(runLoopUntil(dispatcher, [&] { return done == kThreads * kEach; }));
    for (std::thread& poster : posters) poster.join();

    EXPECT_EQ(wrongThread.load(), 0);
    // Order is checked per posting thread; how the threads' work interleaves is left open. The
    // fatal size check keeps the indexing below within the vector.
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kEach));
        for (int i = 0; i < kEach; ++i) EXPECT_EQ(seen[t][i], i);
    }
}

TEST(DispatcherQueue, AFailingPieceOfWorkIsLoggedAndTheRestStillRuns) {
    zqtest::LogCapture log("Corvane");
    DBus::BusDispatcher dispatcher;
    DispatcherQueue queue(dispatcher);
    int runs = 0;
    std::thread poster([&] {
        queue.post([] { throw std::runtime_error("broken"); });
        queue.post([&] { ++runs; });
    });
    // Joining first means both pieces are posted before the loop starts, the throwing one ahead.
    // The count then reaches 1 only if the exception did not stop the second piece.
    poster.join();
    EXPECT_TRUE(runLoopUntil(dispatcher, [&] { return runs == 1; }));
    EXPECT_TRUE(zqtest::LogCapture::contains(ZQ_LOG_ERROR, "Corvane queued work failed: broken"));
}

}  // namespace
