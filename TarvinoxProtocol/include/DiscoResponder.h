#pragma once

#include <boost/asio/ip/udp.hpp>
#include <boost/signals2/connection.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "ConnectionHandle.h"
#include "Disco.h"
#include "ISignalObserver.h"
#include "MessageSignalData.h"
#include "NetworkInfo.h"
#include "Signal.h"
#include "TarvinoxLoggable.h"
#include "Timer.h"
#include "TimerEventSink.h"

namespace Tarvinox {

class IDiscoInfo;
class IOstrelLibrary;

/// One disco reply waiting to go out as a datagram.
struct DiscoQItem {
    ConnectionHandle connection;                ///< the socket the request came on
    std::vector<uint8_t> bytes;                 ///< the reply line and its line feed
    boost::asio::ip::udp::endpoint destination;  ///< the requester's address, the reply port
    boost::asio::ip::udp::endpoint requester;    ///< the datagram's sender
};

/// Answers every disco request with exactly the facts asked for: over a connection at
/// once, over UDP queued to the requester and paced (a random first delay below 200 ms,
/// then one reply every 10 ms), so that the devices of a network do not all answer a
/// multicast request at the same instant. A UDP reply is queued only within the budget of
/// answers to datagrams (IOstrelLibrary::TakeAnswer). Holds the device's own endpoint
/// record, which the program fills. Runs on the IO thread.
class DiscoResponder : public ISignalObserver<MessageSignalData>, public TimerEventSink, public TarvinoxLoggable {
public:
    /// The most UDP replies queued at once; further requests are dropped while it is full.
    static constexpr std::size_t kMaxQueued = 64;
    /// The reply port when a request names none that may be used.
    static constexpr uint16_t kDefaultReplyPort = 4197;
    /// The first reply of a burst waits a random 0 .. kFirstDelayRangeMS - 1 ms.
    static constexpr int kFirstDelayRangeMS = 200;
    /// The pace of the further replies of a burst.
    static constexpr int kPaceMS = 10;

    /// Neither `ostrel` nor `info` is owned; `info` may be null (then the facts it gives
    /// are answered empty). Observes `discoSignal` until destroyed.
    DiscoResponder(IOstrelLibrary* ostrel, Signal<MessageSignalData>& discoSignal, IDiscoInfo* info);
    virtual ~DiscoResponder();
    DiscoResponder(const DiscoResponder&) = delete;
    DiscoResponder& operator=(const DiscoResponder&) = delete;

    /// A disco request: answered at once over a connection, queued over UDP. Replies, and
    /// the device's own requests heard back (IsOwnEndpoint), are ignored.
    void SignalRaised(MessageSignalData& data) override;
    /// The reply timer: sends the oldest queued reply and waits kPaceMS for the next;
    /// releases the timer once the queue is empty.
    bool OnTimeout(const Timer& timer) override;

    /// Fills `reply` (new) for a request: one parameter for each one asked for, in the
    /// request's order ("replyport" is never answered).
    void PrepareDiscoReply(MessageSignalData& data, Disco& reply);
    /// The port a UDP reply goes to: the request's "replyport" when it is a decimal number
    /// in 1024..65535, else kDefaultReplyPort.
    static uint16_t ReplyPortOf(const Message& request);

    /// The device's own endpoint record.
    NetworkInfo& LocalNetworkInfo() { return _localNetworkInfo; }
    const std::deque<DiscoQItem>& Queue() const { return _queue; }
    /// The reply timer; null while no reply is waiting.
    const Timer* ReplyTimer() const { return _timer.get(); }
    /// The delay the reply timer was last started with, in ms; -1 before.
    int LastDelayMS() const { return _lastDelayMS; }

private:
    void Enqueue(MessageSignalData& data, std::vector<uint8_t> bytes);
    void StartTimer(int ms);

    NetworkInfo _localNetworkInfo;
    IOstrelLibrary* _ostrel;
    IDiscoInfo* _info;
    std::deque<DiscoQItem> _queue;
    std::shared_ptr<Timer> _timer;
    Signal<MessageSignalData>& _discoSignal;
    boost::signals2::connection _discoConnection;
    std::mt19937 _random;
    int _lastDelayMS = -1;
};

}  // namespace Tarvinox
