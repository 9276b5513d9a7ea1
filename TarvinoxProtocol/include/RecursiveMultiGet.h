#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "RMGet": the older request for the values under "path" and below; no storage operation serves it.
class RecursiveMultiGet : public FixedOrderMessage {
public:
    static const char* const parameterNames[];

    RecursiveMultiGet();

    const char* CommandName() const override { return "RMGet"; }
    Message* NewInstance() const override { return new RecursiveMultiGet(); }
};

}  // namespace Tarvinox

/// A new RecursiveMultiGet, for the command-word map.
Tarvinox::Message* CreateRecursiveMultiGet();
