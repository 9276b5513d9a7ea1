#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "cd": names a folder of the model in "path"; nothing keeps a current folder.
class NavigateFolder : public FixedOrderMessage {
public:
    static const char* const parameterNames[];

    NavigateFolder();

    const char* CommandName() const override { return "cd"; }
    Message* NewInstance() const override { return new NavigateFolder(); }
};

}  // namespace Tarvinox

/// A new NavigateFolder, for the command-word map.
Tarvinox::Message* CreateNavigateFolder();
