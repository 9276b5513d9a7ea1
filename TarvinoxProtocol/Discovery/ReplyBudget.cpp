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
static_assert(ReplyBudget::kQuietReserve + ReplyBudget::kBurstAnswers <= ReplyBudget::kMaxBurstAnswers,
              "a destination that is not quiet must be able to spend its burst");

ReplyBudget::ReplyBudget() : _fullAgain(kForgottenSlots) {
    _log = &g_Log;
    std::random_device random;
    for (int i = 0; i < 4; ++i) {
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
    _all.Refill(now, kMaxAnswersPerSecond, kMaxBurstAnswers);
    if (_all.Units() < 1 + (quiet ? 0 : kQuietReserve)) {
        Dropped(destination, now);
        return false;
    }
    _all.Spend();
    return true;
}

void ReplyBudget::Forget(const boost::asio::ip::address& source, TokenBucket bucket, Clock::time_point now) {
    bucket.Refill(now, kAnswersPerSecond, kBurstAnswers);
    const auto lacking = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>((kBurstAnswers - bucket.Units()) / kAnswersPerSecond));
    Clock::time_point& slot = _fullAgain[Slot(source)];
    slot = std::max(slot, now + lacking);
}

double ReplyBudget::Remembered(const boost::asio::ip::address& source, Clock::time_point now) const {
    const Clock::time_point full = _fullAgain[Slot(source)];
    if (full <= now) return kBurstAnswers;
    return kBurstAnswers - std::chrono::duration<double>(full - now).count() * kAnswersPerSecond;
}

std::size_t ReplyBudget::Slot(const boost::asio::ip::address& source) const {
    std::string keyed = _key;
    if (source.is_v4()) {
        const auto bytes = source.to_v4().to_bytes();
        keyed.append(bytes.begin(), bytes.end());
    } else {
        const auto bytes = source.to_v6().to_bytes();
        keyed.append(bytes.begin(), bytes.end());
    }
    return std::hash<std::string>()(keyed) % kForgottenSlots;
}

void ReplyBudget::Dropped(const boost::asio::ip::address& destination, Clock::time_point now) {
    ++_dropped;
    if (_droppedBefore && now - _lastDropLine < kDropLineInterval) return;
    const std::string count = std::to_string(_dropped) + " since the last such line, the last to ";
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "TQ2400W Discovery answers over their budget, dropped",
                                     count + TarvinoxLog::PeerText(destination.to_string()));
    _dropped = 0;
    _lastDropLine = now;
    _droppedBefore = true;
}

}  // namespace Tarvinox
