#pragma once

#include "CommandQueue.h"
#include "IBuildSendMessage.h"

namespace Tarvinox {

/// The smaller message-sending base of the services: lines written with the
/// MachineParser, commands through the command queue.
class BuildSendMessage : public IBuildSendMessage, public CommandQueue {
public:
    /// `ostrel` (not owned) must not be null.
    explicit BuildSendMessage(IOstrelLibrary* ostrel) : CommandQueue(ostrel) {}

    /// The line and one line feed; characters after an embedded NUL are not sent. A
    /// command is queued without its message, so it never merges.
    void BuildAndSendMessage(void* connection, const Message& message, bool isCommand) override;
};

}  // namespace Tarvinox
