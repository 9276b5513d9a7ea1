#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "list" with command "interfaces": one interface of a listing.
class ListInterfaces : public FixedOrderMessage {
public:
    static const char* const kCommand;           ///< "command"
    static const char* const kInterfaceName;     ///< "InterfaceName"
    static const char* const kInterfaceVersion;  ///< "InterfaceVersion"

    /// Every parameter holds its placeholder (not given).
    ListInterfaces();

    const char* CommandName() const override { return "list"; }
    Message* NewInstance() const override { return new ListInterfaces(); }
};

}  // namespace Tarvinox

/// A new ListInterfaces, for the command-word map.
Tarvinox::Message* CreateListInterfaces();
