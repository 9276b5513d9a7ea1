#pragma once

#include <cstdint>
#include <vector>

#include "Formatter.h"
#include "LineBytes.h"
#include "MachineParser.h"
#include "Message.h"
#include "MessageBuilder.h"

namespace Tarvinox {

/// The bytes of a discovery line as it goes out: the message built in request or reply
/// form, and one line feed.
inline std::vector<uint8_t> DiscoveryBytes(const Message& message, bool isCommand) {
    MachineParser parser;
    Formatter formatter(parser);
    MessageBuilder builder(formatter);
    return LineBytes(builder.BuildMessage(message, isCommand));
}

}  // namespace Tarvinox
