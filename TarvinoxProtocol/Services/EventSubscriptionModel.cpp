/*
 * Records which connections hear which event paths. _eventSubscribers leads from path to
 * connections and _connectionEvents from connection to paths; both must change together, or
 * delivery and the byte count disagree. Connections that hear everything sit in a separate set
 * without paths.
 */
#include "EventSubscriptionModel.h"

#include <boost/filesystem/path.hpp>

#include <utility>

#include "DeviceBudget.h"

namespace Tarvinox {

// The registered flag keeps the entry alive after its last subscriber leaves.
void EventSubscriptionModel::AddEvent(const std::string& path) {
    _eventSubscribers[path].registered = true;
}

// A null path subscribes to everything. Naming a path ends that wide subscription, but subscribing
// to everything leaves earlier paths in place.
bool EventSubscriptionModel::AddSubscription(ConnectionHandle connection, const char* path) {
    if (path == nullptr) {
        _allEventConnections.insert(connection);
        return true;
    }
    _allEventConnections.erase(connection);
    _eventSubscribers[path].connections.insert(connection);
    _connectionEvents[connection].insert(path);
    return true;
}

// Ends the wide subscription even when a path is given. A null path removes everything and returns
// true, also when nothing was held; a named path returns false if it was not held.
bool EventSubscriptionModel::RemoveSubscription(ConnectionHandle connection, const char* path) {
    _allEventConnections.erase(connection);
    const auto events = _connectionEvents.find(connection);
    if (events == _connectionEvents.end()) return path == nullptr;
    if (path != nullptr) {
        if (events->second.erase(path) == 0) return false;
        Unsubscribe(connection, path);
        return true;
    }
    // Unsubscribe touches only _eventSubscribers, so this set can be walked meanwhile; it must be
    // erased after the loop, not before.
    for (const std::string& subscribed : events->second) Unsubscribe(connection, subscribed);
    _connectionEvents.erase(events);
    return true;
}

void EventSubscriptionModel::Unsubscribe(ConnectionHandle connection, const std::string& path) {
    const auto entry = _eventSubscribers.find(path);
    if (entry == _eventSubscribers.end()) return;
    entry->second.connections.erase(connection);
    if (entry->second.connections.empty() && !entry->second.registered) _eventSubscribers.erase(entry);
}

size_t EventSubscriptionModel::HeldBytes(ConnectionHandle connection) const {
    const auto events = _connectionEvents.find(connection);
    if (events == _connectionEvents.end()) return 0;
    size_t bytes = 0;
    for (const std::string& path : events->second) bytes += PathBytes(path);
    return bytes;
}

// The text is held twice, as a key in _eventSubscribers and in the connection's own set. A
// 10-character path counts as 20 plus two overheads.
size_t EventSubscriptionModel::PathBytes(const std::string& path) {
    return 2 * (path.size() + DeviceBudget::kEntryOverhead);
}

size_t EventSubscriptionModel::SubscriptionCount(ConnectionHandle connection) const {
    const auto events = _connectionEvents.find(connection);
    return events != _connectionEvents.end() ? events->second.size() : 0;
}

// Matches the exact path only: holding "a" does not count as holding "a/b", although events for
// "a/b" are delivered.
bool EventSubscriptionModel::IsSubscribed(ConnectionHandle connection, const std::string& path) const {
    const auto events = _connectionEvents.find(connection);
    return events != _connectionEvents.end() && events->second.count(path) != 0;
}

bool EventSubscriptionModel::IsSubscribed(ConnectionHandle connection) const {
    if (_allEventConnections.count(connection) != 0) return true;
    const auto events = _connectionEvents.find(connection);
    return events != _connectionEvents.end() && !events->second.empty();
}

// Collects subscribers of the path and of each parent. An event at "a/b/c" looks up "a/b/c", "a/b"
// and "a", then adds the connections that hear everything. A connection found at several levels is
// listed once, at its nearest match.
std::vector<ConnectionHandle> EventSubscriptionModel::GetSubscribers(const std::string& path) const {
    std::vector<ConnectionHandle> subscribers;
    std::set<ConnectionHandle> added;
    const auto add = [&subscribers, &added](ConnectionHandle connection) {
        if (added.insert(connection).second) subscribers.push_back(connection);
    };
    boost::filesystem::path current(path);
    while (!current.empty()) {
        const auto entry = _eventSubscribers.find(current.string());
        if (entry != _eventSubscribers.end()) {
            for (ConnectionHandle connection : entry->second.connections) add(connection);
        }
        boost::filesystem::path parent = current.parent_path();
        // Each step must shorten the path, so the walk ends whatever the text.
        if (parent.string().size() >= current.string().size()) break;
        current = std::move(parent);
    }
    for (ConnectionHandle connection : _allEventConnections) add(connection);
    return subscribers;
}

}  // namespace Tarvinox
