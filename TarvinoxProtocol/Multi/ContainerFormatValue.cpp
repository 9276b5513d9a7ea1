/*
 * Keeps a list of format and value pairs under each container name. AddContainer appends, so calls
 * with the same name gather several pairs, and ToString writes one line per container.
 */
#include "ContainerFormatValue.h"

#include <sstream>

namespace Tarvinox {

namespace {

const char* const kDefaultFormat = "default";

}  // namespace

FormatValuePair& ContainerFormatValue::AddContainer(const std::string& name, const char* format, unsigned int flags) {
    return AddContainer(name, std::string(), format, flags != 0);
}

FormatValuePair& ContainerFormatValue::AddContainer(const std::string& name, const std::string& value,
                                                    const char* format, bool isFlags) {
    // A new name gets its list here. The returned reference is good only until another pair is
    // added under the same name, as the vector may then move its elements.
    return _values[name].emplace_back(format != nullptr ? format : kDefaultFormat, value, isFlags);
}

// Null for an unknown name, which is not added. The pointer leads into _values and ends with
// RemoveContainer for that name.
std::vector<FormatValuePair>* ContainerFormatValue::GetContainer(const std::string& name) {
    const auto it = _values.find(name);
    return it == _values.end() ? nullptr : &it->second;
}

std::vector<std::string> ContainerFormatValue::GetContainerNames() const {
    std::vector<std::string> names;
    for (const auto& entry : _values) names.push_back(entry.first);
    return names;
}

void ContainerFormatValue::RemoveContainer(const std::string& name) {
    _values.erase(name);
}

std::string ContainerFormatValue::ToString() const {
    std::ostringstream text;
    for (const auto& entry : _values) {
        text << "\tContainer Path: " << entry.first << " Values: [";
        for (const FormatValuePair& pair : entry.second) text << pair.ToString() << ' ';
        text << "]\n";
    }
    return text.str();
}

}  // namespace Tarvinox
