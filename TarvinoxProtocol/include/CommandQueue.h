#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ConnectionHandle.h"
#include "DeviceBudget.h"
#include "IOstrelLibrary.h"
#include "IReplyArrived.h"
#include "Message.h"
#include "SharedBytes.h"
#include "Timer.h"

namespace Tarvinox {

/// The way every command leaves the library. Over UDP a command goes at once. On a
/// reliable connection at most one command awaits its reply; the others wait in the
/// connection's queue, where a multi-value command handed over with its message takes
/// the place of the oldest queued command of the same structure. An optional fader timer
/// paces the queued commands, one per connection and tick.
///
/// What waits in a connection's queue is charged to the device's budget as output sent
/// unasked to that connection, held for it: taken while the connection stays within its
/// share of the budget, however full it is; a queued command that would take it past its
/// share closes the connection, as output its socket has no room for does. A long series
/// of commands (a log replay) is handed to the queue one command at a time, as the queue
/// takes them (Feed).
///
/// The queue state is process-wide: one table of connections, one fader timer and one set
/// of intervals, whichever object the call comes through. Everything runs on the
/// transport's event loop thread.
class CommandQueue : public IReplyArrived {
public:
    class ConnectionInfo;
    class MessageQItem;
    class MyTimerMessage;

    typedef std::chrono::system_clock::time_point TimePoint;
    /// A connection's waiting commands, oldest first.
    typedef std::deque<std::unique_ptr<MessageQItem>> Queue;

    /// Most commands waiting on one connection; a further one is dropped, unless it takes
    /// the place of its like (a publication of a path): one of each structure waits at most,
    /// and what they hold is charged, so a subscriber gets every value's newest publication
    /// however many values change at once.
    static constexpr std::size_t kMaxQueuedCommands = 256;
    /// How long a command may await its reply before the next one goes anyway.
    static constexpr std::chrono::seconds kReplyTimeout{30};
    /// The shortest fader tick.
    static constexpr int kMinFaderIntervalMS = 10;
    /// What one queued command costs beside its bytes and its message's texts: the queue
    /// entry and the objects of its kept message (a queued log row of 95 bytes holds about
    /// 900 in all).
    static constexpr std::size_t kQueuedCommandBytes = 768;
    /// What one queued command whose message is shared with others (a publication) costs
    /// beside its bytes and its structure's key: the queue entry alone.
    static constexpr std::size_t kQueuedEntryBytes = 256;

    /// `ostrel` (not owned) must not be null.
    explicit CommandQueue(IOstrelLibrary* ostrel);
    /// Ends the fader timer when this object started it.
    virtual ~CommandQueue();
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    void ReplyArrived(ConnectionHandle connection) override;
    void ConnectionClosed(ConnectionHandle connection) override;
    bool GetRoundTripCount(ConnectionHandle connection, uint64_t& out) const override;
    bool GetAvgRoundTripMS(ConnectionHandle connection, uint64_t& out) const override;
    bool GetMedRoundTripMS(ConnectionHandle connection, uint64_t& out) const override;
    bool GetMaxRoundTripMS(ConnectionHandle connection, uint64_t& out) const override;
    bool GetMinRoundTripMS(ConnectionHandle connection, uint64_t& out) const override;
    bool SetGatherStats(ConnectionHandle connection, bool on) override;
    void SetGatherStats(bool on) override;
    /// The fader tick: every connection that awaits no reply sends its oldest queued
    /// command. True, so the timer's later sinks are told too.
    virtual bool OnMyTimeout(const Timer& timer);

    /// Sends a command line (bytes with their line feed) or queues it. `message` (may be
    /// null; copied when queued) lets the command replace a queued one of the same
    /// structure.
    void SendReadyCommand(ConnectionHandle connection, std::vector<uint8_t> bytes, const Message* message);
    /// The same for bytes that other connections may be given too: they go or wait as they
    /// are. `message` (may be null) is kept as it is when the command is queued; it needs
    /// only the structure a newer command compares with, not the values.
    void SendReadyCommand(ConnectionHandle connection, const SharedBytesPtr& bytes,
                          const std::shared_ptr<const Message>& message);
    /// Hands `connection` the commands of `next` one at a time, as its queue takes them:
    /// `next` sends at most one command to the connection through a command queue and
    /// answers whether more follow; it is called at once, and then whenever a command of
    /// the connection went and none waits. A connection has one feed: a new one takes the
    /// place of the one before, and a closed connection drops it.
    static void Feed(ConnectionHandle connection, std::function<bool()> next);
    /// Counts a command that has awaited its reply longer than kReplyTimeout as answered,
    /// so its connection's next command goes. Called by the runtime's periodic tick.
    void ExpireStale(TimePoint now);

    /// Replaces the fader timer by a new one and starts it with the current interval
    /// (at least kMinFaderIntervalMS).
    void StartFaderTimer();
    /// Sends each idle connection's oldest queued command now, then stops the timer.
    void StopFaderTimer();
    /// Replaces the fader timer by a new, stopped one on the transport's event loop.
    void SetupTimer();

    /// The time of the connection's last command sent; false (out unchanged) without a
    /// record.
    bool GetLastMessageSent(ConnectionHandle connection, TimePoint& out) const;
    /// The time of the connection's last counted reply; false (out unchanged) without a
    /// record.
    bool GetLastMessageReceived(ConnectionHandle connection, TimePoint& out) const;
    /// The median, the mean of the two middle values rounded half up for an even count;
    /// 0 for none. Sorts `values`.
    uint64_t CalcMedian(std::vector<uint64_t>& values) const;
    /// Records the round trip of the reply that arrived now, dropping entries older than
    /// 4 whole seconds.
    void CalculateRoundTripTime(ConnectionInfo& info);
    /// Puts the command of `bytes`, built from `message` (whose StructureKey is `key`), in
    /// the place of the oldest command queued on `info` that it may replace and drops later
    /// ones of the same structure; true when one was found. The replacement keeps `kept`
    /// (null: a copy of `message`). Looks only at the commands of the same key.
    bool DecimateQueue(ConnectionInfo& info, const std::string& key, const SharedBytesPtr& bytes,
                       const Message& message, const std::shared_ptr<const Message>& kept);

    /// The bytes of a command line of `message` written with the MachineParser.
    static std::vector<uint8_t> CommandBytes(const Message& message);

    static std::map<ConnectionHandle, ConnectionInfo> _connectionInfo;  ///< reliable connections that sent a command
    static Timer* _timer;                   ///< the fader timer; null until set up
    static MyTimerMessage* _timerMessage;   ///< the fader timer's sink; null until set up
    static int32_t _keepAliveTimeoutSec;    ///< read by the runtime
    static int32_t _discoUpdateIntervalSec;  ///< read by the runtime
    static int32_t _meterUpdateIntervalMS;  ///< read by the runtime
    static int32_t _faderUpdateIntervalMS;  ///< below 1: the fader timer is off

protected:
    IOstrelLibrary* _ostrel;  ///< not owned

private:
    /// SendReadyCommand of `message`, kept as `kept` when queued (null: a copy is made).
    void Dispatch(ConnectionHandle connection, const SharedBytesPtr& bytes, const Message* message,
                  const std::shared_ptr<const Message>& kept);
    /// Sends the bytes now and marks the connection as awaiting a reply.
    void SendNow(ConnectionInfo& info, const SharedBytesPtr& bytes);
    /// Sends the oldest queued command now.
    void SendOldest(ConnectionInfo& info);
    /// Merges or appends a command; drops it when the queue is full, and ends the
    /// connection when the device's budget has no room for it.
    void Enqueue(ConnectionInfo& info, const SharedBytesPtr& bytes, const Message* message,
                 const std::shared_ptr<const Message>& kept);
    /// Calls the connection's feed while none of its commands waits.
    static void Pump(ConnectionHandle connection);
    /// The connection's awaited reply has come (or will never come): the next command
    /// goes now, or on the next tick with the fader on.
    void ReleaseNext(ConnectionInfo& info);
    /// Starts the fader timer unless it runs; sets one up first when there is none.
    void StartFaderIfIdle();
    /// Every idle connection sends its oldest queued command.
    void SendQueuedHeads();
    /// The fader tick in force for a new start.
    static int FaderIntervalMS();
    /// Cancels and deletes the fader timer and its sink.
    static void DeleteFaderTimer();
    /// The round trips of a known connection, or null.
    static const ConnectionInfo* Find(ConnectionHandle connection);
};

}  // namespace Tarvinox
