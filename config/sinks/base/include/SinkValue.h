#pragma once

// Reading the members of change entries and stored data without ever throwing on a value
// of the wrong type, and the plain-text check every sink applies to a value before it
// writes it into a system file or a command.

#include <string>

#include <json/value.h>

class SinkValue {
public:
    SinkValue() = delete;

    /// Whether `object` is an object holding `key` with a value other than null.
    static bool has(const Json::Value& object, const char* key);
    /// Member `key` of `object`, read without adding it: null when `object` is not an
    /// object or has no such member.
    static const Json::Value& member(const Json::Value& object, const std::string& key);
    /// The text of member `key` of `object` when that member is a string; the empty text
    /// otherwise (also when `object` is not an object).
    static std::string text(const Json::Value& object, const std::string& key);
    /// The list a handler applies: `change`, unless it is empty (null, an empty array or an
    /// empty object), when the stored list `stored` is applied again.
    static const Json::Value& listToApply(const Json::Value& stored, const Json::Value& change);
    /// Whether member `key` of `object` is the boolean true.
    static bool isTrue(const Json::Value& object, const char* key);
    /// Whether `text` is free of control characters (below 0x20, NUL included, and 0x7f),
    /// so that it cannot end or split a line of the file it goes into.
    static bool isPlain(const std::string& text);
};
