#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "Batch": a group of embedded lines with its id and marker. The dispatcher raises it on
/// its BatchSignal; the embedded lines are not dispatched and the command is not answered.
class Batch : public FixedOrderMessage {
public:
    Batch();

    const char* CommandName() const override { return "Batch"; }
    Message* NewInstance() const override { return new Batch(); }
};

}  // namespace Tarvinox

/// A new Batch, for the command-word map.
Tarvinox::Message* CreateBatch();
