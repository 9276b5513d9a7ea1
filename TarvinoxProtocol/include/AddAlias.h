#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "AddAlias": defines an alias on the sending connection, a word of its own that calls an interface of the program
/// (named with its version) with default arguments. The reply echoes the names.
class AddAlias : public FixedOrderMessage {
public:
    static const char* const kInterfaceName;     ///< "InterfaceName"
    static const char* const kInterfaceVersion;  ///< "InterfaceVersion"
    static const char* const kAliasName;         ///< "AliasName"
    static const char* const kDefaultArgs;       ///< "DefaultArgs"

    /// Every parameter holds its placeholder (not given).
    AddAlias();

    const char* CommandName() const override { return "AddAlias"; }
    Message* NewInstance() const override { return new AddAlias(); }
};

}  // namespace Tarvinox

/// A new AddAlias, for the command-word map.
Tarvinox::Message* CreateAddAlias();
