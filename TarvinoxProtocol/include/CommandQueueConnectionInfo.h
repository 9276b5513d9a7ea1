#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "CommandQueue.h"
#include "CommandQueueMessageQItem.h"

namespace Tarvinox {

/// The queue record of one reliable connection that has sent a command.
class CommandQueue::ConnectionInfo {
public:
    /// One counted reply.
    struct RoundTrip {
        TimePoint arrival;  ///< when the reply arrived
        uint64_t ms;        ///< since the command was sent, whole milliseconds
    };

    /// Not awaiting a reply, no statistics; both times now.
    explicit ConnectionInfo(ConnectionHandle connection);
    ConnectionInfo(ConnectionInfo&&) = default;
    ConnectionInfo& operator=(ConnectionInfo&&) = default;

    ConnectionHandle _connection;
    bool _awaitingReply;           ///< a command sent here has no reply yet
    Queue _commands;               ///< waiting commands, oldest first; destroyed unsent with the record
    /// The waiting commands by the StructureKey of their kept message, oldest first.
    std::unordered_map<std::string, std::vector<MessageQItem*>> _byStructure;
    bool _gatherStats;             ///< count round trips
    TimePoint _lastMessageSent;    ///< the last send through the queue
    TimePoint _lastMessageReceived;  ///< the last counted reply
    std::list<RoundTrip> _roundTrips;  ///< oldest first
    /// Hands the next command of a series; null without one. Shared, so that a call keeps
    /// it alive should the record go meanwhile.
    std::shared_ptr<std::function<bool()>> _feed;
    bool _feeding;                 ///< the feed is handing one
};

}  // namespace Tarvinox
