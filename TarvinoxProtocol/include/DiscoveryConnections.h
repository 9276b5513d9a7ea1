#pragma once

#include <boost/asio/ip/address.hpp>
#include <boost/uuid/uuid.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "ConnectionHandle.h"
#include "TarvinoxLoggable.h"

namespace Tarvinox {

/// The connections that disco replies make the device open. Any host may send a reply, with
/// a new GUID each time, naming an endpoint that never answers: so the device opens one
/// connection to an endpoint, kMaxPerSource to the addresses of one source (PeerSource) and
/// kMaxConnections in all, well below the transport's connection table; and those endpoints
/// give way first. A reply that finds no room waits its turn, one per source (a newer reply
/// of the source takes the place of the older). Turns go first to sources none of whose
/// endpoints was given up unanswered lately, then to the source whose waiting reply came
/// longest ago, so a source that keeps sending replies, or whose endpoints did not answer,
/// is served after a device that sent its reply and waited (a device answers each disco
/// round once). A connect still under way after kConnectTimeLimit is given up; a connection
/// whose peer has not answered within kAnswerTimeLimit of being made gives way when a reply
/// waits. Connections whose peers answered stay (the runtime's keep-alive closes those that
/// fall silent). Runs on the IO thread.
class DiscoveryConnections : public TarvinoxLoggable {
public:
    using Clock = std::chrono::steady_clock;

    /// Connections opened for disco replies and not yet ended, in all.
    static constexpr std::size_t kMaxConnections = 64;
    /// The same to the addresses of one source.
    static constexpr std::size_t kMaxPerSource = 4;
    /// A connect still under way this long after it started is given up.
    static constexpr std::chrono::seconds kConnectTimeLimit{5};
    /// A connection made whose peer has said nothing this long gives way to a waiting reply.
    static constexpr std::chrono::seconds kAnswerTimeLimit{5};
    /// The most replies (sources) waiting for a connection; further ones are not taken.
    static constexpr std::size_t kMaxWaiting = 256;
    /// A waiting reply is forgotten after this long: its device answers every disco round.
    static constexpr std::chrono::seconds kWaitTimeLimit{60};
    /// At most one line on replies not connected at once in this time.
    static constexpr std::chrono::seconds kRefusalLineInterval{10};
    /// A source whose endpoint was given up unanswered waits behind the others this long,
    /// unless one of its peers answers first.
    static constexpr std::chrono::minutes kUnansweredTimeLimit{10};
    /// The sources remembered so; the one given up longest ago is forgotten first.
    static constexpr std::size_t kMaxUnanswered = 1024;

    /// What a disco reply names: the device to connect to.
    struct Endpoint {
        boost::uuids::uuid guid{};
        boost::asio::ip::address address;
        uint16_t port = 0;
        bool dhcp = false;
        std::string subnetMask;
        std::string gateway;
    };
    /// Opens a connection to an endpoint; the new handle, or none (null or kNoConnection).
    using Open = std::function<ConnectionHandle(const Endpoint&)>;
    /// Ends a connection given up or giving way.
    using Close = std::function<void(ConnectionHandle)>;

    DiscoveryConnections();

    /// A disco reply asks for a connection to `endpoint` at `now`: it waits for Serve,
    /// unless its endpoint has a connection already or the waiting table is full (then it
    /// takes the place of the newest reply of a source that did not answer, if its own
    /// source did). A reply not connected at once is logged, at most once in
    /// kRefusalLineInterval.
    void Offer(const Endpoint& endpoint, Clock::time_point now);
    /// At `now`: gives up the connects under way past kConnectTimeLimit and forgets the
    /// replies waiting past kWaitTimeLimit; then, in turn, opens a connection for each
    /// waiting reply whose source is below kMaxPerSource while there is room, or while a
    /// connection whose peer did not answer within kAnswerTimeLimit gives way.
    void Serve(Clock::time_point now, const Open& open, const Close& close);
    /// The transport reported a connection event at `now`: a connection that came up
    /// starts its wait for an answer, one that failed or closed counts no more. True when
    /// the connection is one of these.
    bool Reported(ConnectionHandle connection, bool connected, Clock::time_point now);
    /// Something came from the peer of `connection`: it keeps its place.
    void Answered(ConnectionHandle connection);

    /// Connections counted now.
    std::size_t Count() const { return _open.size(); }
    /// Replies waiting now.
    std::size_t Waiting() const { return _waiting.size(); }

private:
    struct Entry {
        boost::asio::ip::address address;
        uint16_t port = 0;
        Clock::time_point opened;     ///< when the connect started
        Clock::time_point connected;  ///< when it came up
        bool isConnected = false;
        bool answered = false;
    };
    struct WaitingReply {
        Endpoint endpoint;
        Clock::time_point since;  ///< when its reply came
    };

    /// Whether a connection to (address, port) is counted.
    bool IsOpen(const boost::asio::ip::address& address, uint16_t port) const;
    /// The connections counted to the addresses of `source`.
    std::size_t FromSource(const boost::asio::ip::address& source) const;
    /// The waiting reply whose turn it is at `now`: among the sources below kMaxPerSource,
    /// of those that did not leave an endpoint unanswered lately, the one that came first,
    /// else the one that came first of the others; end when none.
    std::map<boost::asio::ip::address, WaitingReply>::iterator NextTurn(Clock::time_point now);
    /// Whether an endpoint of `source` was given up unanswered within kUnansweredTimeLimit.
    bool Unanswered(const boost::asio::ip::address& source, Clock::time_point now) const;
    /// The connection that gives way to a waiting reply at `now`: of those whose peer did
    /// not answer within kAnswerTimeLimit, the one made first; end when none.
    std::map<ConnectionHandle, Entry>::iterator GivingWay(Clock::time_point now);
    /// Forgets `entry` and ends its connection at `now`, logged with `why`; its source is
    /// remembered as one that did not answer.
    void GiveUp(std::map<ConnectionHandle, Entry>::iterator entry, const char* why, Clock::time_point now,
                const Close& close);
    /// Logs `text` (about `address`) at `now`, unless a refusal was logged within
    /// kRefusalLineInterval: a stream of replies makes a line now and then, not one each.
    void Refuse(const char* text, const boost::asio::ip::address& address, Clock::time_point now);

    std::map<ConnectionHandle, Entry> _open;
    std::map<boost::asio::ip::address, WaitingReply> _waiting;  ///< by source
    /// Sources an endpoint of which was given up unanswered, and when.
    std::map<boost::asio::ip::address, Clock::time_point> _unanswered;
    Clock::time_point _lastRefusalLine;
    bool _refusedBefore = false;  ///< a refusal was logged before
    /// No connection reaches a time limit before this (worked out by the last Serve).
    Clock::time_point _nextDue = Clock::time_point::min();
};

}  // namespace Tarvinox
