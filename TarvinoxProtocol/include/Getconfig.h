#pragma once

#include "DiscoveryMessage.h"
#include "ParameterContainer.h"

namespace Tarvinox {

/// "getconfig": a request (which carries nothing) asks for the device's common
/// configuration values; the reply carries the eleven of the table.
class Getconfig : public DiscoveryMessage<ParameterContainer> {
public:
    static const char* const parameterNames[];

    Getconfig();

    const char* CommandName() const override { return "getconfig"; }
    Message* NewInstance() const override { return new Getconfig(); }
};

}  // namespace Tarvinox

/// A new Getconfig with every parameter unset, for the command-word map.
Tarvinox::Message* CreateGetconfig();
