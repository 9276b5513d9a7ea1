#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "DescriptorJsonException.h"

namespace Tarvinox {
namespace Descriptor {

/// Two-way table between the names of a descriptor document and their numbers. Names
/// match whatever their letter case (documents kept in a lower-cased model must still
/// read); the names written are the table's own, in upper case.
template <typename Number>
class JsonNameTable {
public:
    /// The number of `name`; throws JsonException(prefix + name) for an unknown name.
    Number fromString(const std::string& name) const {
        const auto found = _numbers.find(UpperCase(name));
        if (found == _numbers.end()) throw JsonException(_errorPrefix + name);
        return found->second;
    }

    /// The name of `number`; throws JsonException(prefix + decimal number) when it has none.
    std::string toString(Number number) const {
        const auto found = _names.find(number);
        if (found == _names.end()) throw JsonException(_errorPrefix + std::to_string(number));
        return found->second;
    }

protected:
    /// `errorPrefix` opens the text of every JsonException the table raises.
    JsonNameTable(const char* errorPrefix,
                  std::initializer_list<std::pair<const char*, Number>> pairs)
        : _errorPrefix(errorPrefix) {
        for (const auto& pair : pairs) {
            _numbers.emplace(pair.first, pair.second);
            _names.emplace(pair.second, pair.first);
        }
    }

private:
    static std::string UpperCase(std::string text) {
        for (char& c : text)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return text;
    }

    std::string _errorPrefix;
    std::map<std::string, Number> _numbers;  ///< upper-case name to number
    std::map<Number, std::string> _names;    ///< number to name
};

}  // namespace Descriptor
}  // namespace Tarvinox
