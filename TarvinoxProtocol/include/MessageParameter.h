#pragma once

#include <string>
#include <vector>

namespace Tarvinox {

/// One parameter of a message as its listings give it: a name and its values.
class MessageParameter {
public:
    MessageParameter() = default;
    MessageParameter(const std::string& name, const std::vector<std::string>& values);
    /// `parameterValue` must not be null.
    MessageParameter(const char* parameterName, const char* parameterValue);
    MessageParameter(const std::string& name, const std::string& value);

    const std::string& ParameterName() const { return _name; }
    /// The index-th value; null past the end.
    const char* ParameterValue(unsigned int index) const;

private:
    std::string _name;
    std::vector<std::string> _values;
};

}  // namespace Tarvinox
