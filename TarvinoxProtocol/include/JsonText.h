#pragma once

#include <json/value.h>

#include <cstddef>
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
    /// Parses a whole JSON document in the JSON library's strict mode (the root must be an
    /// object or an array; comments are not collected). On failure `root` keeps what was
    /// read before the fault, and `error` holds the reader's first error message (the bare
    /// message, without a position), the text of a limit the reader threw on, or stays
    /// empty when the reader reported nothing. Never throws.
    static bool ParseDocument(const std::string& text, Json::Value& root, std::string& error);
    /// Compact text of `value`, without a line feed. Ill-formed UTF-8 in its strings and
    /// names is written as U+FFFD (Utf8Text::Repaired).
    static std::string Compact(const Json::Value& value);
    /// Appends the compact text of `value` to `line`, written straight into it.
    static void AppendCompact(const Json::Value& value, std::string& line);
    /// Appends [text, text + size) as a JSON string, byte for byte as AppendCompact writes
    /// a string value of those bytes, without building one: for lines written member by
    /// member.
    static void AppendString(const char* text, std::size_t size, std::string& line);
    static void AppendString(const std::string& text, std::string& line) {
        AppendString(text.data(), text.size(), line);
    }
    /// How many characters AppendString appends for [text, text + size), counted without
    /// writing them: for weighing a line before it is built.
    static std::size_t StringSize(const char* text, std::size_t size);
    static std::size_t StringSize(const std::string& text) { return StringSize(text.data(), text.size()); }
    /// The elements of the array that begins at `begin` (a "["), counted from the text
    /// without building anything, and in `nested` whether one of them is an array or an
    /// object. Strings are skipped with their escapes; nothing else of the text is
    /// checked, and counting stops where the array ends.
    static std::size_t ArrayElements(const char* begin, const char* end, bool& nested);
    /// True for a string, number, boolean or null: the values that have a text.
    static bool IsScalar(const Json::Value& value);
    /// True when no element of an array, and no member value of an object, is itself an
    /// array or object; true for a scalar, which has none.
    static bool ElementsAreScalar(const Json::Value& value);
};

}  // namespace Tarvinox
