#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "reboot": asks the device named by its "mac" parameter to restart. The dispatcher only
/// raises it on its RebootSignal.
class Reboot : public FixedOrderMessage {
public:
    Reboot();

    const char* CommandName() const override { return "reboot"; }
    Message* NewInstance() const override { return new Reboot(); }
};

}  // namespace Tarvinox

/// A new Reboot, for the command-word map.
Tarvinox::Message* CreateReboot();
