#pragma once

#include "DiscoveryMessage.h"
#include "ParameterContainer.h"

namespace Tarvinox {

/// "setconfig": a request carries the common configuration values to write (the eleven
/// of getconfig); the reply carries "errno": "0" when every value was stored, "-1" when
/// one was refused.
class Setconfig : public DiscoveryMessage<ParameterContainer> {
public:
    static const char* const parameterNames[];

    Setconfig();

    const char* CommandName() const override { return "setconfig"; }
    Message* NewInstance() const override { return new Setconfig(); }
};

}  // namespace Tarvinox

/// A new Setconfig with every parameter unset, for the command-word map.
Tarvinox::Message* CreateSetconfig();
