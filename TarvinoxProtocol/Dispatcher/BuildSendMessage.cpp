/*
 * Turns a message into a line of bytes and sends it, commands through SendReadyCommand and replies
 * straight to the peer; a reply too large for the connection's room is replaced by an error line.
 */
#include "BuildSendMessage.h"

#include "Formatter.h"
#include "LineBytes.h"
#include "MachineParser.h"
#include "MessageBuilder.h"
#include "ReplyWeight.h"

namespace Tarvinox {

void BuildSendMessage::BuildAndSendMessage(void* connection, const Message& message, bool isCommand) {
    if (!isCommand) {
        // A reply is weighed before it is built: one that would not fit is refused instead.
        const IOstrelLibrary::ReplyRoom room = _ostrel->RoomForReply(connection);
        if (!ReplyWeight::Fits(message, room)) {
            _ostrel->SendDataToPeer(connection,
                                    LineBytes(ReplyWeight::ErrorLine(ReplyWeight::Refusal(room).c_str(), nullptr, room)));
            return;
        }
    }
    // The formatter is built on the parser and the builder on the formatter, so they must be
    // declared in this order.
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
