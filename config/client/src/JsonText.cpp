/*
 * Turns jsoncpp values into text and back, answering with an empty text, a null value or false for
 * input of the wrong kind.
 */
#include "JsonText.h"

#include <sstream>

std::string jsonText(const Json::Value& value) {
    // asString throws on arrays and objects, so they are sorted out beforehand.
    if (value.isArray() || value.isObject()) return "";
    return value.asString();
}

const Json::Value& jsonMember(const Json::Value& value, const std::string& key) {
    if (!value.isObject()) return Json::Value::nullSingleton();
    const Json::Value* member = value.find(key.data(), key.data() + key.size());
    return member != nullptr ? *member : Json::Value::nullSingleton();
}

std::string jsonWrite(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    return Json::writeString(builder, value);
}

bool jsonRead(const std::string& text, Json::Value& out) {
    Json::CharReaderBuilder builder;
    std::istringstream stream(text);
    // A local target keeps a failed parse away from `out`.
    Json::Value parsed;
    std::string errors;
    if (!Json::parseFromStream(builder, stream, &parsed, &errors)) return false;
    out = parsed;
    return true;
}
