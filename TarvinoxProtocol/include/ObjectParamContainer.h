#pragma once

#include <map>
#include <string>
#include <vector>

#include "ContainerFormatValue.h"

namespace Tarvinox {

/// Parameter values by object path, passed between the parameter messages and the
/// storage: the storage reads or writes every pair and fills in its value or error.
class ObjectParamContainer {
public:
    /// Appends a copy of `set` under `path`.
    void AddContainers(const std::string& path, const ContainerFormatValue& set);
    /// The sets of `path`, changeable in place, or null when the path is absent.
    std::vector<ContainerFormatValue>* GetContainers(const std::string& path);
    /// All object paths, in byte-wise order.
    std::vector<std::string> GetContainerNames() const;
    /// Every object path with its sets, in byte-wise order of the paths; the sets are
    /// changeable in place.
    std::map<std::string, std::vector<ContainerFormatValue>>& GetAllContainers() { return _containers; }
    const std::map<std::string, std::vector<ContainerFormatValue>>& GetAllContainers() const { return _containers; }
    /// Per path "Obj/Param Path: " and the path on a line, then the text of each of its
    /// sets; one more line feed at the end.
    std::string ToString() const;

private:
    std::map<std::string, std::vector<ContainerFormatValue>> _containers;  ///< sets by object path
};

}  // namespace Tarvinox
