#pragma once

#include <string>
#include <vector>

#include "FixedOrderMessage.h"
#include "MessageParameter.h"

namespace Tarvinox {

/// "list" with "command" "discovered": a request asks a device for the devices it has
/// discovered; the reply carries one endpoint record per device:
///   @list {"command":"discovered","endpoints":[{"dhcp":"static","guid":"..","ip":".."}]}
/// Each record's parameters are members holding their first value as a string, or null
/// without one. The message's own parameters are not written.
class ListCommandDiscovered : public FixedOrderMessage {
public:
    static const char* const parameterNames[];
    ListCommandDiscovered();
    const char* CommandName() const override { return "discovered"; }
    std::string ToNetworkFormat(bool isCommand) const override;
    /// Takes "command", which must be a non-empty string ("Missing list command name."
    /// otherwise); "endpoints" is not read.
    bool FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) override;
    Message* NewInstance() const override { return new ListCommandDiscovered(); }

    /// The endpoint records, in reply order.
    std::vector<std::vector<MessageParameter>> _endpoints;
};

}  // namespace Tarvinox
