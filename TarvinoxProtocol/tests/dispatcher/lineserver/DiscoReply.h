#pragma once

#include "FixedOrderMessage.h"

namespace lineserver {

/// "disco" with the two parameters the dispatcher learns routes from, "path" and "name".
/// The line server hands every "@disco" reply to the dispatcher, as the discovery service
/// does.
class DiscoReply : public Tarvinox::FixedOrderMessage {
public:
    DiscoReply();

    const char* CommandName() const override { return "disco"; }
    Tarvinox::Message* NewInstance() const override { return new DiscoReply(); }
};

}  // namespace lineserver

Tarvinox::Message* CreateDiscoReply();
