#pragma once

#include "DiscoveryMessage.h"
#include "ParameterContainer.h"

namespace Tarvinox {

/// "hello": a device announces itself and whether it acts as a discovery proxy ("proxy"
/// "true"); "metric" is a free text carried for applications. Both directions carry both.
class Hello : public DiscoveryMessage<ParameterContainer> {
public:
    static const char* const parameterNames[];

    Hello();

    const char* CommandName() const override { return "hello"; }
    Message* NewInstance() const override { return new Hello(); }
};

}  // namespace Tarvinox

/// A new Hello with every parameter unset, for the command-word map.
Tarvinox::Message* CreateHello();
