#include "ReplyBudget.h"

#include <algorithm>
#include <string>

#include "PeerSource.h"

namespace Tarvinox {

static_assert(ReplyBudget::kBurstAnswers >= 1, "a single request must be answered");
static_assert(ReplyBudget::kMaxAnswersPerSecond >= 100 * ReplyBudget::kAnswersPerSecond,
              "the ceiling must sit far above what one destination may get");

ReplyBudget::ReplyBudget() { _log = &g_Log; }

bool ReplyBudget::Bucket::Fits(Clock::time_point now, double perSecond, double burst) {
    if (now > at) {
        answers = std::min(burst, answers + std::chrono::duration<double>(now - at).count() * perSecond);
        at = now;
    }
    return answers >= 1;
}

bool ReplyBudget::Take(const boost::asio::ip::address& destination, Clock::time_point now) {
    Bucket& own = Find(PeerSource(destination), now).bucket;
    if (!own.Fits(now, kAnswersPerSecond, kBurstAnswers)) {
        Dropped(destination, now);
        return false;
    }
    // Spent whether or not the ceiling lets the answer go: a destination asked for faster
    // than its budget refills is no quiet one, however the ceiling cut it.
    const bool quiet = own.answers >= kBurstAnswers - 1;
    own.answers -= 1;
    if (!_all.Fits(now, kMaxAnswersPerSecond, kMaxBurstAnswers) || _all.answers < 1 + (quiet ? 0 : kQuietReserve)) {
        Dropped(destination, now);
        return false;
    }
    _all.answers -= 1;
    return true;
}

ReplyBudget::Destination& ReplyBudget::Find(const boost::asio::ip::address& source, Clock::time_point now) {
    auto found = _destinations.find(source);
    if (found != _destinations.end()) {
        _byAge.splice(_byAge.end(), _byAge, found->second.age);
        return found->second;
    }
    if (_destinations.size() >= kMaxDestinations) {
        _destinations.erase(_byAge.front());
        _byAge.pop_front();
    }
    _byAge.push_back(source);
    return _destinations.emplace(source, Destination{Bucket{kBurstAnswers, now}, std::prev(_byAge.end())})
        .first->second;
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
