#pragma once

#include <string>

#include "Message.h"

namespace Tarvinox {

/// What every line of a message's own wire form starts with: "@" for a reply, the command
/// word and one blank.
inline std::string LinePrefix(const Message& message, bool isCommand) {
    std::string prefix = isCommand ? "" : "@";
    prefix += message.CommandName();
    prefix += ' ';
    return prefix;
}

}  // namespace Tarvinox
