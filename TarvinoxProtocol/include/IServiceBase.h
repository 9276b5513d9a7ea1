#pragma once

#include <functional>
#include <string>

#include "MessageSignalData.h"

namespace Tarvinox {

/// The first operation of every service interface: let the program observe a command word
/// the service serves.
class IServiceBase {
public:
    /// Connects `handler` to the signal of `command` (case ignored, "@" skipped) behind the
    /// observers already there; a word the service does not serve is ignored.
    virtual void AddMessageHandler(const std::string& command, std::function<void(MessageSignalData&)> handler) = 0;

protected:
    ~IServiceBase() = default;
};

}  // namespace Tarvinox
