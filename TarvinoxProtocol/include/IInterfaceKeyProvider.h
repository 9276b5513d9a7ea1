#pragma once

#include <string>

namespace Tarvinox {

/// The program's rule for which names and versions address the same command interface.
class IInterfaceKeyProvider {
public:
    /// The identity of the interface `interfaceName` in `interfaceVersion`, compared byte
    /// for byte. Must give the same key for the same pair every time, and different keys
    /// to interfaces of different names.
    virtual std::string Key(const char* interfaceName, const char* interfaceVersion) const = 0;

protected:
    ~IInterfaceKeyProvider() = default;
};

}  // namespace Tarvinox
