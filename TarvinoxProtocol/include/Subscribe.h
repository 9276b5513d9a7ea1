#pragma once

#include "MultiSetGetWorker.h"

namespace Tarvinox {

/// "subscribe": asks to be told of changes of any number of parameter paths, each in a
/// format ("Default" when none). The command carries names only and its values are not
/// read; the reply carries the values at the moment of subscribing. Never replaces a
/// queued command.
class Subscribe : public MultiSetGetWorker {
public:
    Subscribe();

    const char* CommandName() const override { return "subscribe"; }
    MultiSetGetWorker* Factory() const override;
};

}  // namespace Tarvinox

/// A new Subscribe, for the command-word map.
Tarvinox::Message* CreateSubscribe();
