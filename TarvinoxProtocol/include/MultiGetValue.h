#pragma once

#include "MultiSetGetWorker.h"

namespace Tarvinox {

/// "get": reads any number of parameter values; the command carries names only, the
/// reply the values.
class MultiGetValue : public MultiSetGetWorker {
public:
    /// `decimate`: a queued "get" of the same structure may be replaced by this one.
    explicit MultiGetValue(bool decimate);

    const char* CommandName() const override { return "get"; }
    MultiSetGetWorker* Factory() const override;
};

}  // namespace Tarvinox
