#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "sync": hands a peer a JSON text as its one parameter "JSON". Only sent.
class JSONSync : public FixedOrderMessage {
public:
    JSONSync();

    const char* CommandName() const override { return "sync"; }
    Message* NewInstance() const override { return new JSONSync(); }
};

}  // namespace Tarvinox

/// A new JSONSync, for the command-word map.
Tarvinox::Message* CreateJSONSync();
