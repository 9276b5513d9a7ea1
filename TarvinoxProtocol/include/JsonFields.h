#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

// Members of a file listing's JSON entries, set from and read into parameter texts. None
// of them throws on peer JSON.

/// The member becomes the text as a JSON string; a null text makes it JSON null.
void SetJsonString(Json::Value& object, const char* name, const char* text);
/// The member becomes true when the text reads (base 10, as strtol reads it) as a number
/// other than 0, else false; a null text makes it JSON null.
void SetJsonBool(Json::Value& object, const char* name, const char* text);
/// The member becomes the text read as an unsigned number of type T (uint64_t or
/// uint32_t) by stream extraction, 0 when nothing can be read; a null text makes it JSON
/// null.
template <typename T>
void SetJsonNumber(Json::Value& object, const char* name, const char* text);
extern template void SetJsonNumber<uint64_t>(Json::Value& object, const char* name, const char* text);
extern template void SetJsonNumber<uint32_t>(Json::Value& object, const char* name, const char* text);

/// The member's integral value (a negative one in two's complement); false, with `out`
/// 0, when the member is missing or no integral number.
bool GetJsonNumber(const Json::Value& object, const char* name, uint64_t& out);
/// The member's boolean; false, with `out` false, when it is missing or no boolean.
bool GetJsonBool(const Json::Value& object, const char* name, bool& out);
/// The member's string; false, with `out` empty, when it is missing or no string.
bool GetJsonString(const Json::Value& object, const char* name, std::string& out);
