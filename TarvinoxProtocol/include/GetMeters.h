#pragma once

#include "VarArgsMessage.h"

namespace Tarvinox {

/// "Meters": defined for meter values, carried as the numbered values "p0", "p1", ...
/// Not served by this library.
class GetMeters : public VarArgsMessage {
public:
    GetMeters();

    const char* CommandName() const override { return "Meters"; }
    Message* NewInstance() const override { return new GetMeters(); }
};

}  // namespace Tarvinox

/// A new GetMeters, for the command-word map.
Tarvinox::Message* CreateGetMeters();
