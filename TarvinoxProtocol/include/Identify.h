#pragma once

#include "DiscoveryMessage.h"
#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "identify": as "locate", with the table in the order guid, name, mac (which only the
/// old text form sees).
class Identify : public DiscoveryMessage<FixedOrderMessage> {
public:
    static const char* const parameterNames[];

    Identify();

    const char* CommandName() const override { return "identify"; }
    Message* NewInstance() const override { return new Identify(); }
};

}  // namespace Tarvinox

/// A new Identify with every parameter unset, for the command-word map.
Tarvinox::Message* CreateIdentify();
