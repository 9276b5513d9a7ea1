#pragma once

#include <json/value.h>

#include <string>

#include "JsonText.h"

namespace Tarvinox {

/// The JSON line form of the discovery messages: "@" for a reply, the word, a blank and
/// the compact object, without a line end.
inline std::string WireLine(bool isCommand, const char* word, const Json::Value& object) {
    std::string line = isCommand ? "" : "@";
    line += word;
    line += ' ';
    line += JsonText::Compact(object);
    return line;
}

}  // namespace Tarvinox
