/*
 * Holds one entry's texts and looks them up by parameter name, ignoring case. Null texts are
 * stored as empty, with separate flags recording whether a path and a value were given.
 */
#include "MultiValueEntry.h"

#include <strings.h>

namespace Tarvinox {

namespace {

const char* TextOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

}  // namespace

// The name skips TextOrEmpty, so it must not be null.
MultiValueEntry::MultiValueEntry(const char* path, const char* name, const char* value, const char* format,
                                 const char* error, bool isFlags)
    : _path(TextOrEmpty(path)),
      _name(name),
      _value(TextOrEmpty(value)),
      _format(TextOrEmpty(format)),
      _error(TextOrEmpty(error)),
      _hasPath(path != nullptr),
      _hasValue(value != nullptr),
      _isFlags(isFlags) {}

const char* MultiValueEntry::GetParameter(const char* name) const {
    if (name == nullptr) return nullptr;
    if (strcasecmp(name, "path") == 0) return Path();
    if (strcasecmp(name, "name") == 0) return _name.c_str();
    if (strcasecmp(name, "value") == 0) return Value();
    // An unset flag reads as null, like an unknown name, not as "0".
    if (strcasecmp(name, "IsFlags") == 0) return _isFlags ? "1" : nullptr;
    if (strcasecmp(name, "format") == 0) return Format();
    if (strcasecmp(name, "error") == 0) return Error();
    return nullptr;
}

}  // namespace Tarvinox
