#pragma once

#include "SubscribePollWorker.h"

namespace Tarvinox {

/// "subscribepoll": sets up a named polled subscription, its targets (paths) read in one
/// format: `subscribepoll {"format":..,"name":..,"targets":[..]}`. A command needs a name
/// and a "targets" array; the reply carries no name and is the prefix alone
/// ("@subscribepoll "), as is a nameless command passed on for a peer.
class SubscribePoll : public SubscribePollWorker {
public:
    SubscribePoll();

    const char* CommandName() const override { return "subscribepoll"; }
    Message* NewInstance() const override { return new SubscribePoll(); }

protected:
    bool NameRequired(bool isCommand) const override { return isCommand; }
    bool TargetsRequired(bool isCommand) const override { return isCommand; }
};

}  // namespace Tarvinox

/// A new SubscribePoll, for the command-word map.
Tarvinox::Message* CreateSubscribePoll();
