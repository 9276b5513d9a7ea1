#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "getpresetinfo": asks for the current preset; the reply carries its "path" and whether
/// it changed since it was stored ("isdirty", "True" or "False").
class GetPreset : public FixedOrderMessage {
public:
    static const char* const parameterNames[];

    GetPreset();

    const char* CommandName() const override { return "getpresetinfo"; }
    Message* NewInstance() const override { return new GetPreset(); }
};

}  // namespace Tarvinox

/// A new GetPreset, for the command-word map.
Tarvinox::Message* CreateGetPreset();
