#pragma once

#include "MessageSignalData.h"

namespace Tarvinox {

/// The parameter access service's handlers of the requests that reach the storage.
class IModifyStorage {
public:
    virtual void ProcessGetSetValue(MessageSignalData& data) = 0;
    virtual void ProcessAddAttribute(MessageSignalData& data) = 0;
    virtual void ProcessRemoveAttribute(MessageSignalData& data) = 0;

protected:
    ~IModifyStorage() = default;
};

}  // namespace Tarvinox
