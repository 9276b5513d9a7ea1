#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "MGet": the older request for the values under "path"; no storage operation serves it.
class OldMultiGetValue : public FixedOrderMessage {
public:
    static const char* const parameterNames[];

    OldMultiGetValue();

    const char* CommandName() const override { return "MGet"; }
    Message* NewInstance() const override { return new OldMultiGetValue(); }
};

}  // namespace Tarvinox

/// A new OldMultiGetValue, for the command-word map.
Tarvinox::Message* CreateMultiGetValue();
