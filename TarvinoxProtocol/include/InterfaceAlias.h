#pragma once

#include <string>

namespace Tarvinox {

class ICommandInterface;

/// One alias of a connection.
struct InterfaceAlias {
    std::string Alias;                       ///< the name as the peer last wrote it
    std::string DefaultArgs;                 ///< "" when none came
    ICommandInterface* Interface = nullptr;  ///< not owned; null in the empty value of a failed lookup
};

}  // namespace Tarvinox
