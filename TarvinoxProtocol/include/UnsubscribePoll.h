#pragma once

#include "SubscribePollWorker.h"

namespace Tarvinox {

/// "unsubscribepoll": ends the named polled subscription, or without a name all of the
/// sender's: `unsubscribepoll {"name":..}`, or the prefix alone ("unsubscribepoll ").
/// Carries the one parameter "name".
class UnsubscribePoll : public SubscribePollWorker {
public:
    UnsubscribePoll();

    const char* CommandName() const override { return "unsubscribepoll"; }
    Message* NewInstance() const override { return new UnsubscribePoll(); }

protected:
    bool NameRequired(bool) const override { return false; }
};

}  // namespace Tarvinox

/// A new UnsubscribePoll, for the command-word map.
Tarvinox::Message* CreateUnsubscribePoll();
