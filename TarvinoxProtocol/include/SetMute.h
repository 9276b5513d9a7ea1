#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "mute": "muteparam" is "On" or "Off".
class SetMute : public FixedOrderMessage {
public:
    static const char* const parameterNames[];

    SetMute();

    const char* CommandName() const override { return "mute"; }
    Message* NewInstance() const override { return new SetMute(); }
};

}  // namespace Tarvinox

/// A new SetMute, for the command-word map.
Tarvinox::Message* CreateSetMute();
