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

/// What the device may send in answer to datagrams, in bytes. Any host may send a datagram
/// from any address, so an answer may be aimed at a third party: every datagram sent in
/// answer to one, whatever its word and whichever socket took the request, asks Take first.
///
/// An answer may bring back kAnswerFactor times the bytes of the datagram it answers, the
/// last its destination (its PeerSource: an IPv4 address, an IPv6 /64) sent (Received):
/// such answers always go, so a client whose answers are a few times its requests is never
/// held back, at any rate. What an answer brings beyond that is drawn from allowances that
/// every one of them must hold:
/// - the destination's own, kBurstBytes at once, then kBytesPerSecond. The table holds
///   kMaxDestinations: when it is full the destination heard from longest ago gives way,
///   and what its allowance lacked is kept, by a keyed hash of the destination, in one of
///   kForgottenSlots: a destination heard again starts as its allowance would be had it
///   been kept, or emptier when forgotten destinations share its slot, never fuller;
/// - its network's (an IPv4 /24, an IPv6 /56), kNetworkBurstBytes at once, then
///   kNetworkBytesPerSecond, what a few honest askers of one network use, in a fixed table
///   of kNetworkSlots by a keyed hash of the network: networks that share a slot share its
///   bytes, which only makes it emptier, and no number of other networks renews one;
/// - the ceiling of its kind of network. A network is settled once answers drew on the
///   allowances for it for kSettleTime without one being refused on its network's
///   account: the networks of honest askers, asked a handful of questions now and then. The destinations of settled networks share kSettledBurstBytes at once, then
///   kSettledBytesPerSecond; those of all other networks share kNewBurstBytes at once, then
///   kNewBytesPerSecond. So requests forged from any number of addresses of networks never
///   answered before bring back kAnswerFactor times their bytes and, beside that, the small
///   ceiling of new networks in all, and leave honest askers of settled networks theirs.
///   A refusal on the ceiling's account does not start a network's settling anew, so an
///   asker within its own allowances settles though it alone asks for more than the
///   ceiling of new networks gives, but only kPatientNetworks networks settle so at a time:
///   the one refused longest ago gives way, and its settling starts anew. kMaxSettledNetworks
///   networks are remembered as settled and kMaxSettlingNetworks as settling, in tables of
///   their own, the one answered longest ago forgotten first: a network not settled never
///   pushes a settled one out.
/// A discovery answer (`counted`: honest askers ask a handful of such questions, rarely) is
/// also counted, however small: a destination gets kBurstAnswers of them at once, then
/// kAnswersPerSecond.
///
/// The last kNetworkQuietReserve bytes of a network and the last bytes of a ceiling
/// (kSettledQuietReserve, kNewQuietReserve) are kept for quiet destinations: those asked
/// for about once a second at most lately (each has kBurstAnswers answers that refill
/// kAnswersPerSecond, which every counted answer and every answer drawing on the
/// allowances spends, answered or not; it is quiet while it lacks at most one), so that
/// addresses asked for faster never use up the answers of quiet askers beside them,
/// however small their answers. Dropped answers are logged at most once every
/// kDropLineInterval, with their count. Not thread-safe.
class ReplyBudget : public TarvinoxLoggable {
public:
    using Clock = std::chrono::steady_clock;
    /// The largest datagram an answer may be (IOstrelLibrary::kMaxDatagramReply): the unit
    /// the allowances are told in.
    static constexpr double kDatagram = 1452;
    static constexpr double kAnswerFactor = 4;
    static constexpr double kBytesPerSecond = kDatagram;
    static constexpr double kBurstBytes = 3 * kDatagram;
    static constexpr double kAnswersPerSecond = 1;
    static constexpr double kBurstAnswers = 3;
    static constexpr std::size_t kMaxDestinations = 4096;
    static constexpr std::size_t kForgottenSlots = 16384;
    static constexpr double kNetworkBytesPerSecond = 4 * kDatagram;
    static constexpr double kNetworkBurstBytes = 8 * kDatagram;
    static constexpr double kNetworkQuietReserve = 4 * kDatagram;
    static constexpr std::size_t kNetworkSlots = 4096;
    static constexpr double kSettledBytesPerSecond = 20 * kDatagram;
    static constexpr double kSettledBurstBytes = 20 * kDatagram;
    static constexpr double kSettledQuietReserve = 15 * kDatagram;
    static constexpr double kNewBytesPerSecond = 512;
    static constexpr double kNewBurstBytes = 2 * kDatagram;
    static constexpr double kNewQuietReserve = kDatagram;
    static constexpr std::size_t kMaxSettledNetworks = 1024;
    static constexpr std::size_t kMaxSettlingNetworks = 1024;
    static constexpr std::size_t kPatientNetworks = 8;
    static constexpr std::chrono::seconds kSettleTime{5};
    static constexpr std::chrono::seconds kDropLineInterval{10};

    ReplyBudget();

    /// A datagram of `bytes` came from `source` at `now`: the answers to it may bring back
    /// kAnswerFactor times that.
    void Received(const boost::asio::ip::address& source, std::size_t bytes, Clock::time_point now);
    /// Whether an answer of `bytes` to `destination` may go at `now`, counted or not; when
    /// so, it is spent.
    bool Take(const boost::asio::ip::address& destination, std::size_t bytes, Clock::time_point now,
              bool counted = false);
    /// The destinations the table holds.
    std::size_t Destinations() const { return _destinations.Size(); }
    /// The network (an IPv4 /24, an IPv6 /56) that `destination` belongs to.
    static boost::asio::ip::address NetworkOf(const boost::asio::ip::address& destination);

private:
    /// What the table keeps of a destination.
    struct Destination {
        TokenBucket allowance;
        TokenBucket answers;
        double credit = 0;  ///< of the datagram it sent last
    };
    /// What is kept of a network not settled yet that answers drew on.
    struct Standing {
        Clock::time_point since;  ///< of its settling
        bool settling = false;    ///< none of its answers was refused on its network's account since `since`
    };
    /// How an answer drawing on the allowances fared.
    enum class Answer { kWent, kRefusedByCeiling, kRefusedByNetwork };

    /// The entry of `source` (a PeerSource), its allowance refilled to `now`.
    Destination& Entry(const boost::asio::ip::address& source, Clock::time_point now);
    /// Whether `network` is settled at `now`.
    bool Settled(const boost::asio::ip::address& network, Clock::time_point now);
    /// An answer to `network`, not settled yet, fared as `answer` at `now`.
    void Stand(const boost::asio::ip::address& network, Answer answer, Clock::time_point now);
    /// Counts a dropped answer and logs when the last line is old enough.
    void Dropped(const boost::asio::ip::address& destination, Clock::time_point now);
    /// Keeps when the allowance of `source`, which the table forgets at `now`, would be full again.
    void Forget(const boost::asio::ip::address& source, TokenBucket allowance, Clock::time_point now);
    /// The bytes an allowance of `source` made anew at `now` starts with.
    double Remembered(const boost::asio::ip::address& source, Clock::time_point now) const;
    /// The hash of `address` keyed by _key, for the slots of the forgotten destinations and
    /// of the networks.
    std::size_t Hash(const boost::asio::ip::address& address) const;

    RecentTable<boost::asio::ip::address, Destination> _destinations{kMaxDestinations};
    /// When the allowances of forgotten destinations are full again, by their slots.
    std::vector<Clock::time_point> _fullAgain;
    /// The allowances of the networks, by their slots.
    std::vector<TokenBucket> _networks;
    RecentTable<boost::asio::ip::address, bool> _settledNetworks{kMaxSettledNetworks};
    RecentTable<boost::asio::ip::address, Standing> _standings{kMaxSettlingNetworks};
    /// The networks settling though the ceiling of new networks refused them lately.
    RecentTable<boost::asio::ip::address, Standing> _patient{kPatientNetworks};
    std::string _key;                             ///< random, so that no one chooses who shares a slot
    TokenBucket _settled;                         ///< the ceiling of settled networks
    TokenBucket _new;                             ///< the ceiling of all others
    uint64_t _dropped = 0;                        ///< since the last line
    Clock::time_point _lastDropLine;
    bool _droppedBefore = false;                  ///< a line was logged before
};

}  // namespace Tarvinox
