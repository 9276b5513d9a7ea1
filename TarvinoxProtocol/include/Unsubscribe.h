#pragma once

#include "MultiSetGetWorker.h"

namespace Tarvinox {

/// "unsubscribe": ends subscriptions to parameter paths (a path with a format ends only
/// that format); without entries, everything the sender subscribed to. Command and reply
/// carry names only; the command's values are not read. Never replaces a queued command.
class Unsubscribe : public MultiSetGetWorker {
public:
    Unsubscribe();

    const char* CommandName() const override { return "unsubscribe"; }
    MultiSetGetWorker* Factory() const override;
};

}  // namespace Tarvinox

/// A new Unsubscribe, for the command-word map.
Tarvinox::Message* CreateUnsubscribe();
