#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Message.h"

namespace discoverytest {

using Parameters = std::vector<std::pair<std::string, std::string>>;

/// The parameters of `message` that carry a value, in its listing order: a fixed-order
/// message leaves out those that still hold their own name.
inline Parameters Given(const Tarvinox::Message& message) {
    Parameters given;
    for (const Tarvinox::MessageParameter& parameter : message.GetParameters()) {
        const std::string& name = parameter.ParameterName();
        const std::string& value = parameter.ParameterValue(0);
        if (message.MessageType() != Tarvinox::Message::IN_ORDER && value == name) continue;
        given.emplace_back(name, value);
    }
    return given;
}

/// Sets each parameter in order; false when the message refused one.
inline bool SetAll(Tarvinox::Message& message, const Parameters& parameters) {
    for (const auto& [name, value] : parameters) {
        if (!message.SetParameter(name.c_str(), value.c_str())) return false;
    }
    return true;
}

}  // namespace discoverytest
