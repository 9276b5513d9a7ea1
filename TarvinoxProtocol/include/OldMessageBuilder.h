#pragma once

#include <string>

#include "Formatter.h"
#include "Message.h"

namespace Tarvinox {

/// Writes a message in the old form: "@" for a reply, the command word and the parameter
/// values as a bracketed list of quoted words (for a reply of an in-order message, each
/// value preceded by its name).
class OldMessageBuilder {
public:
    explicit OldMessageBuilder(Formatter& formatter) : _formatter(formatter) {}
    virtual ~OldMessageBuilder() = default;

    /// The line text, without a line feed.
    virtual std::string BuildMessage(const Message& message, bool isCommand);

protected:
    Formatter& _formatter;
};

}  // namespace Tarvinox
