#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "RawText": a text handed over whole in "Value".
class RawText : public FixedOrderMessage {
public:
    static const char* const parameterNames[];

    RawText();

    const char* CommandName() const override { return "RawText"; }
    Message* NewInstance() const override { return new RawText(); }
};

}  // namespace Tarvinox

/// A new RawText, for the command-word map.
Tarvinox::Message* CreateRawText();
