#pragma once

#include <json/value.h>

#include <string>

#include "HoldsNul.h"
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

/// True, with the reason, when the "path" member holds a NUL. Such a path is refused as
/// an unreadable text is: left out, it would name every event, and cut, another one.
inline bool PathHoldsNul(const Json::Value& root, std::string& error) {
    const Json::Value& path = root["path"];
    if (!path.isString() || !HoldsNul(path.asString())) return false;
    error = "Path not found.";
    return true;
}

/// Sets the parameter `name` of `message` from the member of that name when it is a
/// non-empty string without NUL (cut there, it would name another path). True when it was
/// set.
inline bool TakeNonEmpty(const Json::Value& root, const char* name, Message& message) {
    const Json::Value& member = root[name];
    if (!member.isString() || member.asString().empty() || HoldsNul(member.asString())) return false;
    return message.SetParameter(name, member.asCString());
}

}  // namespace EventText

}  // namespace Tarvinox
