#pragma once

#include "DiscoveryMessage.h"
#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "locate": a controller addresses one device by its GUID, MAC address and name; the
/// reply repeats the three values.
class Locate : public DiscoveryMessage<FixedOrderMessage> {
public:
    static const char* const parameterNames[];

    Locate();

    const char* CommandName() const override { return "locate"; }
    Message* NewInstance() const override { return new Locate(); }
};

}  // namespace Tarvinox

/// A new Locate with every parameter unset, for the command-word map.
Tarvinox::Message* CreateLocate();
