#include "ReplyBudget.h"

#include <string>

#include "PeerSource.h"

namespace Tarvinox {

static_assert(ReplyBudget::kBurstAnswers >= 1, "a single request must be answered");
static_assert(ReplyBudget::kMaxAnswersPerSecond >= 100 * ReplyBudget::kAnswersPerSecond,
              "the ceiling must sit far above what one destination may get");

ReplyBudget::ReplyBudget() { _log = &g_Log; }

bool ReplyBudget::Take(const boost::asio::ip::address& destination, Clock::time_point now) {
    TokenBucket& own = _destinations.Use(PeerSource(destination));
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
