#include "SinkValue.h"

bool SinkValue::has(const Json::Value& object, const char* key) {
    return object.isObject() && object.isMember(key) && !object[key].isNull();
}

std::string SinkValue::text(const Json::Value& object, const char* key) {
    if (!object.isObject() || !object.isMember(key) || !object[key].isString()) return "";
    return object[key].asString();
}

bool SinkValue::isTrue(const Json::Value& object, const char* key) {
    return object.isObject() && object.isMember(key) && object[key].isBool() &&
           object[key].asBool();
}

bool SinkValue::isPlain(const std::string& text) {
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return false;
    }
    return true;
}
