#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "ConnectionHandle.h"
#include "SubscriptionRecords.h"

namespace Tarvinox {

/// The subscription service's bookkeeping: which connection subscribed to which path in
/// which formats, the polled subscriptions peers made here and those this side made at
/// peers, and the log subscriptions. A subscription is kept under its path and under its
/// connection, both sides always equal. Paths are matched by the parameter model's own
/// rule (PathKey): "/A//b/" and "a/b" name one subscription. A subscription keeps its
/// path as the subscriber spelt it last (PathSpelling), and a poll its targets so. Formats
/// and poll names are compared byte by byte. Stores and answers only: it sends nothing,
/// never checks that a path exists and leaves the bounds below to its caller.
class SubscriptionModel {
public:
    /// Formats one connection may hold on one path.
    static constexpr size_t kMaxFormats = 64;
    /// Polls one connection may make here (the poll reader bounds their targets).
    static constexpr size_t kMaxPolls = 64;
    /// Bytes of a format or a poll name a peer gives.
    static constexpr size_t kMaxNameLength = 256;

    /// The path as the model names it, letters as given: "/", then the pieces between
    /// the slashes that are not empty, joined by one slash ("" and "//" give "/",
    /// "a//b/" gives "/a/b").
    static std::string PathSpelling(const std::string& path);
    /// What subscriptions to the same parameter share: the spelling lower-cased as the
    /// parameter model lower-cases paths.
    static std::string PathKey(const std::string& path);
    /// `changed` as the subscriber of `publisher` (one of its ancestors, or itself) spells
    /// it: the publisher's spelling, then the pieces of `changed` below it.
    static std::string PublishedPath(const std::string& publisher, const std::string& changed);

    /// Subscribes the connection to the path in `format` ("Default" when null); a format
    /// already there is moved to the end rather than stored twice, and the subscription
    /// takes this spelling of the path. REQUIRES: `publisher` is not null.
    void AddSubscription(ConnectionHandle subscriber, const char* publisher, const char* format);
    /// Removes one format of the connection's subscription to the path, or with a null
    /// format the whole subscription. REQUIRES: `publisher` is not null.
    void RemoveSubscription(ConnectionHandle subscriber, const char* publisher, const char* format);
    /// Removes everything the model holds for the connection.
    void RemoveSubscription(ConnectionHandle subscriber);
    /// The subscribers of the path and of each of its ancestors, one record per connection
    /// in connection order: `Publisher` is the deepest path that connection subscribed to,
    /// `Formats` holds the formats of the shallower paths first. Empty for an empty path.
    /// REQUIRES: `publisher` is not null.
    std::vector<Subscription> GetSubscribers(const char* publisher) const;
    /// The subscribers of exactly that path (any spelling), in connection order; none for
    /// the empty text.
    std::vector<Subscription> SubscriptionList(const std::string& path) const;
    /// The connection's subscriptions, in the order of their keys.
    std::vector<Subscription> GetPublishers(ConnectionHandle subscriber) const;

    /// Records a poll the peer made here, replacing one of the same name; the targets are
    /// kept as PathSpelling gives them. REQUIRES: `pollName` is not null.
    void AddSubscription(ConnectionHandle subscriber, const char* pollName, const std::vector<std::string>& targets,
                         const char* format);
    /// Removes that poll the peer made here, or with a null name all of them.
    void RemoveSubscription(ConnectionHandle subscriber, const char* pollName);
    /// The formats the connection holds on the path (any spelling).
    size_t FormatCount(ConnectionHandle subscriber, const std::string& path) const;
    /// How many values one change of the path publishes to the connection at most: the
    /// formats it holds on the path and on each path above it (GetSubscribers' formats).
    size_t PublishedValues(ConnectionHandle subscriber, const std::string& path) const;
    /// Whether the connection holds the path (any spelling) in that format.
    bool HasFormat(ConnectionHandle subscriber, const std::string& path, const std::string& format) const;
    /// The polls the connection made here.
    size_t PollCount(ConnectionHandle subscriber) const;
    /// Whether the connection made a poll of that name here.
    bool HasPoll(ConnectionHandle subscriber, const std::string& pollName) const;

    /// Records a poll this side made at the peer (no targets, format "Default").
    /// REQUIRES: `pollName` is not null.
    void AddClientPolledSubscription(ConnectionHandle peer, const char* pollName);
    /// Removes that poll made at the peer, or with a null name all of them.
    void RemoveClientPolledSubscription(ConnectionHandle peer, const char* pollName);
    /// The poll the peer made here under that name: true with `poll` filled, false with
    /// `poll` untouched. REQUIRES: `pollName` is not null.
    bool GetPolledSubscription(ConnectionHandle subscriber, const char* pollName, PolledSubscription& poll) const;
    /// The polls this side made at the peer, in name order, in place of what `polls` held;
    /// false (and none) when there are none.
    bool GetPolledSubscription(ConnectionHandle peer, std::vector<PolledSubscription>& polls) const;

    /// Stores the connection's one log subscription, replacing an earlier one. REQUIRES:
    /// `subscription.Subscriber` is `subscriber`.
    void AddLogSubscription(ConnectionHandle subscriber, const LogSubscription& subscription);
    void RemoveLogSubscription(ConnectionHandle subscriber);
    /// All log subscriptions, in connection order.
    std::vector<LogSubscription> GetLogSubscriptions() const;

    /// About the memory the model keeps for what the connection made here: its
    /// subscriptions (kept under the path and under the connection) with their formats,
    /// and its polls with their targets. For the device's budget.
    size_t HeldBytes(ConnectionHandle subscriber) const;
    /// The most one more subscription entry can add to HeldBytes.
    static size_t EntryBytes(const std::string& path, const std::string& format);
    /// The most a poll can add to HeldBytes.
    static size_t PollBytes(const std::string& pollName, const std::vector<std::string>& targets,
                            const std::string& format);

    /// True when the model holds nothing for any connection.
    bool IsEmpty() const;

private:
    typedef std::map<std::string, PublisherList> PublisherMap;
    typedef std::map<ConnectionHandle, SubscriberList> SubscriberMap;
    typedef std::map<ConnectionHandle, PolledSubscriptionList> PollMap;

    /// The steps of AddSubscription and RemoveSubscription, on the path key.
    void AddSubscriberEntry(const std::string& key, const Subscription& subscription);
    void AddPublisherEntry(const std::string& key, const Subscription& subscription);
    void RemoveSubscriberEntry(ConnectionHandle subscriber, const std::string& key, const char* format);
    void RemovePublisherEntry(ConnectionHandle subscriber, const std::string& key, const char* format);
    /// The subscribers of exactly the path key, in connection order.
    std::vector<Subscription> SubscribersOf(const std::string& key) const;
    /// The connection's subscription to the path (any spelling), or null.
    const Subscription* Find(ConnectionHandle subscriber, const std::string& path) const;
    /// Erases the subscription, then the connection's list when it became empty.
    void RemoveSubscriptionPublisher(SubscriberMap::iterator list,
                                     std::map<std::string, Subscription>::iterator subscription);
    /// Erases the subscription, then the path's list when it became empty.
    void RemovePublisherSubscription(PublisherMap::iterator list,
                                     std::map<ConnectionHandle, Subscription>::iterator subscription);
    /// Stores the poll in `polls` in place of one of the same name, creating the
    /// connection's list when needed.
    static void CreateSubscription(ConnectionHandle subscriber, const char* pollName,
                                   const std::vector<std::string>& targets, const char* format, PollMap& polls);
    /// Erases the named poll (its list when that became empty), or with a null name the
    /// connection's whole list.
    static void DeletePolledSubscription(ConnectionHandle subscriber, const char* pollName, PollMap& polls);

    PublisherMap _publishers;                ///< by path key
    SubscriberMap _subscribers;              ///< by connection, then path key
    PollMap _polledSubscriptions;            ///< polls peers made here
    PollMap _clientPolledSubscriptions;      ///< polls this side made at peers
    std::map<ConnectionHandle, LogSubscription> _logSubscriptions;
};

}  // namespace Tarvinox
