#pragma once

#include <cstddef>
#include <string>

#include "IOstrelLibrary.h"

namespace Tarvinox {

class IParser;
class Message;

/// Weighs a reply before its line is built, from the texts of its parameters, so that a
/// reply larger than what may be sent to its connection is never built: it is answered with
/// the room's refusal instead.
class ReplyWeight {
public:
    /// At least as many bytes as the reply line of `message` takes, its line feed included:
    /// the word, and each parameter's name and text as JSON strings (escapes counted).
    static std::size_t LineBytes(const Message& message);
    /// Whether the reply line of `message` fits `room`.
    static bool Fits(const Message& message, const IOstrelLibrary::ReplyRoom& room) {
        return LineBytes(message) <= room.bytes;
    }
    /// The error reply line (without its line feed) for `error`, quoting `original` (may be
    /// null) when the line then still fits `room`.
    static std::string ErrorLine(const char* error, const char* original, const IOstrelLibrary::ReplyRoom& room);
    /// The refusal of `room` as the error text of an error reply: quoted.
    static std::string Refusal(const IOstrelLibrary::ReplyRoom& room) {
        return std::string("\"") + room.refusal + "\"";
    }
};

}  // namespace Tarvinox
