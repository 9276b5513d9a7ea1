#pragma once

#include <memory>

#include "DeviceBudget.h"
#include "JsonParam.h"

namespace Tarvinox {

/// Keeps the line parse state of each connection for the framing.
class IConnectionContextOwner {
public:
    /// One connection's record.
    struct Context {
        std::unique_ptr<JsonParam::Context> lineState;  ///< the line being received; null between lines
        /// The device's budget for the unfinished line: released with the record, or once
        /// the line is complete.
        DeviceBudget::Charge lineCharge = DeviceBudget::Charge::Passing();
    };

    /// The handle's record, created empty when the handle has none. A holder keeps it alive.
    virtual std::shared_ptr<Context> getContext(void* connection) = 0;
    /// Forgets the handle's record; an unknown handle is ignored.
    virtual void clearContext(void* connection) = 0;

protected:
    ~IConnectionContextOwner() = default;
};

}  // namespace Tarvinox
