#pragma once

#include <string>

#include "ConnectionHandle.h"
#include "IParser.h"
#include "IReportInterface.h"
#include "Message.h"

namespace Tarvinox {

/// Turns messages into protocol lines and sends them, with the parser the caller chooses.
class IBuildSendMessages {
public:
    /// A command goes through the command queue, a reply to the transport at once.
    /// `sender` is not used.
    virtual void BuildAndSendMessage(ConnectionHandle connection, const Message& message, bool isCommand,
                                     IParser& parser, IReportInterface* sender) = 0;
    /// The line text without a line feed: the message's own wire text, or the old form.
    virtual std::string BuildMessage(const Message& message, bool isCommand, IParser& parser) const = 0;
    /// Sends `@Error {"ErrorMessage":..,"OriginalMessage":..}` as a reply; a null text
    /// leaves its member out.
    virtual void BuildAndSendErrorMessage(ConnectionHandle connection, const char* error,
                                          const char* originalMessage) = 0;

protected:
    ~IBuildSendMessages() = default;
};

}  // namespace Tarvinox
