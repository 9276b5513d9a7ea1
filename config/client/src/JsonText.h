#pragma once

// Reading and writing the JSON texts of the bus without exceptions from odd values: a
// reply of the daemon may hold any JSON, and a domain object must not throw on it.

#include <json/json.h>

#include <string>

/// Text of a scalar value (numbers and booleans as text); "" for null, arrays and objects.
std::string jsonText(const Json::Value& value);
/// The member `key` of an object; a null value when `value` is no object or lacks it.
const Json::Value& jsonMember(const Json::Value& value, const std::string& key);
/// `value` written by the stream writer in its default settings (tab indentation, members
/// in sorted order).
std::string jsonWrite(const Json::Value& value);
/// Parses `text` with the default reader settings; false, and `out` untouched, when it is
/// not JSON.
bool jsonRead(const std::string& text, Json::Value& out);
