#pragma once

#include "DiscoveryMessage.h"
#include "ParameterContainer.h"

namespace Tarvinox {

/// "probe": a request asks for every discoverable service ("service" "all") or only for
/// a discovery proxy ("disc.proxy"); a reply carries the URL of each service the device
/// announces ("http", "https", "ntp", "ssh"), "proxy" "true" from a proxy, and "metric".
class Probe : public DiscoveryMessage<ParameterContainer> {
public:
    static const char* const parameterNames[];

    Probe();

    const char* CommandName() const override { return "probe"; }
    Message* NewInstance() const override { return new Probe(); }
};

}  // namespace Tarvinox

/// A new Probe with every parameter unset, for the command-word map.
Tarvinox::Message* CreateProbe();
