#pragma once

#include <boost/asio/ip/address.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>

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
/// asked for longest ago gives way (its bucket is full again by then unless that many
/// destinations were asked for within seconds). All destinations together get at most
/// kMaxAnswersPerSecond (in bursts of kMaxBurstAnswers), far above what honest askers use:
/// it bounds what requests from many forged addresses bring back. Its last kQuietReserve
/// answers are kept for quiet destinations (asked for about once a second at most lately:
/// their own bucket, which every request within it spends, answered or not, lacks at most
/// one answer), so that forged addresses asked for faster never use up the answers of
/// honest askers. Dropped
/// answers are logged at most once every kDropLineInterval, with their count. Not
/// thread-safe.
class ReplyBudget : public TarvinoxLoggable {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr double kAnswersPerSecond = 1;
    static constexpr double kBurstAnswers = 8;
    static constexpr std::size_t kMaxDestinations = 4096;
    static constexpr double kMaxAnswersPerSecond = 200;
    static constexpr double kMaxBurstAnswers = 400;
    static constexpr double kQuietReserve = kMaxBurstAnswers / 4;
    static constexpr std::chrono::seconds kDropLineInterval{10};

    ReplyBudget();

    /// Whether one more answer to `destination` may go at `now`; when so, it is spent.
    bool Take(const boost::asio::ip::address& destination, Clock::time_point now);
    /// The destinations the table holds.
    std::size_t Destinations() const { return _destinations.Size(); }

private:
    /// Counts a dropped answer and logs when the last line is old enough.
    void Dropped(const boost::asio::ip::address& destination, Clock::time_point now);

    RecentTable<boost::asio::ip::address, TokenBucket> _destinations{kMaxDestinations};
    TokenBucket _all;
    uint64_t _dropped = 0;                        ///< since the last line
    Clock::time_point _lastDropLine;
    bool _droppedBefore = false;                  ///< a line was logged before
};

}  // namespace Tarvinox
