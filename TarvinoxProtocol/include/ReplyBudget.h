#pragma once

#include <boost/asio/ip/address.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "RecentTable.h"
#include "TarvinoxLoggable.h"
#include "TokenBucket.h"

namespace Tarvinox {

/// What discovery may send in answer to datagrams. Any host may send a datagram from any
/// address, so an answer may be aimed at a third party. As DNS response-rate limiting does,
/// each destination (its PeerSource: an IPv4 address, an IPv6 /64) has a bucket of answers
/// that refills at kAnswersPerSecond up to kBurstAnswers; an answer that does not fit is
/// dropped. Requests of any kinds at any rate naming one destination bring it at most
/// kBurstAnswers and then kAnswersPerSecond answers a second, while askers elsewhere keep
/// budgets of their own. The table holds kMaxDestinations: when it is full the destination
/// asked for longest ago gives way, and what its bucket lacked is kept, by a keyed hash of
/// the destination, in one of kForgottenSlots: a destination asked for again starts as its
/// bucket would be had it been kept, or emptier when forgotten destinations share its slot,
/// never fuller. So filling the table never gives a destination a fresh burst, and one
/// asked for the first time starts full unless a forgotten destination that lacked answers
/// shares its slot.
///
/// No rule per address tells an honest asker from many addresses forged at the same pace,
/// so answers are also budgeted by network (an IPv4 /24, an IPv6 /56): kNetworkBurstAnswers
/// at once, then kNetworkAnswersPerSecond, what a few honest askers of one network use. The
/// networks' buckets sit in a fixed table of kNetworkSlots by a keyed hash of the network:
/// networks that share a slot share its answers, which only makes a bucket emptier, and no
/// number of other networks renews one. So requests forged from any number of addresses of a
/// few networks bring back a few answers a second, whatever pace each address is read at,
/// and leave the ceiling below to askers elsewhere. All destinations together get at most
/// kMaxAnswersPerSecond (in bursts of kMaxBurstAnswers), tens a second: it bounds what
/// requests from many forged addresses of many networks bring back to a few times their
/// bytes.
///
/// An answer goes when the destination's bucket, its network's and the ceiling all hold
/// one. The last kNetworkQuietReserve answers of a network and the last kQuietReserve of
/// the ceiling are kept for quiet destinations (asked for about once a second at most
/// lately: their own bucket, which every request within it spends, answered or not, lacks
/// at most one answer), so that addresses asked for faster never use up the answers of
/// honest askers beside them, in their own network or elsewhere. Dropped answers are logged
/// at most once every kDropLineInterval, with their count. Not thread-safe.
class ReplyBudget : public TarvinoxLoggable {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr double kAnswersPerSecond = 1;
    static constexpr double kBurstAnswers = 3;
    static constexpr std::size_t kMaxDestinations = 4096;
    static constexpr std::size_t kForgottenSlots = 16384;
    static constexpr double kNetworkAnswersPerSecond = 4;
    static constexpr double kNetworkBurstAnswers = 8;
    static constexpr double kNetworkQuietReserve = 4;
    static constexpr std::size_t kNetworkSlots = 4096;
    static constexpr double kMaxAnswersPerSecond = 20;
    static constexpr double kMaxBurstAnswers = 20;
    static constexpr double kQuietReserve = 15;
    static constexpr std::chrono::seconds kDropLineInterval{10};

    ReplyBudget();

    /// Whether one more answer to `destination` may go at `now`; when so, it is spent.
    bool Take(const boost::asio::ip::address& destination, Clock::time_point now);
    /// The destinations the table holds.
    std::size_t Destinations() const { return _destinations.Size(); }

private:
    /// Counts a dropped answer and logs when the last line is old enough.
    void Dropped(const boost::asio::ip::address& destination, Clock::time_point now);
    /// Keeps when the bucket of `source`, which the table forgets at `now`, would be full again.
    void Forget(const boost::asio::ip::address& source, TokenBucket bucket, Clock::time_point now);
    /// The answers a bucket of `source` made anew at `now` starts with.
    double Remembered(const boost::asio::ip::address& source, Clock::time_point now) const;
    /// The hash of `address` keyed by _key, for the slots of the forgotten destinations and
    /// of the networks.
    std::size_t Hash(const boost::asio::ip::address& address) const;

    RecentTable<boost::asio::ip::address, TokenBucket> _destinations{kMaxDestinations};
    /// When the buckets of forgotten destinations are full again, by their slots.
    std::vector<Clock::time_point> _fullAgain;
    /// The buckets of the networks, by their slots.
    std::vector<TokenBucket> _networks;
    std::string _key;                             ///< random, so that no one chooses who shares a slot
    TokenBucket _all;
    uint64_t _dropped = 0;                        ///< since the last line
    Clock::time_point _lastDropLine;
    bool _droppedBefore = false;                  ///< a line was logged before
};

}  // namespace Tarvinox
