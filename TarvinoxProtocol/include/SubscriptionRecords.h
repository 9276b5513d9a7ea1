#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "ConnectionHandle.h"

namespace Tarvinox {

/// One connection's subscription to one parameter path, in the formats it asked for.
struct Subscription {
    ConnectionHandle Subscriber;
    std::string Publisher;           ///< the subscribed path, as its subscriber spelt it
    std::list<std::string> Formats;  ///< in the order added
};

/// A connection's subscriptions by path key (byte-wise order).
struct SubscriberList {
    ConnectionHandle Subscriber;
    std::map<std::string, Subscription> Subscriptions;
};

/// A path's subscriptions by connection.
struct PublisherList {
    std::string Publisher;  ///< the path key
    std::map<ConnectionHandle, Subscription> Subscribers;
};

/// A named set of paths whose values a peer fetches with one "poll".
struct PolledSubscription {
    ConnectionHandle Subscriber;
    std::string PollName;
    std::vector<std::string> Targets;  ///< paths, in the order given
    std::string Format;
};

/// A connection's polled subscriptions by name (byte-wise order).
struct PolledSubscriptionList {
    ConnectionHandle Subscriber;
    std::map<std::string, PolledSubscription> Polls;
};

/// A connection's subscription to the device log.
struct LogSubscription {
    ConnectionHandle Subscriber;
    int64_t Mark;       ///< the history mark handed to the storage's replay
    uint64_t Priority;  ///< the lowest row priority the subscriber takes
};

}  // namespace Tarvinox
