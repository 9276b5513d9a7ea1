/*
 * Writes a message as its command name and the first value of each parameter, with @ in front of a
 * reply.
 */
#include "OldMessageBuilder.h"

#include <vector>

namespace Tarvinox {

std::string OldMessageBuilder::BuildMessage(const Message& message, bool isCommand) {
    std::vector<std::string> words{message.CommandName()};
    // PopulateParams reads an IN_ORDER reply as names and values in turn, so the names must go in
    // here.
    const bool withNames = !isCommand && message.MessageType() == Message::IN_ORDER;
    for (const MessageParameter& parameter : message.GetParameters()) {
        if (withNames) words.push_back(parameter.ParameterName());
        const char* value = parameter.ParameterValue(0);
        words.push_back(value != nullptr ? value : "");
    }
    return (isCommand ? "" : "@") + _formatter.WrapAndSeparateParams(words);
}

}  // namespace Tarvinox
