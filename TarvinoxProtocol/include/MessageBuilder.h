#pragma once

#include "OldMessageBuilder.h"

namespace Tarvinox {

/// The builder of every line that leaves the library: the message's own wire text, or the
/// old form when the class has none. The sender appends one line feed.
class MessageBuilder : public OldMessageBuilder {
public:
    explicit MessageBuilder(Formatter& formatter) : OldMessageBuilder(formatter) {}

    std::string BuildMessage(const Message& message, bool isCommand) override;
};

}  // namespace Tarvinox
