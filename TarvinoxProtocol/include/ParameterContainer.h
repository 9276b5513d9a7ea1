#pragma once

#include <json/value.h>

#include <map>
#include <string>
#include <vector>

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// A fixed-order message that also carries a free list of arguments, either all named or
/// all positional, written as its member "arguments".
class ParameterContainer : public FixedOrderMessage {
public:
    /// Appends a positional argument. Not allowed once named arguments exist.
    void AddParameter(const char* value);
    /// Sets a named argument (exact-case name). Not allowed once positional ones exist.
    void AddParameter(const char* name, const char* value);
    void SetParms(const std::vector<std::string>& ordered) { _orderedParms = ordered; }
    void SetParms(const std::map<std::string, std::string>& named) { _namedParms = named; }
    const std::map<std::string, std::string>& GetNamedParms() const { return _namedParms; }
    const std::vector<std::string>& GetOrderedParms() const { return _orderedParms; }

    /// Writes "arguments" into `root`: an object for named arguments, a string for one
    /// positional argument, an array of strings for several, nothing for none.
    void ToNetworkParms(Json::Value& root) const;
    /// Reads an "arguments" value: null adds nothing, an array adds its scalar elements,
    /// an object its non-null scalar members, another scalar one positional argument.
    /// Arrays and objects inside are skipped.
    void FromNetworkParms(const Json::Value& value);

protected:
    explicit ParameterContainer(const char* const* parameterNames);

private:
    std::map<std::string, std::string> _namedParms;
    std::vector<std::string> _orderedParms;
};

}  // namespace Tarvinox
