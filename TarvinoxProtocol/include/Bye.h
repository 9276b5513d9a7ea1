#pragma once

#include <string>

#include "ParameterContainer.h"

namespace Tarvinox {

/// "bye": a node, or one of its services, leaves. Carries the one parameter "service",
/// written only when given: `bye {}`, `bye {"service":"x"}`.
class Bye : public ParameterContainer {
public:
    Bye();

    const char* CommandName() const override { return "bye"; }
    /// "@" for a reply, "bye", a blank and {"service":..} or {}.
    std::string ToNetworkFormat(bool isCommand) const override;
    /// Takes "service" when it is a non-empty string; other members are ignored. False
    /// when the text holds no JSON or its root is not an object.
    bool FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) override;
    Message* NewInstance() const override { return new Bye(); }
};

}  // namespace Tarvinox

/// A new Bye, for the command-word map.
Tarvinox::Message* CreateBye();
