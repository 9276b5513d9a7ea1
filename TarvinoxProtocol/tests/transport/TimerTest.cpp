// The periodic timer on an event loop of its own: firing, re-arming, sinks, cancelling.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "Timer.h"
#include "TransportTestSupport.h"

namespace {

using namespace Tarvinox;
using namespace transporttest;

/// Counts expiries and answers with `goOn`; runs `onTimeout` at each one.
class CountingSink : public TimerEventSink {
public:
    explicit CountingSink(bool goOn = true) : _goOn(goOn) {}
    bool OnTimeout(const Timer&) override {
        ++count;
        times.push_back(std::chrono::steady_clock::now());
        if (onTimeout) onTimeout();
        return _goOn;
    }
    int count = 0;
    std::vector<std::chrono::steady_clock::time_point> times;
    std::function<void()> onTimeout;

private:
    bool _goOn;
};

TEST(Timer, FiresAgainAndAgainAtItsInterval) {
    boost::asio::io_context loop;
    Timer timer(loop);
    CountingSink sink;
    timer.Subscribe(&sink);
    const auto started = std::chrono::steady_clock::now();
    timer.StartIfIdle(20);
    EXPECT_TRUE(timer.IsRunning());
    ASSERT_TRUE(RunUntil(loop, [&]() { return sink.count >= 5; }));
    // The timer re-arms before it calls its sinks, so two sink calls may stand closer
    // than the interval when the thread was held up in between; the n-th expiry still
    // never comes before n intervals have passed.
    for (std::size_t i = 0; i < sink.times.size(); ++i) {
        EXPECT_GE(sink.times[i] - started, std::chrono::milliseconds(20) * static_cast<int>(i + 1)) << "expiry " << i;
    }
}

TEST(Timer, SinkAnsweringFalseStopsThatExpiryOnly) {
    boost::asio::io_context loop;
    Timer timer(loop);
    CountingSink first(false);
    CountingSink second;
    timer.Subscribe(&first);
    timer.Subscribe(&second);
    timer.StartIfIdle(5);
    ASSERT_TRUE(RunUntil(loop, [&]() { return first.count >= 3; }));
    EXPECT_EQ(second.count, 0);
}

TEST(Timer, CancelEndsEveryNotification) {
    boost::asio::io_context loop;
    Timer timer(loop);
    CountingSink sink;
    timer.Subscribe(&sink);
    timer.StartIfIdle(5);
    ASSERT_TRUE(RunUntil(loop, [&]() { return sink.count >= 2; }));
    timer.Cancel();
    EXPECT_FALSE(timer.IsRunning());
    const int seen = sink.count;
    RunFor(loop, 50ms);
    EXPECT_EQ(sink.count, seen);
    timer.StartIfIdle(5);
    ASSERT_TRUE(RunUntil(loop, [&]() { return sink.count > seen; }));
}

TEST(Timer, StartIfIdleKeepsTheRunningInterval) {
    boost::asio::io_context loop;
    Timer timer(loop);
    CountingSink sink;
    timer.Subscribe(&sink);
    timer.StartIfIdle(400);
    timer.StartIfIdle(5);
    RunFor(loop, 150ms);
    EXPECT_EQ(sink.count, 0);
}

TEST(Timer, StartMarksTheTimerRunning) {
    boost::asio::io_context loop;
    Timer timer(loop);
    CountingSink sink;
    timer.Subscribe(&sink);
    EXPECT_FALSE(timer.IsRunning());
    timer.Start(400);
    EXPECT_TRUE(timer.IsRunning());
    // Already running: the short interval is not taken.
    timer.StartIfIdle(5);
    RunFor(loop, 150ms);
    EXPECT_EQ(sink.count, 0);
    timer.Cancel();
    EXPECT_FALSE(timer.IsRunning());
}

TEST(Timer, ZeroIntervalIsClampedToOneMillisecond) {
    boost::asio::io_context loop;
    Timer timer(loop);
    CountingSink sink;
    timer.Subscribe(&sink);
    for (int interval : {0, -5}) {
        sink.count = 0;
        timer.StartIfIdle(interval);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(RunUntil(loop, [&]() { return sink.count >= 5; }));
        // Five expiries at one millisecond each cannot come sooner than that.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));
        timer.Cancel();
    }
}

TEST(Timer, TimerWithoutSinksKeepsRunning) {
    boost::asio::io_context loop;
    Timer timer(loop);
    timer.StartIfIdle(2);
    RunFor(loop, 20ms);
    CountingSink sink;
    timer.Subscribe(&sink);
    ASSERT_TRUE(RunUntil(loop, [&]() { return sink.count >= 1; }));
}

TEST(Timer, ExpiryAlreadyDueIsDroppedAfterCancel) {
    // Both timers are due before the loop runs, so both expiries are queued together;
    // whichever is told first cancels the other, which must then stay silent.
    boost::asio::io_context loop;
    Timer first(loop);
    Timer second(loop);
    CountingSink firstSink;
    CountingSink secondSink;
    firstSink.onTimeout = [&]() { second.Cancel(); first.Cancel(); };
    secondSink.onTimeout = [&]() { first.Cancel(); second.Cancel(); };
    first.Subscribe(&firstSink);
    second.Subscribe(&secondSink);
    first.StartIfIdle(5);
    second.StartIfIdle(5);
    std::this_thread::sleep_for(30ms);
    RunFor(loop, 30ms);
    EXPECT_EQ(firstSink.count + secondSink.count, 1);
}

TEST(Timer, SinkMayDestroyTheTimer) {
    boost::asio::io_context loop;
    auto timer = std::make_unique<Timer>(loop);
    CountingSink destroyer;
    CountingSink later;
    destroyer.onTimeout = [&]() { timer.reset(); };
    timer->Subscribe(&destroyer);
    timer->Subscribe(&later);
    timer->StartIfIdle(2);
    RunFor(loop, 30ms);
    EXPECT_EQ(destroyer.count, 1);
    EXPECT_EQ(later.count, 0);
}

TEST(Timer, CancelInsideASinkSilencesLaterSinks) {
    boost::asio::io_context loop;
    Timer timer(loop);
    CountingSink canceller;
    CountingSink later;
    canceller.onTimeout = [&]() { timer.Cancel(); };
    timer.Subscribe(&canceller);
    timer.Subscribe(&later);
    timer.StartIfIdle(2);
    RunFor(loop, 30ms);
    EXPECT_EQ(canceller.count, 1);
    EXPECT_EQ(later.count, 0);
}

}  // namespace
