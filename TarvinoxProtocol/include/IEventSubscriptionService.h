#pragma once

#include <map>
#include <string>
#include <vector>

#include "ConnectionHandle.h"
#include "IServiceBase.h"

namespace Tarvinox {

/// Events: the device's own, sent to the peers subscribed to them, and subscriptions to
/// the events of other devices. A program that receives "event" commands adds its own
/// handler for the word and answers with ReplyEvent. Runs on the IO thread.
class IEventSubscriptionService : public IServiceBase {
public:
    /// "@event" with the path and the value (each when not null) to one connection, at once.
    virtual void ReplyEvent(ConnectionHandle connection, const char* path, const char* value) = 0;
    /// Registers an event path. REQUIRES: `path` is not null.
    virtual void AddEvent(const char* path) = 0;
    /// Sends "event" with "path" and "value" (when not null) to the subscribers of the
    /// path, of its parents and of every event, each once, through their command queues.
    /// An unregistered path is allowed. REQUIRES: `path` is not null.
    virtual void RaiseEvent(const char* path, const char* value) = 0;
    /// As above, with the pairs as named arguments.
    virtual void RaiseEvent(const char* path, const std::map<std::string, std::string>& arguments) = 0;
    /// As above, with the values as positional arguments.
    virtual void RaiseEvent(const char* path, const std::vector<std::string>& arguments) = 0;
    /// "subscribeevent" to the peer, with "path" when not null (every event otherwise).
    virtual void SendSubscribeEvent(ConnectionHandle connection, const char* path) = 0;
    /// "unsubscribeevent" to the peer, with "path" when not null (every subscription
    /// otherwise).
    virtual void SendUnsubscribeEvent(ConnectionHandle connection, const char* path) = 0;

protected:
    ~IEventSubscriptionService() = default;
};

}  // namespace Tarvinox
