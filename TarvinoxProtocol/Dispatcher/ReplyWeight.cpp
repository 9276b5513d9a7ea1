#include "ReplyWeight.h"

#include <cstring>

#include "ErrorParser.h"
#include "ErrorReply.h"
#include "Formatter.h"
#include "JsonText.h"
#include "Message.h"
#include "MessageBuilder.h"
#include "ParameterContainer.h"

namespace Tarvinox {

namespace {

/// The reply marker, a blank, the braces and the line feed, with room to spare.
constexpr std::size_t kFrameBytes = 16;

std::size_t TextBytes(const char* text) {
    return text != nullptr ? JsonText::StringSize(text, std::strlen(text)) : 0;
}

std::string BuildError(const ErrorReply& reply) {
    ErrorParser parser;
    Formatter formatter(parser);
    MessageBuilder builder(formatter);
    return builder.BuildMessage(reply, false);
}

}  // namespace

std::size_t ReplyWeight::LineBytes(const Message& message) {
    std::size_t bytes = kFrameBytes + std::strlen(message.CommandName());
    for (const std::string& name : message.AllParameterNames()) {
        // A name, its text and the colon and comma between.
        bytes += JsonText::StringSize(name) + TextBytes(message.GetParameter(name.c_str())) + 2;
    }
    if (const auto* container = dynamic_cast<const ParameterContainer*>(&message)) {
        for (const std::string& text : container->GetOrderedParms()) bytes += JsonText::StringSize(text) + 1;
    }
    return bytes;
}

std::string ReplyWeight::ErrorLine(const char* error, const char* original, const IOstrelLibrary::ReplyRoom& room) {
    std::string line = BuildError(ErrorReply(error, original));
    // The error itself must reach the peer: a datagram's answer, say, quotes no long line.
    if (original != nullptr && line.size() + 1 > room.bytes) line = BuildError(ErrorReply(error, nullptr));
    return line;
}

}  // namespace Tarvinox
