#include "DiscoveryConnections.h"

#include "PeerSource.h"

namespace Tarvinox {

DiscoveryConnections::DiscoveryConnections() { _log = &g_Log; }

bool DiscoveryConnections::MayOpen(const boost::asio::ip::address& address, uint16_t port, Clock::time_point now,
                                   const std::function<void(ConnectionHandle)>& giveUp) {
    const char* refusal = Refusal(address, port);
    if (refusal != nullptr) {
        GiveUpLate(now, giveUp);
        refusal = Refusal(address, port);
    }
    if (refusal == nullptr) return true;
    if (!_refusing) TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, refusal, address.to_string());
    _refusing = true;
    return false;
}

const char* DiscoveryConnections::Refusal(const boost::asio::ip::address& address, uint16_t port) const {
    const boost::asio::ip::address source = PeerSource(address);
    std::size_t fromSource = 0;
    for (const auto& entry : _open) {
        // Another GUID at an endpoint already connected names no other device to reach.
        if (entry.second.address == address && entry.second.port == port) {
            return "Disco reply not connected: a connection to its endpoint is open";
        }
        if (PeerSource(entry.second.address) == source) ++fromSource;
    }
    if (fromSource >= kMaxPerSource) {
        return "Disco reply not connected: the connections to its source are at their limit";
    }
    if (_open.size() >= kMaxConnections) {
        return "Disco reply not connected: the connections made for disco replies are at their limit";
    }
    return nullptr;
}

void DiscoveryConnections::GiveUpLate(Clock::time_point now, const std::function<void(ConnectionHandle)>& giveUp) {
    for (auto entry = _open.begin(); entry != _open.end();) {
        if (entry->second.connected || now - entry->second.opened < kConnectTimeLimit) {
            ++entry;
            continue;
        }
        const ConnectionHandle late = entry->first;
        entry = _open.erase(entry);
        if (giveUp) giveUp(late);
    }
}

void DiscoveryConnections::Opened(ConnectionHandle connection, const boost::asio::ip::address& address, uint16_t port,
                                  Clock::time_point now) {
    _open[connection] = Entry{address, port, now, false};
    _refusing = false;
}

void DiscoveryConnections::Reported(ConnectionHandle connection, bool connected) {
    const auto found = _open.find(connection);
    if (found == _open.end()) return;
    if (connected) {
        found->second.connected = true;
    } else {
        _open.erase(found);
    }
}

}  // namespace Tarvinox
