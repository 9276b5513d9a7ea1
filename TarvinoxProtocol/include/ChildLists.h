#pragma once

#include <string>
#include <vector>

namespace Tarvinox {

/// The members of a model node sorted by kind (JsonModel::getChildren). Entries are bare
/// member names, in the node's member order.
struct ChildLists {
    std::vector<std::string> attributes;  ///< string members
    std::vector<std::string> parameters;  ///< parameter descriptors (".type" "param")
    std::vector<std::string> objects;     ///< object descriptors (".type" "obj")
};

}  // namespace Tarvinox
