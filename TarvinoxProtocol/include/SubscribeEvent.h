#pragma once

#include "EventWorker.h"

namespace Tarvinox {

/// "subscribeevent": asks to be sent the events of a path and the paths below it, or
/// without "path" of every event; the reply repeats the path. "error" is kept when read.
class SubscribeEvent : public EventWorker {
public:
    static const char* const parameterNames[];

    SubscribeEvent();

    const char* CommandName() const override { return "subscribeevent"; }
    Message* NewInstance() const override { return new SubscribeEvent(); }
};

}  // namespace Tarvinox

/// A new SubscribeEvent, for the command-word map.
Tarvinox::Message* CreateSubscribeEvent();
