// The runtime's periodic tick on the recording transport, at times the test chooses:
// stay-alive discos and the idle disconnect on the connections the runtime opened, the
// pause, the meter requests, the release of unanswered commands, and the stop handshake.
#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <boost/uuid/uuid.hpp>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "CommandQueue.h"
#include "CommandQueueConnectionInfo.h"
#include "JSONStorage.h"
#include "MemoryFileSystem.h"
#include "ParseGuid.h"
#include "RecordingTransport.h"
#include "RunTarvinox.h"
#include "SubscriptionService.h"

namespace {

using protocoltest::RecordingTransport;
using Tarvinox::CommandQueue;
using Tarvinox::ConnectionContext;
using Tarvinox::ConnectionHandle;
using Tarvinox::RunTarvinox;
typedef Tarvinox::IOstrelSignals::ConnectionResult ConnectionResult;

// The idle test expects SpillContextInfo to print this handle as "0x1000", so a new value needs
// that text changed too.
ConnectionHandle const kAccepted = reinterpret_cast<ConnectionHandle>(0x1000);
// Holds for the first connection a test opens through the transport; OpenToPeer checks that
// MakeConnection returned it.
ConnectionHandle const kOpened = reinterpret_cast<ConnectionHandle>(RecordingTransport::kFirstConnectHandle);
const char* const kPeer = "01234567-89ab-cdef-0123-456789abcdef";
// Compared with the whole text sent to a connection, so a second disco or a missing newline fails
// the test as well.
const char* const kStayAlive = "disco {\"params\":[\"classname\",\"ip\"]}\n";
/// What SpillContextInfo gives without any connection.
const char* const kNothing = "----------\n----------\n";

/// Every handle is a datagram handle: commands go at once, none awaits a reply.
class DatagramTransport : public RecordingTransport {
public:
    // The meter test relies on this: if a poll awaited a reply, the next one would queue behind it
    // and not show up in the tick that made it.
    bool IsReliableTransport(ConnectionHandle) const override { return false; }
};

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

/// The process-wide queue state as at the start: no connection, no interval set.
void ResetQueue() {
    // These are static members that outlive a runtime, so they have to be cleared by hand. An
    // interval of 0 leaves the runtime on its default.
    CommandQueue::_connectionInfo.clear();
    CommandQueue::_faderUpdateIntervalMS = 0;
    CommandQueue::_discoUpdateIntervalSec = 0;
    CommandQueue::_keepAliveTimeoutSec = 0;
    CommandQueue::_meterUpdateIntervalMS = 0;
}

/// Everything sent to `connection`, in order.
std::string SentTo(const RecordingTransport& transport, ConnectionHandle connection) {
    // Joins the sends without a separator, so comparing the result checks their number and order
    // along with their bytes.
    std::string text;
    for (const auto& sent : transport.sent) {
        if (sent.connection == connection) text += sent.bytes;
    }
    return text;
}

/// The transport raises a connection event, as it does.
void Event(RecordingTransport& transport, ConnectionHandle connection, bool connected, bool client, time_t time) {
    ConnectionResult result;
    result.connection = connection;
    result.isConnected = connected;
    result.isClient = client;
    result.eventTime = time;
    transport.ConnectionResultSignal().Raise(result);
}

class TickTest : public testing::Test {
protected:
    // Resets before and after the test: the first guards against what earlier code left in the
    // static queue, the second leaves nothing for later tests.
    void SetUp() override { ResetQueue(); }
    void TearDown() override { ResetQueue(); }

    /// Opens a connection to kPeer and completes it: the runtime's client context, silent
    /// since now. Returns when its silence started.
    time_t OpenToPeer(RunTarvinox& runtime) {
        boost::uuids::uuid uuid;
        EXPECT_TRUE(Tarvinox::ParseGuid(kPeer, uuid));
        EXPECT_EQ(runtime.MakeConnection(uuid, false, "10.0.0.9", "4197", "255.0.0.0", "10.0.0.1"), kOpened);
        Event(transport, kOpened, true, true, 0);
        // The time is read back from the context instead of the clock, so ticks given as offsets
        // from it are exact even if a second passes during the set-up.
        return runtime.GetConnectionContext(kOpened).Connection.eventTime;
    }

    // As fixture members, the transport and the storage outlive the runtime that each test builds
    // on its stack with pointers to them.
    RecordingTransport transport;
    Tarvinox::JSONStorage storage{nullptr, "{}"};
};

TEST_F(TickTest, StayAliveDiscosAndTheIdleDisconnectReachOnlyConnectionsThisSideOpened) {
    struct Case {
        const char* name;
        bool discovery;
        int stayAliveSec;  ///< 0: the default
        int keepAliveSec;  ///< 0: the default
        // Seconds added to the opened connection's stored event time to give the time of the
        // single tick.
        time_t idle;
        bool completed;  ///< the opened connection came up
        const char* sent;
        bool dropped;
    };
    // The rows sit on both sides of each limit. With the default timeout, 25 s of silence still
    // gets a disco and 26 s a disconnect; with a timeout of 2 s the same step lies between 2 s and
    // 3 s. The interval itself already counts: 1 s of silence at an interval of 1 s sends. A
    // connection that is dropped gets no disco in that tick.
    const Case cases[] = {
        {"discovery off", false, 0, 0, 100000, true, "", false},
        {"silent 9 s", true, 0, 0, 9, true, "", false},
        {"silent 12 s", true, 0, 0, 12, true, kStayAlive, false},
        {"silent 25 s", true, 0, 0, 25, true, kStayAlive, false},
        {"silent 26 s", true, 0, 0, 26, true, "", true},
        {"not yet up", true, 0, 0, 100000, false, "", false},
        {"interval 1 s: silent 1 s", true, 1, 2, 1, true, kStayAlive, false},
        {"timeout 2 s: silent 2 s", true, 1, 2, 2, true, kStayAlive, false},
        {"timeout 2 s: silent 3 s", true, 1, 2, 3, true, "", true},
        {"intervals below 1 s: defaults", true, -4, -1, 12, true, kStayAlive, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetQueue();
        CommandQueue::_discoUpdateIntervalSec = c.stayAliveSec;
        CommandQueue::_keepAliveTimeoutSec = c.keepAliveSec;
        // The transport is shared by the cases while the runtime is new in each, so what the
        // previous case recorded must go first.
        transport.sent.clear();
        transport.disconnected.clear();
        RunTarvinox runtime(&transport, &storage, nullptr, nullptr, nullptr);
        boost::uuids::uuid uuid;
        ASSERT_TRUE(Tarvinox::ParseGuid(kPeer, uuid));
        const ConnectionHandle opened = runtime.MakeConnection(uuid, false, "10.0.0.9", "4197", nullptr, nullptr);
        ASSERT_NE(opened, nullptr);
        if (c.completed) Event(transport, opened, true, true, 0);
        const time_t since = runtime.GetConnectionContext(opened).Connection.eventTime;
        // An accepted connection, silent for longer still.
        Event(transport, kAccepted, true, false, since - 1000);
        runtime.DoDiscovery(c.discovery);

        runtime.Tick(since + c.idle);
        EXPECT_EQ(SentTo(transport, opened), c.sent);
        EXPECT_EQ(SentTo(transport, kAccepted), "");
        // Empty is one shared object returned for an unknown connection, so the checks compare
        // addresses, not contents.
        EXPECT_NE(&runtime.GetConnectionContext(kAccepted), &ConnectionContext::Empty);
        if (c.dropped) {
            EXPECT_EQ(transport.disconnected, std::vector<ConnectionHandle>{opened});
            EXPECT_EQ(&runtime.GetConnectionContext(opened), &ConnectionContext::Empty);
            EXPECT_EQ(&runtime.GetConnectionByUuid(uuid), &ConnectionContext::Empty);
            // After the drop the accepted connection is the sole record left, and the user part
            // holds no trace of the peer.
            EXPECT_EQ(runtime.SpillContextInfo(),
                      "0x1000 00000000-0000-0000-0000-000000000000  true/false\n" + std::string(kNothing));
        } else {
            EXPECT_TRUE(transport.disconnected.empty());
            EXPECT_NE(&runtime.GetConnectionContext(opened), &ConnectionContext::Empty);
        }
        transport.connects.clear();
    }
}

TEST_F(TickTest, StayAlivePassesAreAnIntervalApart) {
    RunTarvinox runtime(&transport, &storage, nullptr, nullptr, nullptr);
    const time_t since = OpenToPeer(runtime);
    runtime.DoDiscovery(true);
    runtime.Tick(since + 12);
    runtime.Tick(since + 13);  // within the interval of the last pass: no pass
    // Nine seconds after the tick that sent the first disco, and still a single disco on the wire.
    runtime.Tick(since + 21);
    EXPECT_EQ(SentTo(transport, kOpened), kStayAlive);
    // The first disco awaits its reply; the one of the next pass waits behind it.
    runtime.ReplyArrived(kOpened);
    // Ten seconds after the first pass, with the reply in, the second disco is out. At 22 s the
    // silence is still below the default timeout, so no disconnect disturbs the count.
    runtime.Tick(since + 22);
    EXPECT_EQ(SentTo(transport, kOpened), std::string(kStayAlive) + kStayAlive);
    EXPECT_TRUE(transport.disconnected.empty());
}

TEST_F(TickTest, ResumingAfterAPauseDropsNoConnection) {
    RunTarvinox runtime(&transport, &storage, nullptr, nullptr, nullptr);
    const time_t since = OpenToPeer(runtime);
    runtime.DoDiscovery(true);
    runtime.PauseMetersAndKeepalives(true);
    EXPECT_TRUE(runtime.IsPaused());
    // 60 s of silence is far past the default timeout, so without the pause this tick would drop
    // the connection.
    runtime.Tick(since + 60);
    EXPECT_EQ(SentTo(transport, kOpened), "");
    EXPECT_TRUE(transport.disconnected.empty());

    // Clearing a flag that is not set changes no activity time.
    runtime.PauseMetersAndKeepalives(true, since + 61);
    EXPECT_EQ(runtime.GetConnectionContext(kOpened).Connection.eventTime, since);
    // Ending the pause moves the activity time to the moment given, here since + 61, so the paused
    // time does not count as silence.
    runtime.PauseMetersAndKeepalives(false, since + 61);
    EXPECT_FALSE(runtime.IsPaused());
    EXPECT_EQ(runtime.GetConnectionContext(kOpened).Connection.eventTime, since + 61);
    runtime.PauseMetersAndKeepalives(false, since + 90);
    // The second call finds the pause already cleared and leaves the time at since + 61; moving it
    // to since + 90 would put off the disconnect checked below.
    EXPECT_EQ(runtime.GetConnectionContext(kOpened).Connection.eventTime, since + 61);

    // Counted from the resume this is 1 s of silence, too short for a disco; counted from since it
    // would be 62 s and a disconnect.
    runtime.Tick(since + 62);
    EXPECT_EQ(SentTo(transport, kOpened), "");
    EXPECT_TRUE(transport.disconnected.empty());
    // 26 s after the resume, the first second past the default timeout: the idle check works
    // again.
    runtime.Tick(since + 61 + 26);
    EXPECT_EQ(transport.disconnected, std::vector<ConnectionHandle>{kOpened});
}

TEST_F(TickTest, MetersAreRequestedAtTheMeterIntervalOnceSlowMetersIsCleared) {
    struct Case {
        int intervalMS;
        int ticks;
        std::vector<int> polledAt;  ///< the ticks that poll, counted from 1
    };
    // The expected ticks fit 50 ms a tick and a poll when the elapsed time is a multiple of the
    // interval. 120 ms is met first at tick 12 (600 ms = 5 x 120) and again at tick 24, not at
    // tick 3, the first one past 120 ms. Intervals of 0 or below fall back to a poll every third
    // tick.
    const Case cases[] = {
        {0, 9, {3, 6, 9}},
        {-20, 6, {3, 6}},
        {100, 4, {2, 4}},
        {50, 3, {1, 2, 3}},
        {120, 24, {12, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intervalMS);
        DatagramTransport datagrams;
        servicestest::MemoryFileSystem files;
        RunTarvinox runtime(&datagrams, &storage, nullptr, &files, nullptr);
        ASSERT_NE(runtime.GetSubscriptionService(), nullptr);
        Event(datagrams, kAccepted, true, false, 0);
        runtime.SendSubscribePoll(kAccepted, "meters", {"/x"}, nullptr);
        runtime.GetSubscriptionService()->SetMeterUpdateInterval(c.intervalMS);
        runtime.DoDiscovery(true);
        // The same time goes to every tick below, so the meter schedule must come from counting
        // ticks and not from the clock.
        const time_t now = time(nullptr);
        // Slow meters, as at the start: no request, however many ticks.
        for (int tick = 0; tick < 30; ++tick) runtime.Tick(now);
        datagrams.sent.clear();

        runtime.GetSubscriptionService()->SetIsSlowMeters(false);
        EXPECT_FALSE(runtime.IsSlowMeters());
        std::vector<int> polledAt;
        // Counting starts afresh here. Had the 30 slow ticks counted, the 120 ms case would poll
        // at ticks 6 and 18 instead of 12 and 24.
        for (int tick = 1; tick <= c.ticks; ++tick) {
            runtime.Tick(now);
            const std::string sent = SentTo(datagrams, kAccepted);
            if (!sent.empty()) {
                EXPECT_EQ(sent, "poll {\"name\":\"meters\"}\n") << tick;
                polledAt.push_back(tick);
            }
            // Emptied after each tick, so the text compared above belongs to one tick, and two
            // polls in it would fail.
            datagrams.sent.clear();
        }
        EXPECT_EQ(polledAt, c.polledAt);

        // Paused or with discovery off, the ticks request nothing.
        runtime.PauseMetersAndKeepalives(true);
        // 30 ticks exceed the longest gap in the table, 12 ticks, so a poll would have come up in
        // this stretch.
        for (int tick = 0; tick < 30; ++tick) runtime.Tick(now);
        // The pause is lifted before discovery goes off, so that each condition is shown to stop
        // the polls by itself.
        runtime.PauseMetersAndKeepalives(false);
        runtime.DoDiscovery(false);
        for (int tick = 0; tick < 30; ++tick) runtime.Tick(now);
        EXPECT_TRUE(datagrams.sent.empty());
    }
}

TEST_F(TickTest, EveryTickReleasesACommandUnansweredForThirtySeconds) {
    RunTarvinox runtime(&transport, &storage, nullptr, nullptr, nullptr);
    Event(transport, kAccepted, true, false, 0);
    // The send falls between before and after. If they are 100 and 101, the tick at 130 comes at
    // most 30 s after it and the one at 133 at least 32 s, so the result does not depend on when
    // the second changes.
    const time_t before = time(nullptr);
    runtime.SendReadyCommand(kAccepted, Bytes("one\n"), nullptr);
    // Waits behind "one", which gets no reply in this test; only the timeout can let it out.
    runtime.SendReadyCommand(kAccepted, Bytes("two\n"), nullptr);
    const time_t after = time(nullptr);
    // Discovery is off and the tick paused: the queue is looked after all the same.
    runtime.PauseMetersAndKeepalives(true);
    runtime.Tick(before + 30);
    EXPECT_EQ(SentTo(transport, kAccepted), "one\n");
    runtime.Tick(after + 32);
    EXPECT_EQ(SentTo(transport, kAccepted), "one\ntwo\n");
}

TEST_F(TickTest, StopTimersEndsTheTickOnceItIsAcknowledgedOrAfterABoundedWait) {
    typedef std::chrono::steady_clock Clock;
    // duration_cast cuts off fractions, so the lower bound on the wait cannot be met by rounding
    // up.
    const auto milliseconds = [](Clock::duration elapsed) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    };
    {
        SCOPED_TRACE("a thread runs the loop");
        RunTarvinox runtime(&transport, &storage, nullptr, nullptr, nullptr);
        std::thread io([this]() { transport.io.run(); });
        // Bounds the wait for the first tick, so a timer that does not fire fails the test instead
        // of hanging it.
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
        while (!runtime.HasTicked() && Clock::now() < deadline) std::this_thread::yield();
        ASSERT_TRUE(runtime.HasTicked());
        EXPECT_TRUE(runtime.StopTimers());
        // The acknowledging tick cancelled the timer: the loop runs out of work.
        io.join();
        EXPECT_EQ(runtime.TickTimer(), nullptr);
    }
    // An io_context that ran out of work stays stopped until restart; without this, run_one below
    // would return at once and its loop would not end.
    transport.io.restart();
    {
        SCOPED_TRACE("the loop ran, but no longer does");
        RunTarvinox runtime(&transport, &storage, nullptr, nullptr, nullptr);
        while (!runtime.HasTicked()) transport.io.run_one();
        const Clock::time_point start = Clock::now();
        // Nobody runs the loop now, so no tick can acknowledge the stop: the call gives up after
        // its bounded wait, returns false and still removes the timer.
        EXPECT_FALSE(runtime.StopTimers());
        const auto waited = milliseconds(Clock::now() - start);
        EXPECT_GE(waited, RunTarvinox::kStopWaits * RunTarvinox::kTickMS);
        EXPECT_EQ(runtime.TickTimer(), nullptr);
    }
    transport.io.restart();
    {
        SCOPED_TRACE("called on the loop's thread");
        RunTarvinox runtime(&transport, &storage, nullptr, nullptr, nullptr);
        // Switched on so that finding discovery off afterwards is the work of StopTimers.
        runtime.DoDiscovery(true);
        bool acknowledged = false;
        // While this handler runs, the one thread of the loop is busy and no tick can acknowledge,
        // so StopTimers has to succeed without waiting for one. The captured references hold
        // because poll runs the handler before the block ends.
        boost::asio::post(transport.io, [&]() { acknowledged = runtime.StopTimers(); });
        transport.io.poll();
        EXPECT_TRUE(acknowledged);
        EXPECT_FALSE(runtime.IsDiscoveryOn());
        EXPECT_EQ(runtime.TickTimer(), nullptr);
    }
}

}  // namespace
