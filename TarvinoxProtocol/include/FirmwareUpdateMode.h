#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "fwupdate": hands the text "arguments" unchanged to the device state; the reply carries
/// nothing, or "error".
/// Parameters start absent; written as a JSON object of the parameters given.
class FirmwareUpdateMode : public FixedOrderMessage {
public:
    FirmwareUpdateMode();

    const char* CommandName() const override { return "fwupdate"; }
    Message* NewInstance() const override { return new FirmwareUpdateMode(); }
};

}  // namespace Tarvinox

/// A new FirmwareUpdateMode, for the command-word map.
Tarvinox::Message* CreateFirmwareUpdateMode();
