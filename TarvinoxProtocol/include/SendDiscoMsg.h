#pragma once

#include "DiscoveryMessage.h"
#include "ParameterContainer.h"

namespace Tarvinox {

/// "senddisco": a controller asks a device to send it a disco request. "service" is
/// carried in both directions but never filled by the library.
class SendDiscoMsg : public DiscoveryMessage<ParameterContainer> {
public:
    static const char* const parameterNames[];

    SendDiscoMsg();

    const char* CommandName() const override { return "senddisco"; }
    Message* NewInstance() const override { return new SendDiscoMsg(); }
};

}  // namespace Tarvinox

/// A new SendDiscoMsg with every parameter unset, for the command-word map.
Tarvinox::Message* CreateSendDisco();
