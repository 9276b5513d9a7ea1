#pragma once

#include <map>
#include <string>
#include <vector>

#include "FormatValuePair.h"

namespace Tarvinox {

/// The named parameters (or attributes) asked for or written under one object path: each
/// name with its format/value pairs, in the order added.
class ContainerFormatValue {
public:
    /// Appends a pair without value under `name`; a null `format` is "default"; `flags`
    /// not zero marks a list value. The pair, as it is kept.
    FormatValuePair& AddContainer(const std::string& name, const char* format, unsigned int flags);
    /// Appends a pair with `value` under `name`; a null `format` is "default". The pair,
    /// as it is kept.
    FormatValuePair& AddContainer(const std::string& name, const std::string& value, const char* format,
                                  bool isFlags);
    /// The pairs of `name`, changeable in place, or null when the name is absent.
    std::vector<FormatValuePair>* GetContainer(const std::string& name);
    /// All names, in byte-wise order.
    std::vector<std::string> GetContainerNames() const;
    /// Every name with its pairs, in byte-wise order of the names; the pairs are
    /// changeable in place.
    std::map<std::string, std::vector<FormatValuePair>>& GetAllContainers() { return _values; }
    const std::map<std::string, std::vector<FormatValuePair>>& GetAllContainers() const { return _values; }
    /// Drops `name` with its pairs; an absent name changes nothing.
    void RemoveContainer(const std::string& name);
    /// One line per name: a tab, "Container Path: ", the name, " Values: [", each pair's
    /// text followed by a blank, "]".
    std::string ToString() const;

private:
    std::map<std::string, std::vector<FormatValuePair>> _values;  ///< pairs by name
};

}  // namespace Tarvinox
