/*
 * Records which connection subscribed to which path, poll or log, and finds the connections a
 * changed path concerns. Each path subscription is stored twice, in _publishers by path key and in
 * _subscribers by connection, so adding and removing must always treat both. Lookups for a change
 * climb from its path to the root, so a subscription to "/a" also covers "/a/b". Polls sit in two
 * separate maps that share their create and delete helpers.
 */
#include "SubscriptionModel.h"

#include <algorithm>

#include "DeviceBudget.h"
#include "ModelPath.h"
#include "ProtocolAssert.h"

namespace Tarvinox {

namespace {

const char* const kSubscriptionModelUnit = "TarvinoxProtocol/SubscriptionModel";
const char* const kSubscriptionModelDefault = "Default";

/// The parent of a path key: "/a/b" gives "/a", "/a" gives "/", "/" gives the empty text.
std::string ParentKey(const std::string& key) {
    if (key == "/") return std::string();
    const size_t slash = key.rfind('/');
    // The key must contain a slash, as PathKey ensures. Without one, substr would return the whole
    // key and the loops that climb to the root would not end.
    return slash == 0 ? std::string("/") : key.substr(0, slash);
}

/// Erases the first text equal to `format`; true when the list became empty by it.
bool EraseFormat(std::list<std::string>& formats, const char* format) {
    const auto found = std::find(formats.begin(), formats.end(), format);
    // A format that is not found also gives false, so the caller leaves the subscription alone.
    // The comparison is exact, including case.
    if (found == formats.end()) return false;
    formats.erase(found);
    return formats.empty();
}

}  // namespace

// Puts one '/' before each piece, so the pieces "A" and "b" give "/A/b"; a path without pieces
// becomes "/". Case is kept, because this is the form stored for display and publishing.
std::string SubscriptionModel::PathSpelling(const std::string& path) {
    std::string spelling;
    ModelPath::ForEachPiece(path, [&spelling](const char* first, const char* last) {
        spelling.append(1, '/').append(first, last);
        return true;
    });
    return spelling.empty() ? std::string("/") : spelling;
}

// The lower-case form by which both maps are searched, so "/A/b" and "/a/B" are one subscription.
std::string SubscriptionModel::PathKey(const std::string& path) {
    return ModelPath::LowerCase(PathSpelling(path));
}

// Names a changed path in the subscriber's own spelling: publisher "/Dev" and changed "/dev/Gain"
// give "/Dev/Gain". As many pieces are skipped as the publisher has, without comparing them, so
// the changed path must lie at or below the publisher.
std::string SubscriptionModel::PublishedPath(const std::string& publisher, const std::string& changed) {
    std::string published = PathSpelling(publisher);
    size_t skip = ModelPath::Split(published).size();
    ModelPath::ForEachPiece(changed, [&published, &skip](const char* first, const char* last) {
        if (skip > 0) {
            --skip;
        } else {
            // The root already ends in '/', so a piece "a" below it gives "/a" and not "//a".
            if (published.back() != '/') published += '/';
            published.append(first, last);
        }
        return true;
    });
    return published;
}

void SubscriptionModel::AddSubscription(ConnectionHandle subscriber, const char* publisher, const char* format) {
    PELSTROM_ASSERT(publisher != nullptr, kSubscriptionModelUnit, "(publisher) != NULL");
    // Copies first: the texts may be the model's own, which the removal below erases.
    const Subscription subscription{subscriber, PathSpelling(publisher), {format != nullptr ? format : kSubscriptionModelDefault}};
    const std::string key = ModelPath::LowerCase(subscription.Publisher);
    // Removing first keeps a repeated subscription from being held twice. With the formats {"x",
    // "y"}, adding "x" again leaves {"y", "x"}.
    RemovePublisherEntry(subscriber, key, subscription.Formats.front().c_str());
    RemoveSubscriberEntry(subscriber, key, subscription.Formats.front().c_str());
    AddSubscriberEntry(key, subscription);
    AddPublisherEntry(key, subscription);
}

void SubscriptionModel::AddSubscriberEntry(const std::string& key, const Subscription& subscription) {
    const auto list = _subscribers.find(subscription.Subscriber);
    if (list == _subscribers.end()) {
        _subscribers[subscription.Subscriber] = SubscriberList{subscription.Subscriber, {{key, subscription}}};
        return;
    }
    auto& subscriptions = list->second.Subscriptions;
    const auto found = subscriptions.find(key);
    if (found == subscriptions.end()) {
        subscriptions.emplace(key, subscription);
    } else {
        // The latest spelling replaces the earlier one, while the new format joins those already
        // held under the same key.
        found->second.Publisher = subscription.Publisher;
        auto& formats = found->second.Formats;
        formats.insert(formats.end(), subscription.Formats.begin(), subscription.Formats.end());
    }
}

// The mirror of AddSubscriberEntry. Both must end with the same formats, since GetSubscribers
// reads this side while FormatCount, HasFormat and PublishedValues read the other.
void SubscriptionModel::AddPublisherEntry(const std::string& key, const Subscription& subscription) {
    const auto list = _publishers.find(key);
    if (list == _publishers.end()) {
        _publishers[key] = PublisherList{key, {{subscription.Subscriber, subscription}}};
        return;
    }
    auto& subscribers = list->second.Subscribers;
    const auto found = subscribers.find(subscription.Subscriber);
    if (found == subscribers.end()) {
        subscribers.emplace(subscription.Subscriber, subscription);
    } else {
        found->second.Publisher = subscription.Publisher;
        auto& formats = found->second.Formats;
        formats.insert(formats.end(), subscription.Formats.begin(), subscription.Formats.end());
    }
}

// A null format removes the path with all its formats. That differs from AddSubscription, where
// null stands for "Default"; to remove only that one, pass "Default".
void SubscriptionModel::RemoveSubscription(ConnectionHandle subscriber, const char* publisher, const char* format) {
    PELSTROM_ASSERT(publisher != nullptr, kSubscriptionModelUnit, "(publisher) != NULL");
    const std::string key = PathKey(publisher);
    RemovePublisherEntry(subscriber, key, format);
    RemoveSubscriberEntry(subscriber, key, format);
}

void SubscriptionModel::RemovePublisherEntry(ConnectionHandle subscriber, const std::string& key,
                                             const char* format) {
    const auto list = _publishers.find(key);
    if (list == _publishers.end()) return;
    const auto subscription = list->second.Subscribers.find(subscriber);
    if (subscription == list->second.Subscribers.end()) return;
    // The entry goes when no format is named or when the last one has just been erased, so no
    // subscription stays with an empty format list.
    if (format == nullptr || EraseFormat(subscription->second.Formats, format)) {
        RemovePublisherSubscription(list, subscription);
    }
}

void SubscriptionModel::RemoveSubscriberEntry(ConnectionHandle subscriber, const std::string& key,
                                              const char* format) {
    const auto list = _subscribers.find(subscriber);
    if (list == _subscribers.end()) return;
    const auto subscription = list->second.Subscriptions.find(key);
    if (subscription == list->second.Subscriptions.end()) return;
    if (format == nullptr || EraseFormat(subscription->second.Formats, format)) {
        RemoveSubscriptionPublisher(list, subscription);
    }
}

void SubscriptionModel::RemoveSubscriptionPublisher(SubscriberMap::iterator list,
                                                    std::map<std::string, Subscription>::iterator subscription) {
    list->second.Subscriptions.erase(subscription);
    // An empty list must not stay behind, because IsEmpty judges by the maps alone.
    if (list->second.Subscriptions.empty()) _subscribers.erase(list);
}

void SubscriptionModel::RemovePublisherSubscription(PublisherMap::iterator list,
                                                    std::map<ConnectionHandle, Subscription>::iterator subscription) {
    list->second.Subscribers.erase(subscription);
    // GetSubscribers takes its early exit only when this map is empty, so a path without
    // subscribers has to leave it.
    if (list->second.Subscribers.empty()) _publishers.erase(list);
}

// Forgets everything held for a connection. The list under the connection tells which path keys to
// visit, so _publishers need not be searched.
void SubscriptionModel::RemoveSubscription(ConnectionHandle subscriber) {
    const auto list = _subscribers.find(subscriber);
    if (list != _subscribers.end()) {
        for (const auto& subscription : list->second.Subscriptions) {
            // This touches only _publishers. Removing from _subscribers here as well would erase
            // the entries the loop is walking over.
            RemovePublisherEntry(subscriber, subscription.first, nullptr);
        }
        _subscribers.erase(list);
    }
    _polledSubscriptions.erase(subscriber);
    _clientPolledSubscriptions.erase(subscriber);
    _logSubscriptions.erase(subscriber);
}

// Gives one entry per connection, although a connection may have subscribed at several levels.
// With "/a" as "x" and "/a/b" as "y", a change of "/a/b" gives the publisher "/a/b" with the
// formats {"x", "y"}.
std::vector<Subscription> SubscriptionModel::GetSubscribers(const char* publisher) const {
    PELSTROM_ASSERT(publisher != nullptr, kSubscriptionModelUnit, "(publisher) != NULL");
    // Every stored change asks: without a subscription the path is not even spelt.
    if (_publishers.empty()) return std::vector<Subscription>();
    std::map<ConnectionHandle, Subscription> merged;
    // An empty path starts with an empty key, so the loop does not run and subscribers of the root
    // are not returned.
    const std::string start = *publisher != '\0' ? PathKey(publisher) : std::string();
    for (std::string key = start; !key.empty(); key = ParentKey(key)) {
        for (const Subscription& subscription : SubscribersOf(key)) {
            const auto found = merged.find(subscription.Subscriber);
            if (found == merged.end()) {
                merged.emplace(subscription.Subscriber, subscription);
            } else {
                auto& formats = found->second.Formats;
                // The nearest path was met first and keeps its Publisher; formats from further up
                // go in front. A format held at two levels stays in the list twice.
                formats.insert(formats.begin(), subscription.Formats.begin(), subscription.Formats.end());
            }
        }
    }
    std::vector<Subscription> subscribers;
    for (const auto& entry : merged) subscribers.push_back(entry.second);
    return subscribers;
}

// Looks at exactly this path; unlike GetSubscribers it does not climb to the parents.
std::vector<Subscription> SubscriptionModel::SubscriptionList(const std::string& path) const {
    if (path.empty()) return std::vector<Subscription>();
    return SubscribersOf(PathKey(path));
}

// Returns copies, so the caller may change the model while walking the result.
std::vector<Subscription> SubscriptionModel::SubscribersOf(const std::string& key) const {
    std::vector<Subscription> subscribers;
    const auto list = _publishers.find(key);
    if (list == _publishers.end()) return subscribers;
    for (const auto& entry : list->second.Subscribers) subscribers.push_back(entry.second);
    return subscribers;
}

// The entries come in the order of their lower-case keys, not in the order of subscribing.
std::vector<Subscription> SubscriptionModel::GetPublishers(ConnectionHandle subscriber) const {
    std::vector<Subscription> publishers;
    const auto list = _subscribers.find(subscriber);
    if (list == _subscribers.end()) return publishers;
    for (const auto& entry : list->second.Subscriptions) publishers.push_back(entry.second);
    return publishers;
}

size_t SubscriptionModel::FormatCount(ConnectionHandle subscriber, const std::string& path) const {
    const Subscription* subscription = Find(subscriber, path);
    return subscription != nullptr ? subscription->Formats.size() : 0;
}

// Counts the formats a change of this path would be published in for one connection, parents
// included. One format on "/" and two on "/a" give 3 for "/a/b", the same number GetSubscribers
// would merge.
size_t SubscriptionModel::PublishedValues(ConnectionHandle subscriber, const std::string& path) const {
    const auto list = _subscribers.find(subscriber);
    if (list == _subscribers.end() || path.empty()) return 0;
    size_t values = 0;
    for (std::string key = PathKey(path); !key.empty(); key = ParentKey(key)) {
        const auto found = list->second.Subscriptions.find(key);
        if (found != list->second.Subscriptions.end()) values += found->second.Formats.size();
    }
    return values;
}

// The path is matched without regard to case, the format exactly. A subscription made without a
// format is found as "Default".
bool SubscriptionModel::HasFormat(ConnectionHandle subscriber, const std::string& path,
                                  const std::string& format) const {
    const Subscription* subscription = Find(subscriber, path);
    return subscription != nullptr &&
           std::find(subscription->Formats.begin(), subscription->Formats.end(), format) !=
               subscription->Formats.end();
}

// The pointer leads into the map and is good only until that subscription is removed, which
// AddSubscription may also do before adding it again.
const Subscription* SubscriptionModel::Find(ConnectionHandle subscriber, const std::string& path) const {
    const auto list = _subscribers.find(subscriber);
    if (list == _subscribers.end()) return nullptr;
    const auto found = list->second.Subscriptions.find(PathKey(path));
    return found != list->second.Subscriptions.end() ? &found->second : nullptr;
}

// Polls from AddClientPolledSubscription are in the other map and do not count here.
size_t SubscriptionModel::PollCount(ConnectionHandle subscriber) const {
    const auto list = _polledSubscriptions.find(subscriber);
    return list != _polledSubscriptions.end() ? list->second.Polls.size() : 0;
}

bool SubscriptionModel::HasPoll(ConnectionHandle subscriber, const std::string& pollName) const {
    const auto list = _polledSubscriptions.find(subscriber);
    return list != _polledSubscriptions.end() && list->second.Polls.count(pollName) != 0;
}

void SubscriptionModel::AddSubscription(ConnectionHandle subscriber, const char* pollName,
                                        const std::vector<std::string>& targets, const char* format) {
    PELSTROM_ASSERT(pollName != nullptr, kSubscriptionModelUnit, "(pollName) != NULL");
    std::vector<std::string> spelt;
    spelt.reserve(targets.size());
    // Targets are brought to the common spelling but keep their case, order and any repeats.
    for (const std::string& target : targets) spelt.push_back(PathSpelling(target));
    CreateSubscription(subscriber, pollName, spelt, format, _polledSubscriptions);
}

// A null name removes every poll of this connection from _polledSubscriptions.
void SubscriptionModel::RemoveSubscription(ConnectionHandle subscriber, const char* pollName) {
    DeletePolledSubscription(subscriber, pollName, _polledSubscriptions);
}

void SubscriptionModel::AddClientPolledSubscription(ConnectionHandle peer, const char* pollName) {
    PELSTROM_ASSERT(pollName != nullptr, kSubscriptionModelUnit, "(pollName) != NULL");
    // These polls are kept by name only: they have no targets, and their format becomes "Default".
    CreateSubscription(peer, pollName, {}, nullptr, _clientPolledSubscriptions);
}

void SubscriptionModel::RemoveClientPolledSubscription(ConnectionHandle peer, const char* pollName) {
    DeletePolledSubscription(peer, pollName, _clientPolledSubscriptions);
}

void SubscriptionModel::CreateSubscription(ConnectionHandle subscriber, const char* pollName,
                                           const std::vector<std::string>& targets, const char* format,
                                           PollMap& polls) {
    // Creates the connection's list on its first poll.
    PolledSubscriptionList& list = polls[subscriber];
    list.Subscriber = subscriber;
    // A poll of the same name is replaced as a whole, so its old targets and format do not
    // survive.
    list.Polls[pollName] = PolledSubscription{subscriber, pollName, targets, format != nullptr ? format : kSubscriptionModelDefault};
}

void SubscriptionModel::DeletePolledSubscription(ConnectionHandle subscriber, const char* pollName, PollMap& polls) {
    const auto list = polls.find(subscriber);
    if (list == polls.end()) return;
    if (pollName == nullptr) {
        polls.erase(list);
        return;
    }
    list->second.Polls.erase(pollName);
    // As with the path maps, a connection without polls leaves the map, so IsEmpty can trust it.
    if (list->second.Polls.empty()) polls.erase(list);
}

bool SubscriptionModel::GetPolledSubscription(ConnectionHandle subscriber, const char* pollName,
                                              PolledSubscription& poll) const {
    PELSTROM_ASSERT(pollName != nullptr, kSubscriptionModelUnit, "(pollName) != NULL");
    const auto list = _polledSubscriptions.find(subscriber);
    if (list == _polledSubscriptions.end()) return false;
    const auto found = list->second.Polls.find(pollName);
    if (found == list->second.Polls.end()) return false;
    // The caller's poll is written only on success; when false is returned it keeps its former
    // content.
    poll = found->second;
    return true;
}

// Unlike the overload with a name, this one reads the client polls. The result is cleared first,
// so it is empty when false is returned.
bool SubscriptionModel::GetPolledSubscription(ConnectionHandle peer, std::vector<PolledSubscription>& polls) const {
    polls.clear();
    const auto list = _clientPolledSubscriptions.find(peer);
    if (list == _clientPolledSubscriptions.end()) return false;
    for (const auto& entry : list->second.Polls) polls.push_back(entry.second);
    return true;
}

void SubscriptionModel::AddLogSubscription(ConnectionHandle subscriber, const LogSubscription& subscription) {
    PELSTROM_ASSERT(subscription.Subscriber == subscriber, kSubscriptionModelUnit, "subscription.Subscriber == subscriber");
    // A connection has at most one log subscription; a new one takes the place of the old.
    _logSubscriptions[subscriber] = subscription;
}

void SubscriptionModel::RemoveLogSubscription(ConnectionHandle subscriber) {
    _logSubscriptions.erase(subscriber);
}

std::vector<LogSubscription> SubscriptionModel::GetLogSubscriptions() const {
    std::vector<LogSubscription> subscriptions;
    for (const auto& entry : _logSubscriptions) subscriptions.push_back(entry.second);
    return subscriptions;
}

// Estimates the memory one connection's subscriptions take. Path subscriptions and polls are
// counted; client polls and log subscriptions are not.
size_t SubscriptionModel::HeldBytes(ConnectionHandle subscriber) const {
    const size_t entry = DeviceBudget::kEntryOverhead;
    size_t bytes = 0;
    const auto subscriptions = _subscribers.find(subscriber);
    if (subscriptions != _subscribers.end()) {
        for (const auto& keyed : subscriptions->second.Subscriptions) {
            const Subscription& subscription = keyed.second;
            // Must follow the same reckoning as EntryBytes. Key "/a", spelling "/A" and format "x"
            // make 5 bytes and two overheads, doubled to 10 and four, just as EntryBytes gives for
            // "/A" and "x".
            size_t one = keyed.first.size() + subscription.Publisher.size() + entry;
            for (const std::string& format : subscription.Formats) one += format.size() + entry;
            // Once under the connection, once under the path.
            bytes += 2 * one;
        }
    }
    const auto polls = _polledSubscriptions.find(subscriber);
    if (polls != _polledSubscriptions.end()) {
        for (const auto& named : polls->second.Polls) {
            bytes += PollBytes(named.first, named.second.Targets, named.second.Format);
        }
    }
    return bytes;
}

size_t SubscriptionModel::EntryBytes(const std::string& path, const std::string& format) {
    // A new subscription keeps its key and its spelling, each no longer than the path.
    return 2 * (2 * path.size() + format.size() + 2 * DeviceBudget::kEntryOverhead);
}

size_t SubscriptionModel::PollBytes(const std::string& pollName, const std::vector<std::string>& targets,
                                    const std::string& format) {
    // The name counts twice, as the map key and inside the poll. Name "p", format "Default" and
    // targets "/a" and "/b" give 2 + 7 + 4 = 13 bytes and four overheads.
    size_t bytes = 2 * pollName.size() + format.size() + 2 * DeviceBudget::kEntryOverhead;
    for (const std::string& target : targets) bytes += target.size() + DeviceBudget::kEntryOverhead;
    return bytes;
}

// Comparing the maps is enough because each removal also drops a list that has become empty.
bool SubscriptionModel::IsEmpty() const {
    return _publishers.empty() && _subscribers.empty() && _polledSubscriptions.empty() &&
           _clientPolledSubscriptions.empty() && _logSubscriptions.empty();
}

}  // namespace Tarvinox
