/*
 * Uses the text a message writes for itself, or OldMessageBuilder's when that is empty.
 */
#include "MessageBuilder.h"

namespace Tarvinox {

std::string MessageBuilder::BuildMessage(const Message& message, bool isCommand) {
    std::string line = message.ToNetworkFormat(isCommand);
    if (line.empty()) line = OldMessageBuilder::BuildMessage(message, isCommand);
    return line;
}

}  // namespace Tarvinox
