#pragma once

#include <string>

#include "VarArgsMessage.h"

namespace Tarvinox {

/// An alias call: travels under the alias name as its command word ("Call" while it has
/// none), with its values "p0", "p1", ... in order. The reply carries the alias's
/// default arguments as "p0", then the call's values.
class ExecuteAlias : public VarArgsMessage {
public:
    ExecuteAlias();

    /// The command word from now on; must not be null.
    void SetCommandName(const char* alias);
    /// The alias name when set, else "Call".
    const char* CommandName() const override;
    /// A new call without values, under the same command word.
    Message* NewInstance() const override;

private:
    std::string _commandName;
};

}  // namespace Tarvinox

/// A new ExecuteAlias, for the command-word map.
Tarvinox::Message* CreateExecuteAlias();
