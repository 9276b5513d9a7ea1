#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "list" with "command" "presets": asks for the list of presets. Sent only; the list
/// router hands a received one to the device state service.
class ListPresets : public FixedOrderMessage {
public:
    static const char* const parameterNames[];

    ListPresets();

    const char* CommandName() const override { return "list"; }
    Message* NewInstance() const override { return new ListPresets(); }
};

}  // namespace Tarvinox
