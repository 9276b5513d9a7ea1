#pragma once

#include <json/value.h>

#include <string>

namespace Tarvinox {

/// The one place where protocol code reads and writes JSON text with the JSON library, so
/// that every line is written the same way: compact (no blanks, no line breaks), object
/// members in byte order of their names, non-ASCII characters escaped as \uXXXX.
class JsonText {
public:
    /// Parses one JSON value from [begin, end) (comments not collected; text after the
    /// first complete value is ignored). Returns false with the reader's error text, also
    /// when the reader throws; never throws.
    static bool Parse(const char* begin, const char* end, Json::Value& root, std::string& error);
    /// Compact text of `value`, without a line feed.
    static std::string Compact(const Json::Value& value);
    /// True for a string, number, boolean or null: the values that have a text.
    static bool IsScalar(const Json::Value& value);
};

}  // namespace Tarvinox
