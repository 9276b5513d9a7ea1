#pragma once

#include <boost/asio/ip/address.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

#include "ConnectionHandle.h"
#include "TarvinoxLoggable.h"

namespace Tarvinox {

/// The connections that disco replies made the device open, counted so that replies
/// (which any host may send, with a new GUID each) cannot make it open more than a few:
/// one to an endpoint, kMaxPerSource to the addresses of one source (PeerSource) and
/// kMaxConnections in all, well below the transport's connection table, so that accepted
/// peers always have room. Runs on the IO thread.
class DiscoveryConnections : public TarvinoxLoggable {
public:
    using Clock = std::chrono::steady_clock;

    /// Connections opened for disco replies and not yet ended, in all.
    static constexpr std::size_t kMaxConnections = 64;
    /// The same to the addresses of one source.
    static constexpr std::size_t kMaxPerSource = 4;
    /// A connection still being made after this long gives way when room is needed: an
    /// address that answers nothing would otherwise hold its place for minutes.
    static constexpr std::chrono::seconds kConnectTimeLimit{10};

    DiscoveryConnections();

    /// Whether a disco reply may open a connection to (address, port) at `now`. Connections
    /// still being made after kConnectTimeLimit are first given up (`giveUp` is called with
    /// each, and they count no more). A refusal is logged once until a connection opens.
    bool MayOpen(const boost::asio::ip::address& address, uint16_t port, Clock::time_point now,
                 const std::function<void(ConnectionHandle)>& giveUp);
    /// A connection to (address, port) was opened for a disco reply at `now`.
    void Opened(ConnectionHandle connection, const boost::asio::ip::address& address, uint16_t port,
                Clock::time_point now);
    /// The transport reported a connection event: a connection that came up stops waiting,
    /// one that failed or closed counts no more.
    void Reported(ConnectionHandle connection, bool connected);
    /// Connections counted now.
    std::size_t Count() const { return _open.size(); }

private:
    struct Entry {
        boost::asio::ip::address address;
        uint16_t port = 0;
        Clock::time_point opened;
        bool connected = false;
    };
    /// Gives up the connections still being made after kConnectTimeLimit.
    void GiveUpLate(Clock::time_point now, const std::function<void(ConnectionHandle)>& giveUp);
    /// Why the counted connections leave no room for one to (address, port); null when
    /// they do.
    const char* Refusal(const boost::asio::ip::address& address, uint16_t port) const;

    std::map<ConnectionHandle, Entry> _open;
    bool _refusing = false;  ///< a refusal was logged and no connection opened since
};

}  // namespace Tarvinox
