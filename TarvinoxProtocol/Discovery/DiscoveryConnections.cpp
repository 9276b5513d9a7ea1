/*
 * Decides which devices that answered a disco get a connection, within limits in total and per
 * source. Offer keeps one waiting reply per source, and Serve opens connections for them, so it
 * has to be called again and again for time limits to take effect. Reported and Answered record
 * how each connection fares. A source whose connection was given up is marked unanswered for a
 * while and stands behind the others, both for a waiting place and for its turn. The current time
 * is passed in by the caller throughout.
 */
#include "DiscoveryConnections.h"

#include <string>
#include <vector>

#include "PeerSource.h"

namespace Tarvinox {

DiscoveryConnections::DiscoveryConnections() { _log = &g_Log; }

void DiscoveryConnections::Offer(const Endpoint& endpoint, Clock::time_point now) {
    // Another GUID at an endpoint already connected names no other device to reach.
    if (IsOpen(endpoint.address, endpoint.port)) {
        Refuse("Disco reply not connected: a connection to its endpoint is open", endpoint.address, now);
        return;
    }
    const boost::asio::ip::address source = PeerSource(endpoint.address);
    // A source that already waits replaces its own entry, so only a new source needs a free place.
    if (_waiting.count(source) == 0 && _waiting.size() >= kMaxWaiting) {
        // A source that answered takes the place of the newest of one that did not.
        auto newest = _waiting.end();
        if (!Unanswered(source, now)) {
            for (auto waiting = _waiting.begin(); waiting != _waiting.end(); ++waiting) {
                if (!Unanswered(waiting->first, now)) continue;
                if (newest == _waiting.end() || waiting->second.since > newest->second.since) newest = waiting;
            }
        }
        // Still end() when the offering source is itself marked unanswered, or when no waiting
        // source is: then nobody is displaced and the offer is refused.
        if (newest == _waiting.end()) {
            Refuse("Disco reply not connected: too many replies wait for a connection", endpoint.address, now);
            return;
        }
        _waiting.erase(newest);
    }
    // The newer reply of a source takes the place of the older one, and its turn: a source
    // that keeps sending waits behind one that sent once.
    _waiting[source] = WaitingReply{endpoint, now};
    // Reaching these limits only brings a log line. The reply stays in _waiting and Serve can
    // still open it if a place comes free within kWaitTimeLimit.
    if (FromSource(source) >= kMaxPerSource) {
        Refuse("Disco reply not connected yet: the connections to its source are at their limit", endpoint.address,
               now);
    } else if (_open.size() >= kMaxConnections) {
        Refuse("Disco reply not connected yet: the connections made for disco replies are at their limit",
               endpoint.address, now);
    }
}

// The order matters: expired replies go first so they cannot win a turn, late connects are given
// up next to free their places, then the places are filled, and the next time limit is worked out
// from what is open at the end.
void DiscoveryConnections::Serve(Clock::time_point now, const Open& open, const Close& close) {
    for (auto waiting = _waiting.begin(); waiting != _waiting.end();) {
        waiting = now - waiting->second.since >= kWaitTimeLimit ? _waiting.erase(waiting) : std::next(waiting);
    }
    // With every place taken, nothing gives way before the earliest time limit.
    if (_open.size() >= kMaxConnections && now < _nextDue) return;
    // Collected first, because GiveUp erases from _open while this loop would be walking it.
    std::vector<ConnectionHandle> late;
    for (const auto& entry : _open) {
        if (!entry.second.isConnected && now - entry.second.opened >= kConnectTimeLimit) late.push_back(entry.first);
    }
    for (ConnectionHandle connection : late) {
        GiveUp(_open.find(connection), "Discovery connection given up: the connect is still under way", now, close);
    }
    // The turn is chosen afresh each round, since every opened connection changes the count held
    // by its source.
    for (auto turn = NextTurn(now); turn != _waiting.end(); turn = NextTurn(now)) {
        if (_open.size() >= kMaxConnections) {
            const auto givingWay = GivingWay(now);
            // With nothing to give way, the remaining replies keep waiting for a later call.
            if (givingWay == _open.end()) break;
            GiveUp(givingWay, "Discovery connection given up: its peer did not answer", now, close);
        }
        // Copied, because the erase below ends the entry it lies in. The turn is spent even if the
        // open yields no connection, and the source then needs a new reply to be considered again.
        const Endpoint endpoint = turn->second.endpoint;
        _waiting.erase(turn);
        if (IsOpen(endpoint.address, endpoint.port)) continue;
        const ConnectionHandle connection = open(endpoint);
        if (!IsConnection(connection)) continue;
        _open[connection] = Entry{endpoint.address, endpoint.port, now, Clock::time_point(), false, false};
    }
    // Finds the earliest moment at which a place could be freed by a time limit. Answered
    // connections do not count, so if all are answered the value stays at max() and a full set is
    // left alone until one closes.
    _nextDue = Clock::time_point::max();
    for (const auto& entry : _open) {
        const Entry& counted = entry.second;
        if (counted.answered) continue;
        const Clock::time_point due =
            counted.isConnected ? counted.connected + kAnswerTimeLimit : counted.opened + kConnectTimeLimit;
        if (due < _nextDue) _nextDue = due;
    }
}

// Returns false for a connection not held here, which includes one that GiveUp has already
// forgotten. An end reported by this way removes the entry without marking its source unanswered.
bool DiscoveryConnections::Reported(ConnectionHandle connection, bool connected, Clock::time_point now) {
    const auto found = _open.find(connection);
    if (found == _open.end()) return false;
    if (connected) {
        found->second.isConnected = true;
        found->second.connected = now;
    } else {
        _open.erase(found);
    }
    return true;
}

// An answered connection is no longer a candidate for giving way, and its source loses the
// unanswered mark even if another connection caused it.
void DiscoveryConnections::Answered(ConnectionHandle connection) {
    const auto found = _open.find(connection);
    if (found == _open.end()) return;
    found->second.answered = true;
    _unanswered.erase(PeerSource(found->second.address));
}

// A mark past its time limit counts as none, though it stays in the map until it is renewed,
// cleared by an answer or pushed out.
bool DiscoveryConnections::Unanswered(const boost::asio::ip::address& source, Clock::time_point now) const {
    const auto found = _unanswered.find(source);
    return found != _unanswered.end() && now - found->second < kUnansweredTimeLimit;
}

bool DiscoveryConnections::IsOpen(const boost::asio::ip::address& address, uint16_t port) const {
    for (const auto& entry : _open) {
        if (entry.second.address == address && entry.second.port == port) return true;
    }
    return false;
}

std::size_t DiscoveryConnections::FromSource(const boost::asio::ip::address& source) const {
    std::size_t count = 0;
    for (const auto& entry : _open) {
        if (PeerSource(entry.second.address) == source) ++count;
    }
    return count;
}

// Passes over sources at their connection limit, prefers those not marked unanswered, and then
// takes the longest wait. If A is marked and waits since 1, while B and C are unmarked and wait
// since 5 and 3, the turns go to C, B, A.
std::map<boost::asio::ip::address, DiscoveryConnections::WaitingReply>::iterator DiscoveryConnections::NextTurn(
    Clock::time_point now) {
    std::map<boost::asio::ip::address, std::size_t> held;
    for (const auto& entry : _open) ++held[PeerSource(entry.second.address)];
    auto turn = _waiting.end();
    bool turnUnanswered = false;
    for (auto waiting = _waiting.begin(); waiting != _waiting.end(); ++waiting) {
        const auto count = held.find(waiting->first);
        if (count != held.end() && count->second >= kMaxPerSource) continue;
        const bool unanswered = Unanswered(waiting->first, now);
        if (turn == _waiting.end() || unanswered < turnUnanswered ||
            (unanswered == turnUnanswered && waiting->second.since < turn->second.since)) {
            turn = waiting;
            turnUnanswered = unanswered;
        }
    }
    return turn;
}

// Picks the connection that has been up longest without an answer, once past kAnswerTimeLimit.
// Unlike a late connect, it stays open until Serve needs its place.
std::map<ConnectionHandle, DiscoveryConnections::Entry>::iterator DiscoveryConnections::GivingWay(
    Clock::time_point now) {
    auto givingWay = _open.end();
    for (auto entry = _open.begin(); entry != _open.end(); ++entry) {
        const Entry& counted = entry->second;
        if (counted.answered || !counted.isConnected || now - counted.connected < kAnswerTimeLimit) continue;
        if (givingWay == _open.end() || counted.connected < givingWay->second.connected) givingWay = entry;
    }
    return givingWay;
}

void DiscoveryConnections::GiveUp(std::map<ConnectionHandle, Entry>::iterator entry, const char* why,
                                  Clock::time_point now, const Close& close) {
    // Handle, endpoint text and source are taken out now, because the iterator is no longer valid
    // after the erase.
    const ConnectionHandle connection = entry->first;
    const std::string endpoint = entry->second.address.to_string() + " " + std::to_string(entry->second.port);
    const boost::asio::ip::address source = PeerSource(entry->second.address);
    // A source already marked just gets a new time; a new one pushes out the oldest mark when the
    // map is full.
    if (_unanswered.count(source) == 0 && _unanswered.size() >= kMaxUnanswered) {
        auto oldest = _unanswered.begin();
        for (auto it = _unanswered.begin(); it != _unanswered.end(); ++it) {
            if (it->second < oldest->second) oldest = it;
        }
        _unanswered.erase(oldest);
    }
    _unanswered[source] = now;
    // Forgotten first: the close may report the connection's end at once.
    _open.erase(entry);
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kDetail, why, TarvinoxLog::PeerText(endpoint));
    if (close) close(connection);
}

// One interval covers all reasons and addresses, so a refusal can go unlogged because of a
// different one shortly before. Suppressed lines do not extend the interval, and _refusedBefore
// lets the very first one through.
void DiscoveryConnections::Refuse(const char* text, const boost::asio::ip::address& address, Clock::time_point now) {
    if (_refusedBefore && now - _lastRefusalLine < kRefusalLineInterval) return;
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, text, TarvinoxLog::PeerText(address.to_string()));
    _lastRefusalLine = now;
    _refusedBefore = true;
}

}  // namespace Tarvinox
