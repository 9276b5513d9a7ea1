#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "remove": asks for the value at "path" to go.
class RemoveAttribute : public FixedOrderMessage {
public:
    static const char* const parameterNames[];

    RemoveAttribute();

    const char* CommandName() const override { return "remove"; }
    Message* NewInstance() const override { return new RemoveAttribute(); }
};

}  // namespace Tarvinox

/// A new RemoveAttribute, for the command-word map.
Tarvinox::Message* CreateRemoveAttribute();
