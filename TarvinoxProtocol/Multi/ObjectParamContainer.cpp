/*
 * Groups value sets by path, keeping sets added under one path in order, and keeps a byte budget
 * for values that callers draw on through TakeValueBytes.
 */
#include "ObjectParamContainer.h"

#include <sstream>

namespace Tarvinox {

void ObjectParamContainer::AddContainers(const std::string& path, const ContainerFormatValue& set) {
    _containers[path].push_back(set);
}

// Points at the stored list itself, so changes through it stay; null for an unknown path.
std::vector<ContainerFormatValue>* ObjectParamContainer::GetContainers(const std::string& path) {
    const auto it = _containers.find(path);
    return it == _containers.end() ? nullptr : &it->second;
}

std::vector<std::string> ObjectParamContainer::GetContainerNames() const {
    std::vector<std::string> names;
    for (const auto& entry : _containers) names.push_back(entry.first);
    return names;
}

// A refusal is final: with 10 bytes left, asking for 12 fails, and so does asking for 3
// afterwards.
bool ObjectParamContainer::TakeValueBytes(std::size_t bytes) {
    if (_overflowed || bytes > _valueRoom) {
        _overflowed = true;
        return false;
    }
    _valueRoom -= bytes;
    return true;
}

std::string ObjectParamContainer::ToString() const {
    std::ostringstream text;
    for (const auto& entry : _containers) {
        text << "Obj/Param Path: " << entry.first << '\n';
        for (const ContainerFormatValue& set : entry.second) text << set.ToString();
    }
    text << '\n';
    return text.str();
}

}  // namespace Tarvinox
