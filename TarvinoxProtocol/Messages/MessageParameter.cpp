/*
 * Pairs a parameter name with a list of values and gives them out as C text by index.
 */
#include "MessageParameter.h"

#include "ProtocolAssert.h"

namespace Tarvinox {

MessageParameter::MessageParameter(const std::string& name, const std::vector<std::string>& values)
    : _name(name), _values(values) {}

MessageParameter::MessageParameter(const char* parameterName, const char* parameterValue)
    : _name(parameterName ? parameterName : "") {
    PELSTROM_ASSERT(parameterValue != nullptr, "TarvinoxProtocol/Message", "parameterValue != NULL");
    _values.emplace_back(parameterValue);
}

MessageParameter::MessageParameter(const std::string& name, const std::string& value)
    : _name(name), _values(1, value) {}

// Past the last value the result is null, which differs from an empty value; otherwise the pointer
// is into the stored text.
const char* MessageParameter::ParameterValue(unsigned int index) const {
    return index < _values.size() ? _values[index].c_str() : nullptr;
}

}  // namespace Tarvinox
