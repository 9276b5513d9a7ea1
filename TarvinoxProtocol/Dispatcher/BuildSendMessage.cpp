#include "BuildSendMessage.h"

#include "Formatter.h"
#include "LineBytes.h"
#include "MachineParser.h"
#include "MessageBuilder.h"

namespace Tarvinox {

void BuildSendMessage::BuildAndSendMessage(void* connection, const Message& message, bool isCommand) {
    MachineParser parser;
    Formatter formatter(parser);
    MessageBuilder builder(formatter);
    const std::vector<uint8_t> bytes = LineBytes(builder.BuildMessage(message, isCommand));
    if (isCommand) {
        SendReadyCommand(connection, bytes, nullptr);
    } else {
        _ostrel->SendDataToPeer(connection, bytes);
    }
}

}  // namespace Tarvinox
