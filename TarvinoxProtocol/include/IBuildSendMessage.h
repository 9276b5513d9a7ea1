#pragma once

#include "Message.h"

namespace Tarvinox {

/// Sends a message as one protocol line.
class IBuildSendMessage {
public:
    /// A command goes through the command queue, a reply to the transport at once.
    virtual void BuildAndSendMessage(void* connection, const Message& message, bool isCommand) = 0;

protected:
    ~IBuildSendMessage() = default;
};

}  // namespace Tarvinox
