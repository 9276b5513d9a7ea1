#pragma once

#include <string>

#include "FixedOrderMessage.h"
#include "ParameterContainer.h"

namespace Tarvinox {

/// The JSON form shared by the discovery request messages (hello, probe, locate, identify,
/// getconfig, setconfig, senddisco). Each direction carries its own subset of the class's
/// parameters; a parameter that still holds its own name as value is unset and not
/// written: probe {"service":"all"}, @probe {"proxy":"true"}, hello {}.
///
/// `Base` is FixedOrderMessage or ParameterContainer; the container's argument lists are
/// not used.
template <class Base>
class DiscoveryMessage : public Base {
public:
    /// "@" for a reply, the word, a blank and a compact object of the set parameters the
    /// direction carries, members in byte order of their names; "{}" when none is set.
    std::string ToNetworkFormat(bool isCommand) const override;
    /// Takes each member the direction carries whose name matches exactly and whose value
    /// is a non-empty string; everything else is ignored. False, with nothing set, for
    /// text that is not JSON or a root that is not an object (the old text form is then
    /// tried).
    bool FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) override;

protected:
    /// `parameterNames`: the class's table; `requestNames` and `replyNames`: the names
    /// each direction carries, null-terminated lists of table names.
    DiscoveryMessage(const char* const* parameterNames, const char* const* requestNames,
                     const char* const* replyNames);

private:
    /// The names a request (`isCommand`) or a reply carries.
    const char* const* Carried(bool isCommand) const { return isCommand ? _requestNames : _replyNames; }

    const char* const* _requestNames;
    const char* const* _replyNames;
};

extern template class DiscoveryMessage<FixedOrderMessage>;
extern template class DiscoveryMessage<ParameterContainer>;

}  // namespace Tarvinox
