#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "Error": the answer to a command that failed, always sent as a reply written with the
/// ErrorParser: `@Error {"ErrorMessage":"..","OriginalMessage":".."}`. A received "Error"
/// line raises the dispatcher's ErrorReplySignal.
class ErrorReply : public FixedOrderMessage {
public:
    static const char* const kOriginalMessage;  ///< "OriginalMessage": the failed line
    static const char* const kErrorMessage;     ///< "ErrorMessage": why it failed

    /// Both parameters hold their placeholders (not given).
    ErrorReply();
    /// The error and the line that caused it; a null text leaves its parameter out.
    ErrorReply(const char* errorMessage, const char* originalMessage);

    const char* CommandName() const override { return "Error"; }
    Message* NewInstance() const override { return new ErrorReply(); }
};

}  // namespace Tarvinox

/// A new ErrorReply, for the command-word map.
Tarvinox::Message* CreateErrorReply();
