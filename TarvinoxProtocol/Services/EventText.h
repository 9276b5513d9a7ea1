#pragma once

#include <json/value.h>

#include <string>

#include "Message.h"

namespace Tarvinox {

/// What the readers of the event words share.
namespace EventText {

/// Parses the parameter text into `root`; false with the reason unless it is a JSON
/// object.
inline bool ReadObject(const std::string& text, Json::Value& root, std::string& error) {
    if (!Message::ParseJson(text, root, error)) return false;
    if (root.isObject()) return true;
    error = "JSON parameters are not an object.";
    return false;
}

/// Sets the parameter `name` of `message` from the member of that name when it is a
/// non-empty string. True when it was set.
inline bool TakeNonEmpty(const Json::Value& root, const char* name, Message& message) {
    const Json::Value& member = root[name];
    if (!member.isString() || member.asString().empty()) return false;
    return message.SetParameter(name, member.asCString());
}

}  // namespace EventText

}  // namespace Tarvinox
