#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "rls": names a folder of the model in "path" for a listing of everything below it.
class RecurseFolder : public FixedOrderMessage {
public:
    static const char* const parameterNames[];

    RecurseFolder();

    const char* CommandName() const override { return "rls"; }
    Message* NewInstance() const override { return new RecurseFolder(); }
};

}  // namespace Tarvinox

/// A new RecurseFolder, for the command-word map.
Tarvinox::Message* CreateRecurseFolder();
