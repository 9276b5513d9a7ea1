/*
 * Holds a value with its format and a flags mark; ToString gives "format: value", showing an empty
 * value as two quotation marks.
 */
#include "FormatValuePair.h"

#include <sstream>

namespace Tarvinox {

FormatValuePair::FormatValuePair(const std::string& format, const std::string& value, bool isFlags)
    : format(format), value(value), isFlags(isFlags) {}

std::string FormatValuePair::ToString() const {
    std::ostringstream text;
    text << format << ": ";
    if (value.empty()) {
        text << "\"\"";
    } else {
        text << value;
    }
    return text.str();
}

}  // namespace Tarvinox
