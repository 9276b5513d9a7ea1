#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "list" with command "aliases": one alias of a listing, with its interface.
class ListAliases : public FixedOrderMessage {
public:
    static const char* const kCommand;           ///< "command"
    static const char* const kName;              ///< "name"
    static const char* const kInterfaceName;     ///< "InterfaceName"
    static const char* const kInterfaceVersion;  ///< "InterfaceVersion"
    static const char* const kDefaultArgs;       ///< "DefaultArgs"

    /// Every parameter holds its placeholder (not given).
    ListAliases();

    const char* CommandName() const override { return "list"; }
    Message* NewInstance() const override { return new ListAliases(); }
};

}  // namespace Tarvinox

/// A new ListAliases, for the command-word map.
Tarvinox::Message* CreateListAliases();
