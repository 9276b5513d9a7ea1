#pragma once

#include <string>

namespace Tarvinox {

/// One line of an alias listing.
struct BatchListAliasItem {
    std::string Alias;
    std::string DefaultArgs;
    std::string InterfaceName;
    std::string InterfaceVersion;
};

/// True when a's alias name sorts before b's, case ignored.
bool IsAliasFirst(const BatchListAliasItem& a, const BatchListAliasItem& b);

}  // namespace Tarvinox
