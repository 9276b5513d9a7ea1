/*
 * Decides whether an answer may go to an address, using token buckets at three levels: the
 * destination, its network and all destinations together. Take refills and tests them in that
 * order, and a refusal at any level goes to Dropped, which counts it and logs at intervals. When a
 * destination's bucket makes way for another, Forget keeps the moment it would be full again in a
 * hashed slot, and Remembered turns that moment back into units if the destination returns.
 */
#include "ReplyBudget.h"

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "PeerSource.h"

namespace Tarvinox {

static_assert(ReplyBudget::kBurstAnswers >= 1, "a single request must be answered");
static_assert(ReplyBudget::kMaxAnswersPerSecond >= 10 * ReplyBudget::kAnswersPerSecond,
              "the ceiling must sit far above what one destination may get");
// A destination that is not quiet must leave the reserve untouched. Were the reserve 10 and the
// burst 5, a full bucket of 15 would give it answers at 15, 14, 13, 12 and 11 units, then stop.
static_assert(ReplyBudget::kQuietReserve + ReplyBudget::kBurstAnswers <= ReplyBudget::kMaxBurstAnswers,
              "a destination that is not quiet must be able to spend its burst");
static_assert(ReplyBudget::kNetworkQuietReserve + ReplyBudget::kBurstAnswers <= ReplyBudget::kNetworkBurstAnswers,
              "a destination that is not quiet must be able to spend its burst in its network");
static_assert(ReplyBudget::kNetworkAnswersPerSecond >= 2 * ReplyBudget::kAnswersPerSecond,
              "a network must serve a few askers");
static_assert(ReplyBudget::kMaxAnswersPerSecond >= 4 * ReplyBudget::kNetworkAnswersPerSecond,
              "the networks of a few forgers must leave the ceiling to askers elsewhere");

namespace {

/// The network `source` (a PeerSource) belongs to: an IPv4 /24, an IPv6 /56.
boost::asio::ip::address NetworkOf(const boost::asio::ip::address& source) {
    if (source.is_v4()) {
        boost::asio::ip::address_v4::bytes_type bytes = source.to_v4().to_bytes();
        bytes[3] = 0;
        return boost::asio::ip::address_v4(bytes);
    }
    boost::asio::ip::address_v6::bytes_type bytes = source.to_v6().to_bytes();
    // Zeroing from byte 7 on keeps 7 bytes, the 56 bits of the prefix.
    std::fill(bytes.begin() + 7, bytes.end(), 0);
    return boost::asio::ip::address_v6(bytes);
}

/// Whether `bucket` holds an answer beyond the `kept` ones.
bool Holds(const TokenBucket& bucket, double kept) {
    return bucket.Units() >= 1 + kept;
}

}  // namespace

ReplyBudget::ReplyBudget() : _fullAgain(kForgottenSlots), _networks(kNetworkSlots) {
    _log = &g_Log;
    std::random_device random;
    for (int i = 0; i < 4; ++i) {
        // These words precede the address in Hash, so which addresses share a slot is not fixed by
        // the addresses alone.
        const unsigned int word = random();
        _key.append(reinterpret_cast<const char*>(&word), sizeof word);
    }
}

bool ReplyBudget::Take(const boost::asio::ip::address& destination, Clock::time_point now) {
    const boost::asio::ip::address source = PeerSource(destination);
    TokenBucket& own =
        _destinations.Use(source, [this, now](const boost::asio::ip::address& forgotten, const TokenBucket& bucket) {
            Forget(forgotten, bucket, now);
        });
    // Units below zero mark a bucket not yet started. It resumes from what Forget stored, so a
    // destination that lost its place does not gain a new burst by returning.
    if (own.Units() < 0) own.Start(now, Remembered(source, now));
    own.Refill(now, kAnswersPerSecond, kBurstAnswers);
    if (own.Units() < 1) {
        Dropped(destination, now);
        return false;
    }
    // Spent whether or not the ceiling lets the answer go: a destination asked for faster
    // than its budget refills is no quiet one, however the ceiling cut it.
    const bool quiet = own.Units() >= kBurstAnswers - 1;
    own.Spend();
    TokenBucket& network = _networks[Hash(NetworkOf(source)) % kNetworkSlots];
    network.Refill(now, kNetworkAnswersPerSecond, kNetworkBurstAnswers);
    _all.Refill(now, kMaxAnswersPerSecond, kMaxBurstAnswers);
    // Both buckets are tested before either is spent, so a refusal by one costs the other nothing.
    if (!Holds(network, quiet ? 0 : kNetworkQuietReserve) || !Holds(_all, quiet ? 0 : kQuietReserve)) {
        Dropped(destination, now);
        return false;
    }
    network.Spend();
    _all.Spend();
    return true;
}

void ReplyBudget::Forget(const boost::asio::ip::address& source, TokenBucket bucket, Clock::time_point now) {
    bucket.Refill(now, kAnswersPerSecond, kBurstAnswers);
    // Were the burst 5 and the rate 2 a second, a bucket of 1 unit would lack 4 and be full in 2
    // s; Remembered, asked 1 s later, would give 5 - 1 * 2 = 3.
    const auto lacking = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>((kBurstAnswers - bucket.Units()) / kAnswersPerSecond));
    Clock::time_point& slot = _fullAgain[Hash(source) % kForgottenSlots];
    // Addresses can share a slot. The later moment wins, so a collision can only lower what
    // Remembered grants.
    slot = std::max(slot, now + lacking);
}

double ReplyBudget::Remembered(const boost::asio::ip::address& source, Clock::time_point now) const {
    const Clock::time_point full = _fullAgain[Hash(source) % kForgottenSlots];
    if (full <= now) return kBurstAnswers;
    return kBurstAnswers - std::chrono::duration<double>(full - now).count() * kAnswersPerSecond;
}

std::size_t ReplyBudget::Hash(const boost::asio::ip::address& address) const {
    std::string keyed = _key;
    if (address.is_v4()) {
        const auto bytes = address.to_v4().to_bytes();
        keyed.append(bytes.begin(), bytes.end());
    } else {
        const auto bytes = address.to_v6().to_bytes();
        keyed.append(bytes.begin(), bytes.end());
    }
    return std::hash<std::string>()(keyed);
}

void ReplyBudget::Dropped(const boost::asio::ip::address& destination, Clock::time_point now) {
    ++_dropped;
    // The first drop is logged at once. Later ones are only counted until the interval has passed,
    // and the next drop after that reports them all in one line.
    if (_droppedBefore && now - _lastDropLine < kDropLineInterval) return;
    const std::string count = std::to_string(_dropped) + " since the last such line, the last to ";
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "TQ2400W Discovery answers over their budget, dropped",
                                     count + TarvinoxLog::PeerText(destination.to_string()));
    _dropped = 0;
    _lastDropLine = now;
    _droppedBefore = true;
}

}  // namespace Tarvinox
