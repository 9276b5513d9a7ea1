#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ConnectionHandle.h"

namespace Tarvinox {

/// The event service's bookkeeping: the registered event paths with the connections
/// subscribed to exactly each of them, each connection's paths, and the connections
/// subscribed to every event. Paths are compared byte by byte. Stores and answers only;
/// the bounds below are its caller's to keep.
class EventSubscriptionModel {
public:
    /// Paths one connection may be subscribed to.
    static constexpr size_t kMaxSubscriptions = 256;
    /// Bytes of an event path a peer subscribes to.
    static constexpr size_t kMaxPathLength = 1024;

    /// Registers the path; a registered path keeps its subscribers, and stays registered
    /// when its last subscriber leaves.
    void AddEvent(const std::string& path);
    /// With a null path subscribes the connection to every event; with a path, to that
    /// path (which ends its subscription to every event). True.
    bool AddSubscription(ConnectionHandle connection, const char* path);
    /// Ends the connection's subscription to every event in any case; then with a path its
    /// subscription to that path (false when there was none), or with a null path all of
    /// its subscriptions (true).
    bool RemoveSubscription(ConnectionHandle connection, const char* path);
    /// The connections to send an event on `path` to, each once: the subscribers of the
    /// path, then of each parent path up to "/" (as boost::filesystem::path's
    /// parent_path), each in ascending handle order, then those of every event.
    std::vector<ConnectionHandle> GetSubscribers(const std::string& path) const;
    /// True when the path is registered or has subscribers.
    bool HasEvent(const std::string& path) const { return _eventSubscribers.count(path) != 0; }
    /// The paths the connection is subscribed to.
    size_t SubscriptionCount(ConnectionHandle connection) const;
    /// True when the connection is subscribed to exactly that path.
    bool IsSubscribed(ConnectionHandle connection, const std::string& path) const;
    /// True when the connection is subscribed to every event or to any path.
    bool IsSubscribed(ConnectionHandle connection) const;
    /// About the memory the model keeps for the connection's subscriptions to paths (each
    /// path kept under the connection and under the path), for the device's budget.
    size_t HeldBytes(ConnectionHandle connection) const;
    /// The most one more subscription to `path` adds to HeldBytes.
    static size_t PathBytes(const std::string& path);
    /// True when the model holds no subscription of any connection.
    bool IsEmpty() const { return _connectionEvents.empty() && _allEventConnections.empty(); }

private:
    /// The connections subscribed to exactly one path.
    struct EventSubscribers {
        std::set<ConnectionHandle> connections;
        bool registered = false;  ///< by AddEvent: kept without subscribers
    };

    /// Removes the connection from the path's subscribers, and the path itself when it
    /// was not registered and has no subscriber left.
    void Unsubscribe(ConnectionHandle connection, const std::string& path);

    std::map<std::string, EventSubscribers> _eventSubscribers;
    std::map<ConnectionHandle, std::set<std::string>> _connectionEvents;
    std::set<ConnectionHandle> _allEventConnections;
};

}  // namespace Tarvinox
