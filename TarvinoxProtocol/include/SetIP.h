#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "setip": asks the device to take new network settings. "mac" is written
/// {00-1a-2b-3c-4d-5e}, "dhcp" "true" or "false"; a reply carries the MAC only.
class SetIP : public FixedOrderMessage {
public:
    static const char* const parameterNames[];

    SetIP();

    const char* CommandName() const override { return "setip"; }
    Message* NewInstance() const override { return new SetIP(); }
};

}  // namespace Tarvinox

/// A new SetIP, for the command-word map.
Tarvinox::Message* CreateSetIP();
