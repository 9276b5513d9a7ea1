#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "add": asks for a new value of a "type" (attribute, parameter, sensor or object) at "path".
class AddAttribute : public FixedOrderMessage {
public:
    static const char* const parameterNames[];

    AddAttribute();

    const char* CommandName() const override { return "add"; }
    Message* NewInstance() const override { return new AddAttribute(); }
};

}  // namespace Tarvinox

/// A new AddAttribute, for the command-word map.
Tarvinox::Message* CreateAddAttribute();
