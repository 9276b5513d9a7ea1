#pragma once

#include <string>

namespace Tarvinox {

/// One value of a multi-value message ("get", "set", the subscription words): the
/// parameter it names, under which object path, and what travels with it. A plain record,
/// read by name like a message's parameters.
class MultiValueEntry {
public:
    /// `name` must not be null; a null `path` or `value` is absent, a null or empty
    /// `format` or `error` too. Texts end at their first NUL.
    MultiValueEntry(const char* path, const char* name, const char* value, const char* format, const char* error,
                    bool isFlags);

    /// The text of "path", "name", "value", "IsFlags" ("1" for a list value), "format" or
    /// "error" (names compared ignoring case); null when absent or for any other name.
    const char* GetParameter(const char* name) const;

    /// The full path as it was given; null when none was.
    const char* Path() const { return _hasPath ? _path.c_str() : nullptr; }
    /// The parameter or attribute name; empty when the path names a whole object.
    const std::string& Name() const { return _name; }
    /// Null when no value travels.
    const char* Value() const { return _hasValue ? _value.c_str() : nullptr; }
    /// Null when none was given.
    const char* Format() const { return _format.empty() ? nullptr : _format.c_str(); }
    /// Null when none was given.
    const char* Error() const { return _error.empty() ? nullptr : _error.c_str(); }
    /// The value is a comma-separated list that travels as a JSON array.
    bool IsFlags() const { return _isFlags; }
    /// The entry was read from an object member (an error object, or anything else that is
    /// no value), so a set must not write it.
    bool HoldsObject() const { return _holdsObject; }
    void SetHoldsObject() { _holdsObject = true; }

private:
    std::string _path;
    std::string _name;
    std::string _value;
    std::string _format;
    std::string _error;
    bool _hasPath;
    bool _hasValue;
    bool _isFlags;
    bool _holdsObject = false;
};

}  // namespace Tarvinox
