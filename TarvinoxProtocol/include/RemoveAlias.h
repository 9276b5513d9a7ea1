#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "RemoveAlias": removes an alias of the sending connection. The reply echoes the names.
class RemoveAlias : public FixedOrderMessage {
public:
    static const char* const kAliasName;    ///< "AliasName"
    static const char* const kDefaultArgs;  ///< "DefaultArgs"

    /// Every parameter holds its placeholder (not given).
    RemoveAlias();

    const char* CommandName() const override { return "RemoveAlias"; }
    Message* NewInstance() const override { return new RemoveAlias(); }
};

}  // namespace Tarvinox

/// A new RemoveAlias, for the command-word map.
Tarvinox::Message* CreateRemoveAlias();
