#pragma once

#include <string>

namespace Tarvinox {

/// One value of one parameter in one format, on its way between the parameter messages
/// and the storage.
class FormatValuePair {
public:
    /// The error starts empty; the storage fills it.
    FormatValuePair(const std::string& format, const std::string& value, bool isFlags);

    /// "format: value", or "format: \"\"" for an empty value.
    std::string ToString() const;

    std::string format;  ///< the format the value is expressed in; "default" when none was given
    std::string value;   ///< the value, empty when none
    bool isFlags;        ///< the value is a comma-separated list that travels as a JSON array
    std::string error;   ///< why the value could not be read or written; empty when it could
};

}  // namespace Tarvinox
