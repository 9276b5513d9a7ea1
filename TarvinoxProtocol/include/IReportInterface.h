#pragma once

namespace Tarvinox {

/// The object a received message names as its sender; it can be asked by name for the
/// interfaces it offers.
class IReportInterface {
public:
    /// The implementer's interface called `name` (exact case), or null.
    virtual void* Implements(const char* name) const = 0;

protected:
    ~IReportInterface() = default;
};

}  // namespace Tarvinox
