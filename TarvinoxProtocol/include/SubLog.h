#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "sublog": subscribes the sender to log rows: "mark" (signed decimal; 0 asks for no
/// history, another value for the rows the storage replays for it) and "priority" (the
/// lowest row priority taken). Written as a JSON object of the parameters given; the old
/// form fills them in that order.
class SubLog : public FixedOrderMessage {
public:
    SubLog();

    const char* CommandName() const override { return "sublog"; }
    Message* NewInstance() const override { return new SubLog(); }
};

}  // namespace Tarvinox

/// A new SubLog, for the command-word map.
Tarvinox::Message* CreateSubLog();
