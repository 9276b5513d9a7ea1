// The command queue on a fake transport: one command per reply, merging of multi-value
// commands, the per-connection limit, stale replies, the fader timer and the round-trip
// statistics.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CommandQueue.h"
#include "CommandQueueConnectionInfo.h"
#include "FakeTransport.h"
#include "MultiGetValue.h"
#include "MultiSetValue.h"

namespace {

using dispatchertest::FakeTransport;
using Tarvinox::CommandQueue;
using Tarvinox::MultiSetValue;
using namespace std::chrono_literals;

// Made-up handles that the tests tell apart by value alone. What makes kUdp a datagram handle is
// its entry in the transport's datagramHandles, not its number.
void* const kTcp = reinterpret_cast<void*>(0x1000);
void* const kTcp2 = reinterpret_cast<void*>(0x2000);
void* const kUdp = reinterpret_cast<void*>(0x3000);

// Appends the line feed that Lines() cuts off again, so tests compare bare command text on both
// sides.
std::vector<uint8_t> Bytes(const std::string& line) {
    const std::string withFeed = line + "\n";
    return std::vector<uint8_t>(withFeed.begin(), withFeed.end());
}

/// A "set" of one value; `decimate` lets it replace a queued set of the same structure.
std::unique_ptr<MultiSetValue> Set(const char* name, const char* value, bool decimate = true) {
    auto message = std::make_unique<MultiSetValue>(decimate);
    message->AddValue("/mix", "/mix", name, value, nullptr, nullptr, false);
    return message;
}

// The connection records, the fader interval and the timer are static members of CommandQueue,
// shared by all queue objects and surviving from test to test. SetUp and TearDown therefore both
// reset the records and the interval; a test that skipped this would inherit queued commands or a
// running fader.
class CommandQueueTest : public testing::Test {
protected:
    void SetUp() override {
        transport.datagramHandles.insert(kUdp);
        CommandQueue::_connectionInfo.clear();
        CommandQueue::_faderUpdateIntervalMS = 0;
    }
    void TearDown() override {
        CommandQueue::_connectionInfo.clear();
        CommandQueue::_faderUpdateIntervalMS = 0;
    }

    /// The lines sent to a handle, in order.
    std::vector<std::string> Lines(void* connection) const {
        std::vector<std::string> lines;
        for (const auto& sent : transport.sent) {
            if (sent.connection == connection) lines.push_back(sent.bytes.substr(0, sent.bytes.size() - 1));
        }
        return lines;
    }
    // Passes no message, so the queue has only bytes and cannot tell which target the command
    // sets. The overload below passes the message too, which is what makes merging possible.
    void Command(void* connection, const std::string& line) { queue.SendReadyCommand(connection, Bytes(line), nullptr); }
    // With `*Set(...)` the message is a temporary that dies at the end of the calling statement,
    // so its address must not be used after that.
    void Command(void* connection, const Tarvinox::Message& message) {
        queue.SendReadyCommand(connection, CommandQueue::CommandBytes(message), &message);
    }
    /// Runs the event loop until `count` lines went to `connection`, at most 5 s.
    bool RunUntilSent(void* connection, size_t count) {
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (Lines(connection).size() < count && std::chrono::steady_clock::now() < end) {
            // An io_context that ran out of work stays stopped, and run_for would then return at
            // once; restart() makes each 5 ms slice able to run handlers again.
            transport.io.restart();
            transport.io.run_for(5ms);
        }
        return Lines(connection).size() >= count;
    }
    // at() throws for a connection without a record instead of creating one, so looking at a
    // record never changes what the test measures.
    CommandQueue::ConnectionInfo& Info(void* connection) { return CommandQueue::_connectionInfo.at(connection); }

    // Declared before the queue, which holds its address: members are destroyed in reverse order,
    // so the transport outlives the queue.
    FakeTransport transport;
    CommandQueue queue{&transport};
};

// c1 leaves at once because nothing is outstanding. The first two replies release c2 and c3, the
// third finds an empty queue and only clears _awaitingReply, and a fourth, unexpected one sends
// nothing. The connection is then idle, so c4 leaves at once.
TEST_F(CommandQueueTest, EachReplyLetsExactlyOneQueuedCommandGo) {
    Command(kTcp, "c1");
    Command(kTcp, "c2");
    Command(kTcp, "c3");
    EXPECT_EQ(Lines(kTcp), std::vector<std::string>{"c1"});
    queue.ReplyArrived(kTcp);
    EXPECT_EQ(Lines(kTcp), (std::vector<std::string>{"c1", "c2"}));
    queue.ReplyArrived(kTcp);
    EXPECT_EQ(Lines(kTcp), (std::vector<std::string>{"c1", "c2", "c3"}));
    EXPECT_TRUE(Info(kTcp)._awaitingReply);
    queue.ReplyArrived(kTcp);
    EXPECT_FALSE(Info(kTcp)._awaitingReply);
    queue.ReplyArrived(kTcp);
    EXPECT_EQ(Lines(kTcp).size(), 3u);
    Command(kTcp, "c4");
    EXPECT_EQ(Lines(kTcp).back(), "c4");
}

TEST_F(CommandQueueTest, DatagramCommandsGoAtOnceAndKeepNoRecord) {
    Command(kTcp, "t1");
    Command(kTcp, "t2");
    Command(kUdp, "u1");
    Command(kUdp, "u2");
    EXPECT_EQ(Lines(kUdp), (std::vector<std::string>{"u1", "u2"}));
    EXPECT_EQ(CommandQueue::_connectionInfo.count(kUdp), 0u);
    // A reply on the datagram handle must not release t2, which waits for a reply on kTcp.
    queue.ReplyArrived(kUdp);
    EXPECT_EQ(Lines(kTcp), std::vector<std::string>{"t1"});
    // Starts at a value other than zero, so the check below proves that the failing query wrote to
    // it.
    uint64_t count = 7;
    EXPECT_FALSE(queue.GetRoundTripCount(kUdp, count));
    EXPECT_EQ(count, 0u);
}

// Gain 1 waits ahead of "other". Gain 2 overwrites it there instead of joining the end, while mute
// is another value of the same path and gets its own entry, hence three. Of the four replies,
// three release these and the last leaves the connection idle.
TEST_F(CommandQueueTest, AQueuedSetTakesTheNewestValuesOfTheSameTargetInItsPlace) {
    Command(kTcp, "pending");
    Command(kTcp, *Set("gain", "1"));
    Command(kTcp, "other");
    Command(kTcp, *Set("gain", "2"));
    Command(kTcp, *Set("mute", "on"));
    ASSERT_EQ(Info(kTcp)._commands.size(), 3u);
    for (int i = 0; i < 4; ++i) queue.ReplyArrived(kTcp);
    EXPECT_EQ(Lines(kTcp), (std::vector<std::string>{"pending", R"(set {"path":"/mix","value":{"gain":"2"}})", "other",
                                                      R"(set {"path":"/mix","value":{"mute":"on"}})"}));
}

// The flag that counts is that of the arriving message. Gain 2 does not allow replacing, so it
// queues as a third entry; gain 3 does, takes the place of gain 1 and removes the later gain 2,
// leaving two entries, although both queued sets were made with false.
TEST_F(CommandQueueTest, OnlyAReplaceableMessageMergesAndLaterDuplicatesGo) {
    Command(kTcp, "pending");
    Command(kTcp, *Set("gain", "1", false));
    Command(kTcp, "between");
    Command(kTcp, *Set("gain", "2", false));
    ASSERT_EQ(Info(kTcp)._commands.size(), 3u);
    Command(kTcp, *Set("gain", "3"));
    ASSERT_EQ(Info(kTcp)._commands.size(), 2u);
    for (int i = 0; i < 3; ++i) queue.ReplyArrived(kTcp);
    EXPECT_EQ(Lines(kTcp),
              (std::vector<std::string>{"pending", R"(set {"path":"/mix","value":{"gain":"3"}})", "between"}));
}

TEST_F(CommandQueueTest, CommandsWithoutTheirMessageNeverMerge) {
    Command(kTcp, "pending");
    const std::string line = R"(set {"path":"/mix","value":{"gain":"1"}})";
    Command(kTcp, line);
    Command(kTcp, line);
    // Both raw lines set the same value, but they were queued without a message, so this set finds
    // nothing to replace and becomes the third entry.
    Command(kTcp, *Set("gain", "9"));
    EXPECT_EQ(Info(kTcp)._commands.size(), 3u);
    // A get of the same path and name does not merge with the queued set, even though it is
    // replaceable itself.
    Tarvinox::MultiGetValue get(true);
    get.AddValue("/mix", "/mix", "gain", nullptr, nullptr, nullptr, false);
    Command(kTcp, get);
    EXPECT_EQ(Info(kTcp)._commands.size(), 4u);
}

TEST_F(CommandQueueTest, AFullQueueDropsFurtherCommands) {
    // Goes out at once and so takes no room in the queue. The limit counts waiting commands only,
    // which is why one more than kMaxQueuedCommands lines are sent in the end.
    Command(kTcp, "first");
    for (size_t i = 0; i < CommandQueue::kMaxQueuedCommands + 10; ++i) Command(kTcp, "c" + std::to_string(i));
    EXPECT_EQ(Info(kTcp)._commands.size(), CommandQueue::kMaxQueuedCommands);
    // More replies than waiting commands: the surplus leaves the connection idle, so "again" below
    // is sent at once. The newest commands were the ones dropped, so the last line sent is number
    // kMaxQueuedCommands - 1.
    for (size_t i = 0; i < CommandQueue::kMaxQueuedCommands + 10; ++i) queue.ReplyArrived(kTcp);
    const std::vector<std::string> lines = Lines(kTcp);
    ASSERT_EQ(lines.size(), CommandQueue::kMaxQueuedCommands + 1);
    EXPECT_EQ(lines.back(), "c" + std::to_string(CommandQueue::kMaxQueuedCommands - 1));
    // A merge needs no room.
    Command(kTcp, "again");
    // The first set waits behind "again" and each later one replaces it, so the queue stays at one
    // entry.
    for (size_t i = 0; i < CommandQueue::kMaxQueuedCommands; ++i) Command(kTcp, *Set("gain", "1"));
    EXPECT_EQ(Info(kTcp)._commands.size(), 1u);
}

TEST_F(CommandQueueTest, AFeedHandsItsCommandsOneAtATimeAsTheQueueTakesThem) {
    constexpr size_t kRows = CommandQueue::kMaxQueuedCommands * 4;
    size_t handed = 0;
    // The feed keeps its own place in the series.
    const auto feed = [this, &handed, row = size_t{0}]() mutable {
        Command(kTcp, "r" + std::to_string(row));
        ++handed;
        return ++row < kRows;
    };
    Command(kTcp, "before");
    CommandQueue::Feed(kTcp, feed);
    EXPECT_EQ(handed, 1u) << "one command waits, the rest stay with the feed";
    Command(kTcp, "between");
    // r0, "between" and the remaining kRows - 1 rows make kRows + 1 commands, one for each reply.
    // The last is then still unanswered, which is why another reply is needed before the second
    // feed.
    for (size_t i = 0; i < kRows + 1; ++i) {
        EXPECT_LE(Info(kTcp)._commands.size(), 2u);
        queue.ReplyArrived(kTcp);
    }
    std::vector<std::string> expected = {"before", "r0", "between"};
    for (size_t i = 1; i < kRows; ++i) expected.push_back("r" + std::to_string(i));
    EXPECT_EQ(Lines(kTcp), expected) << "every command, in order, none dropped";
    EXPECT_FALSE(Info(kTcp)._feed) << "a finished feed is dropped";
    // Nothing waits: a feed goes at once as far as the queue takes it, and a closed
    // connection drops the rest.
    handed = 0;
    queue.ReplyArrived(kTcp);
    CommandQueue::Feed(kTcp, feed);
    // On the idle connection r0 is sent at once and r1 waits, so the feed is called twice and then
    // pauses.
    EXPECT_EQ(handed, 2u);
    queue.ConnectionClosed(kTcp);
    queue.ReplyArrived(kTcp);
    EXPECT_EQ(handed, 2u);
    // A datagram handle keeps no queue: everything goes at once.
    size_t datagrams = 0;
    CommandQueue::Feed(kUdp, [&]() {
        Command(kUdp, "d");
        return ++datagrams < 5;
    });
    EXPECT_EQ(Lines(kUdp).size(), 5u);
}

// The limit is strict: at exactly 30 s the command still blocks, at 31 s the queue gives up on it
// and sends the next. That one starts a wait of its own, measured from its own sending time. A
// connection with nothing queued, such as kTcp2, sends nothing on expiry.
TEST_F(CommandQueueTest, ACommandWithoutReplyFor30SecondsNoLongerBlocksItsConnection) {
    Command(kTcp, "lost");
    Command(kTcp, "next");
    Command(kTcp2, "fresh");
    const CommandQueue::TimePoint sent = Info(kTcp)._lastMessageSent;
    queue.ExpireStale(sent + 29s);
    queue.ExpireStale(sent + 30s);
    EXPECT_EQ(Lines(kTcp), std::vector<std::string>{"lost"});
    queue.ExpireStale(sent + 31s);
    EXPECT_EQ(Lines(kTcp), (std::vector<std::string>{"lost", "next"}));
    EXPECT_TRUE(Info(kTcp)._awaitingReply);
    queue.ExpireStale(Info(kTcp)._lastMessageSent + 31s);
    EXPECT_FALSE(Info(kTcp)._awaitingReply);
    EXPECT_EQ(Lines(kTcp2), std::vector<std::string>{"fresh"});
}

TEST_F(CommandQueueTest, AClosedConnectionDropsItsQueueAndStartsAfresh) {
    Command(kTcp, "a");
    Command(kTcp, "b");
    queue.ConnectionClosed(kTcp);
    // Closing twice is allowed, and a reply after the close finds no record and sends nothing. "b"
    // is lost with the queue, and "c" does not wait for the reply "a" never got.
    queue.ConnectionClosed(kTcp);
    EXPECT_EQ(CommandQueue::_connectionInfo.count(kTcp), 0u);
    queue.ReplyArrived(kTcp);
    Command(kTcp, "c");
    EXPECT_EQ(Lines(kTcp), (std::vector<std::string>{"a", "c"}));
}

TEST_F(CommandQueueTest, TheFaderSendsOneCommandPerIdleConnectionAndTick) {
    // Must be set before the first command: no test code here calls StartFaderTimer, the commands
    // themselves start the timer.
    CommandQueue::_faderUpdateIntervalMS = 5;
    Command(kTcp, "a1");
    Command(kTcp, "a2");
    Command(kTcp, "a3");
    Command(kTcp2, "b1");
    Command(kTcp2, "b2");
    ASSERT_NE(CommandQueue::_timer, nullptr);
    EXPECT_TRUE(CommandQueue::_timer->IsRunning());
    EXPECT_EQ(Lines(kTcp), std::vector<std::string>{"a1"});

    queue.ReplyArrived(kTcp);
    EXPECT_EQ(Lines(kTcp).size(), 1u);  // the next one leaves on the next tick
    ASSERT_TRUE(RunUntilSent(kTcp, 2));
    EXPECT_EQ(Lines(kTcp).back(), "a2");
    transport.io.restart();
    // Long enough for several 5 ms ticks, so a3 stays back because of the missing reply and not
    // for lack of a tick.
    transport.io.run_for(30ms);
    EXPECT_EQ(Lines(kTcp).size(), 2u);  // awaiting the reply to a2
    EXPECT_EQ(Lines(kTcp2), std::vector<std::string>{"b1"});

    queue.ReplyArrived(kTcp2);
    ASSERT_TRUE(RunUntilSent(kTcp2, 2));
    EXPECT_EQ(Lines(kTcp2).back(), "b2");
}

// The event loop never runs here, so no tick can fire and a2 can only come from StopFaderTimer.
// The flush sends one command, as a2 then awaits its reply; with the interval at 0, that reply
// releases a3 directly.
TEST_F(CommandQueueTest, StoppingTheFaderFlushesOneCommandPerIdleConnection) {
    CommandQueue::_faderUpdateIntervalMS = 50;
    queue.StartFaderTimer();
    Command(kTcp, "a1");
    Command(kTcp, "a2");
    Command(kTcp, "a3");
    queue.ReplyArrived(kTcp);
    EXPECT_EQ(Lines(kTcp).size(), 1u);
    CommandQueue::_faderUpdateIntervalMS = 0;
    queue.StopFaderTimer();
    EXPECT_FALSE(CommandQueue::_timer->IsRunning());
    EXPECT_EQ(Lines(kTcp), (std::vector<std::string>{"a1", "a2"}));
    queue.ReplyArrived(kTcp);
    EXPECT_EQ(Lines(kTcp), (std::vector<std::string>{"a1", "a2", "a3"}));
}

// The connection is idle when a4 arrives, yet a4 must not overtake the commands left waiting for a
// tick: it joins the end of the queue and a2 goes out in its stead.
TEST_F(CommandQueueTest, CommandsLeftByAFaderSwitchedOffKeepTheirOrder) {
    CommandQueue::_faderUpdateIntervalMS = 50;
    Command(kTcp, "a1");
    Command(kTcp, "a2");
    Command(kTcp, "a3");
    queue.ReplyArrived(kTcp);  // idle, two queued, waiting for a tick
    CommandQueue::_faderUpdateIntervalMS = 0;
    Command(kTcp, "a4");
    EXPECT_EQ(Lines(kTcp), (std::vector<std::string>{"a1", "a2"}));
    queue.ReplyArrived(kTcp);
    queue.ReplyArrived(kTcp);
    EXPECT_EQ(Lines(kTcp), (std::vector<std::string>{"a1", "a2", "a3", "a4"}));
}

TEST_F(CommandQueueTest, AQueueObjectTakesItsFaderTimerWithIt) {
    {
        CommandQueue owner(&transport);
        CommandQueue::_faderUpdateIntervalMS = 20;
        owner.StartFaderTimer();
        EXPECT_NE(CommandQueue::_timer, nullptr);
    }
    EXPECT_EQ(CommandQueue::_timer, nullptr);
    EXPECT_EQ(CommandQueue::_timerMessage, nullptr);
    transport.io.restart();
    // Runs past the 20 ms interval after the owner is gone, so a tick still pending in the event
    // loop would get its chance to run here.
    transport.io.run_for(50ms);
}

TEST_F(CommandQueueTest, MedianAndAverageRoundHalfUp) {
    // Creates the connection's record; without one the queries would fail and Info() would throw.
    Command(kTcp, "c");
    const struct {
        std::vector<uint64_t> trips;
        // An even count takes the mean of the two middle values: 10 and 21 give 15.5, rounded to
        // 16. The last case is unsorted on purpose: its median is 20, not the middle entry 1, and
        // its average is 51 / 3 = 17. With no trips the minimum keeps the largest uint64_t while
        // the others are 0.
        uint64_t median, average, minimum, maximum;
    } cases[] = {
        {{}, 0, 0, std::numeric_limits<uint64_t>::max(), 0},
        {{7}, 7, 7, 7, 7},
        {{10, 21}, 16, 16, 10, 21},
        {{10, 20}, 15, 15, 10, 20},
        {{30, 1, 20}, 20, 17, 1, 30},
    };
    for (const auto& c : cases) {
        Info(kTcp)._roundTrips.clear();
        for (uint64_t ms : c.trips) {
            Info(kTcp)._roundTrips.push_back({std::chrono::system_clock::now(), ms});
        }
        uint64_t count = 0, median = 1, average = 1, minimum = 1, maximum = 1;
        EXPECT_TRUE(queue.GetRoundTripCount(kTcp, count));
        EXPECT_TRUE(queue.GetMedRoundTripMS(kTcp, median));
        EXPECT_TRUE(queue.GetAvgRoundTripMS(kTcp, average));
        EXPECT_TRUE(queue.GetMinRoundTripMS(kTcp, minimum));
        EXPECT_TRUE(queue.GetMaxRoundTripMS(kTcp, maximum));
        EXPECT_EQ(count, c.trips.size());
        EXPECT_EQ(median, c.median);
        EXPECT_EQ(average, c.average);
        EXPECT_EQ(minimum, c.minimum);
        EXPECT_EQ(maximum, c.maximum);
    }
}

TEST_F(CommandQueueTest, StatisticsAreGatheredOnlyWhenAskedAndForgetOldReplies) {
    Command(kTcp, "c1");
    queue.ReplyArrived(kTcp);
    uint64_t count = 9;
    EXPECT_TRUE(queue.GetRoundTripCount(kTcp, count));
    EXPECT_EQ(count, 0u);

    const auto now = std::chrono::system_clock::now();
    Info(kTcp)._roundTrips.push_back({now, 1});
    // Switching on clears the list, so the entry placed there by hand just before is gone.
    EXPECT_TRUE(queue.SetGatherStats(kTcp, true));
    EXPECT_TRUE(Info(kTcp)._roundTrips.empty());
    // The reply to c2 removes the entries 6 s and 5 s old, keeps the one of 3 s and the one dated
    // in the future, and appends its own: three in all, with the 3 ms trip in front.
    Info(kTcp)._roundTrips.push_back({now - 6s, 1});
    Info(kTcp)._roundTrips.push_back({now - 5s, 2});
    Info(kTcp)._roundTrips.push_back({now - 3s, 3});
    Info(kTcp)._roundTrips.push_back({now + 1h, 4});  // clock set back since
    Command(kTcp, "c2");
    queue.ReplyArrived(kTcp);
    ASSERT_EQ(Info(kTcp)._roundTrips.size(), 3u);
    EXPECT_EQ(Info(kTcp)._roundTrips.front().ms, 3u);
    EXPECT_EQ(Info(kTcp)._roundTrips.back().arrival, Info(kTcp)._lastMessageReceived);

    // Without a handle the switch applies to the recorded connections, and their gathered trips
    // are discarded. Naming a connection that has no record, as below, reports false.
    queue.SetGatherStats(false);
    EXPECT_TRUE(Info(kTcp)._roundTrips.empty());
    EXPECT_FALSE(queue.SetGatherStats(kTcp2, true));
}

TEST_F(CommandQueueTest, QueriesOfAnUnknownConnectionFailWithZero) {
    // Set to 5 before each query, so a result of 0 shows that the failing call cleared it and no
    // caller reads a stale number.
    uint64_t out = 5;
    EXPECT_FALSE(queue.GetRoundTripCount(kTcp2, out));
    EXPECT_EQ(out, 0u);
    out = 5;
    EXPECT_FALSE(queue.GetAvgRoundTripMS(kTcp2, out));
    EXPECT_EQ(out, 0u);
    out = 5;
    EXPECT_FALSE(queue.GetMedRoundTripMS(kTcp2, out));
    EXPECT_EQ(out, 0u);
    out = 5;
    EXPECT_FALSE(queue.GetMinRoundTripMS(kTcp2, out));
    EXPECT_EQ(out, 0u);
    out = 5;
    EXPECT_FALSE(queue.GetMaxRoundTripMS(kTcp2, out));
    EXPECT_EQ(out, 0u);
    CommandQueue::TimePoint stamp{};
    EXPECT_FALSE(queue.GetLastMessageSent(kTcp2, stamp));
    EXPECT_FALSE(queue.GetLastMessageReceived(kTcp2, stamp));
    EXPECT_EQ(stamp, CommandQueue::TimePoint{});
}

}  // namespace
