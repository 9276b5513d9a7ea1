#pragma once

#include <map>
#include <string>

#include "ConnectionHandle.h"
#include "InterfaceAlias.h"

namespace Tarvinox {

/// The aliases of one connection.
struct AliasContainer {
    ConnectionHandle Source = nullptr;              ///< the connection they belong to
    std::map<std::string, InterfaceAlias> Aliases;  ///< by lower-cased name
};

}  // namespace Tarvinox
