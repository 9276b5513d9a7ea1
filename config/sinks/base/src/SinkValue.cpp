/*
 * Checks the kind of a JSON value before reading it, so that an unexpected kind gives false, an
 * empty text or the shared null instead of an exception.
 */
#include "SinkValue.h"

bool SinkValue::has(const Json::Value& object, const char* key) {
    return object.isObject() && object.isMember(key) && !object[key].isNull();
}

// The result may refer into object, so it must not be used after object is changed or destroyed.
const Json::Value& SinkValue::member(const Json::Value& object, const std::string& key) {
    if (!object.isObject()) return Json::Value::nullSingleton();
    const Json::Value* found = object.find(key.data(), key.data() + key.size());
    return found ? *found : Json::Value::nullSingleton();
}

std::string SinkValue::text(const Json::Value& object, const std::string& key) {
    const Json::Value& found = member(object, key);
    return found.isString() ? found.asString() : "";
}

const Json::Value& SinkValue::listToApply(const Json::Value& stored, const Json::Value& change) {
    // A number or a string is not empty in this sense and is returned as it is, not replaced by
    // the stored list.
    return change.empty() ? stored : change;
}

bool SinkValue::isTrue(const Json::Value& object, const char* key) {
    return object.isObject() && object.isMember(key) && object[key].isBool() &&
           object[key].asBool();
}

bool SinkValue::isPlain(const std::string& text) {
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as below
        // 0x20; as unsigned it is 195 and passes.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return false;
    }
    return true;
}
