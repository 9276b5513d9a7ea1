#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "unrecognized": what a line becomes whose command word nobody registered; its one
/// parameter "unrecognized" holds that word. The dispatcher answers it over reliable
/// connections with `@unrecognized {"unrecognized":"<word>"}`.
class Unrecognized : public FixedOrderMessage {
public:
    /// The parameter's name, which is also the command word.
    static const char* const kUnrecognized;

    Unrecognized();

    const char* CommandName() const override { return kUnrecognized; }
    Message* NewInstance() const override { return new Unrecognized(); }
};

}  // namespace Tarvinox

/// A new Unrecognized, for the command-word map.
Tarvinox::Message* CreateUnrecognized();
