#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "setlocate": "locatestate" is "600000" to start locating and "0" to stop.
class SetLocate : public FixedOrderMessage {
public:
    static const char* const parameterNames[];

    SetLocate();

    const char* CommandName() const override { return "setlocate"; }
    Message* NewInstance() const override { return new SetLocate(); }
};

}  // namespace Tarvinox

/// A new SetLocate, for the command-word map.
Tarvinox::Message* CreateSetLocate();
