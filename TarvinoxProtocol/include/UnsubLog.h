#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "unsublog": ends the sender's log subscription. Has no parameters: `unsublog {}`.
class UnsubLog : public FixedOrderMessage {
public:
    UnsubLog();

    const char* CommandName() const override { return "unsublog"; }
    Message* NewInstance() const override { return new UnsubLog(); }
};

}  // namespace Tarvinox

/// A new UnsubLog, for the command-word map.
Tarvinox::Message* CreateUnsubLog();
