#pragma once

#include <string>
#include <vector>

#include "MessageParameter.h"

namespace Tarvinox {

/// A named, versioned command interface of the program, which peers call through their
/// aliases. The library keeps plain pointers and never deletes one.
class ICommandInterface {
public:
    virtual std::string Name() = 0;
    virtual std::string Version() = 0;
    /// Runs one alias call. The parameters are named "p0", "p1", ... in order: first the
    /// alias's default arguments (possibly empty), then the values of the call. The
    /// result is not used; an exception becomes an error reply to the caller.
    virtual bool ExecuteCommand(const std::vector<MessageParameter>& parameters) = 0;

protected:
    ~ICommandInterface() = default;
};

}  // namespace Tarvinox
