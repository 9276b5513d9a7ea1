/*
 * Moves single fields between C-string message parameters and JSON object members. The setters
 * write a JSON null for a null text, so the member is present either way. The getters reset their
 * output first and return false on a missing member or a wrong type, so a caller can tell an
 * absent value from a real zero or empty one.
 */
#include "JsonFields.h"

#include <cstdlib>
#include <sstream>

namespace {

/// The member, or null when `object` is no object or lacks it.
const Json::Value* Member(const Json::Value& object, const char* name) {
    if (!object.isObject()) return nullptr;
    return object.find(name, name + std::char_traits<char>::length(name));
}

}  // namespace

void SetJsonString(Json::Value& object, const char* name, const char* text) {
    object[name] = text != nullptr ? Json::Value(text) : Json::Value(Json::nullValue);
}

// The text is read as a decimal number: "1" and "12" give true, while "0" and a word such as
// "true" give false, since strtol finds no digits there.
void SetJsonBool(Json::Value& object, const char* name, const char* text) {
    object[name] = text != nullptr ? Json::Value(std::strtol(text, nullptr, 10) != 0) : Json::Value(Json::nullValue);
}

template <typename T>
void SetJsonNumber(Json::Value& object, const char* name, const char* text) {
    if (text == nullptr) {
        object[name] = Json::Value(Json::nullValue);
        return;
    }
    T number = 0;
    std::istringstream stream(text);
    // An overflowing extraction leaves the type's maximum behind, so the reset matters:
    // "4294967296" read as uint32_t is written as 0, not 4294967295.
    if (!(stream >> number)) number = 0;
    object[name] = Json::Value(static_cast<Json::UInt64>(number));
}

template void SetJsonNumber<uint64_t>(Json::Value& object, const char* name, const char* text);
template void SetJsonNumber<uint32_t>(Json::Value& object, const char* name, const char* text);

bool GetJsonNumber(const Json::Value& object, const char* name, uint64_t& out) {
    out = 0;
    const Json::Value* member = Member(object, name);
    if (member == nullptr || !member->isIntegral()) return false;
    if (member->isUInt64()) {
        out = member->asUInt64();
    } else if (member->isInt64()) {
        // A negative number keeps its bit pattern: -1 comes out as 18446744073709551615.
        out = static_cast<uint64_t>(member->asInt64());
    } else {
        return false;
    }
    return true;
}

bool GetJsonBool(const Json::Value& object, const char* name, bool& out) {
    out = false;
    const Json::Value* member = Member(object, name);
    if (member == nullptr || !member->isBool()) return false;
    out = member->asBool();
    return true;
}

bool GetJsonString(const Json::Value& object, const char* name, std::string& out) {
    out.clear();
    const Json::Value* member = Member(object, name);
    if (member == nullptr || !member->isString()) return false;
    out = member->asString();
    return true;
}
