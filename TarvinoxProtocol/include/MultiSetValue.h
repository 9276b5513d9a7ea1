#pragma once

#include "MultiSetGetWorker.h"

namespace Tarvinox {

/// "set": writes any number of parameter values; the command carries the values, and so
/// does the reply.
class MultiSetValue : public MultiSetGetWorker {
public:
    /// `decimate`: a queued "set" of the same structure may be replaced by this one.
    explicit MultiSetValue(bool decimate);

    const char* CommandName() const override { return "set"; }
    MultiSetGetWorker* Factory() const override;
};

}  // namespace Tarvinox
