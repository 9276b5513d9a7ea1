#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "getdevicestate": asks for the device's state; the reply carries it as "devicestate".
class GetDeviceState : public FixedOrderMessage {
public:
    static const char* const parameterNames[];

    GetDeviceState();

    const char* CommandName() const override { return "getdevicestate"; }
    Message* NewInstance() const override { return new GetDeviceState(); }
};

}  // namespace Tarvinox

/// A new GetDeviceState, for the command-word map.
Tarvinox::Message* CreateGetDeviceState();
