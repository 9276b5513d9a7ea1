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
    const auto waiting = _waiting.find(source);
    if (waiting == _waiting.end() && _waiting.size() >= kMaxWaiting) {
        Refuse("Disco reply not connected: too many replies wait for a connection", endpoint.address, now);
        return;
    }
    // The newer reply of a source takes the place of the older one, and its turn: a source
    // that keeps sending waits behind one that sent once.
    _waiting[source] = WaitingReply{endpoint, now};
    if (FromSource(source) >= kMaxPerSource) {
        Refuse("Disco reply not connected yet: the connections to its source are at their limit", endpoint.address, now);
    } else if (_open.size() >= kMaxConnections) {
        Refuse("Disco reply not connected yet: the connections made for disco replies are at their limit",
               endpoint.address, now);
    }
}

void DiscoveryConnections::Serve(Clock::time_point now, const Open& open, const Close& close) {
    for (auto waiting = _waiting.begin(); waiting != _waiting.end();) {
        waiting = now - waiting->second.since >= kWaitTimeLimit ? _waiting.erase(waiting) : std::next(waiting);
    }
    // With every place taken, nothing gives way before the earliest time limit.
    if (_open.size() >= kMaxConnections && now < _nextDue) return;
    std::vector<ConnectionHandle> late;
    for (const auto& entry : _open) {
        if (!entry.second.isConnected && now - entry.second.opened >= kConnectTimeLimit) late.push_back(entry.first);
    }
    for (ConnectionHandle connection : late) {
        GiveUp(_open.find(connection), "Discovery connection given up: the connect is still under way", close);
    }
    for (auto turn = NextTurn(); turn != _waiting.end(); turn = NextTurn()) {
        if (_open.size() >= kMaxConnections) {
            const auto givingWay = GivingWay(now);
            if (givingWay == _open.end()) break;
            GiveUp(givingWay, "Discovery connection given up: its peer did not answer", close);
        }
        const Endpoint endpoint = turn->second.endpoint;
        _waiting.erase(turn);
        if (IsOpen(endpoint.address, endpoint.port)) continue;
        const ConnectionHandle connection = open(endpoint);
        if (!IsConnection(connection)) continue;
        _open[connection] = Entry{endpoint.address, endpoint.port, now, Clock::time_point(), false, false};
    }
    _nextDue = Clock::time_point::max();
    for (const auto& entry : _open) {
        const Entry& counted = entry.second;
        if (counted.answered) continue;
        const Clock::time_point due =
            counted.isConnected ? counted.connected + kAnswerTimeLimit : counted.opened + kConnectTimeLimit;
        if (due < _nextDue) _nextDue = due;
    }
}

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

void DiscoveryConnections::Answered(ConnectionHandle connection) {
    const auto found = _open.find(connection);
    if (found != _open.end()) found->second.answered = true;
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

std::map<boost::asio::ip::address, DiscoveryConnections::WaitingReply>::iterator DiscoveryConnections::NextTurn() {
    std::map<boost::asio::ip::address, std::size_t> held;
    for (const auto& entry : _open) ++held[PeerSource(entry.second.address)];
    auto turn = _waiting.end();
    for (auto waiting = _waiting.begin(); waiting != _waiting.end(); ++waiting) {
        const auto count = held.find(waiting->first);
        if (count != held.end() && count->second >= kMaxPerSource) continue;
        if (turn == _waiting.end() || waiting->second.since < turn->second.since) turn = waiting;
    }
    return turn;
}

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
                                  const Close& close) {
    const ConnectionHandle connection = entry->first;
    const std::string endpoint = entry->second.address.to_string() + " " + std::to_string(entry->second.port);
    // Forgotten first: the close may report the connection's end at once.
    _open.erase(entry);
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kDetail, why, TarvinoxLog::PeerText(endpoint));
    if (close) close(connection);
}

void DiscoveryConnections::Refuse(const char* text, const boost::asio::ip::address& address, Clock::time_point now) {
    if (_refusedBefore && now - _lastRefusalLine < kRefusalLineInterval) return;
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, text, TarvinoxLog::PeerText(address.to_string()));
    _lastRefusalLine = now;
    _refusedBefore = true;
}

}  // namespace Tarvinox
