#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "ContainerFormatValue.h"

namespace Tarvinox {

/// Parameter values by object path, passed between the parameter messages and the
/// storage: the storage reads or writes every pair and fills in its value or error. A
/// container may bound the values a read brings into it: a reader weighs them first and
/// reads none when they would pass the bound; the container is then Overflowed.
class ObjectParamContainer {
public:
    /// Bounds what a read may bring in to `bytes` of values; unbounded until set.
    void BoundValues(std::size_t bytes) { _valueRoom = bytes; }
    /// Counts `bytes` more of values to be read when they fit the bound; false, counting
    /// nothing and Overflowed from then on, when they do not.
    bool TakeValueBytes(std::size_t bytes);
    /// Whether a read was refused at the bound: the values are not there.
    bool Overflowed() const { return _overflowed; }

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
    std::size_t _valueRoom = std::string::npos;  ///< what the bound leaves for values still to be read
    bool _overflowed = false;
};

}  // namespace Tarvinox
