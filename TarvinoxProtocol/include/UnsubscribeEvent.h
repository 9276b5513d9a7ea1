#pragma once

#include "EventWorker.h"

namespace Tarvinox {

/// "unsubscribeevent": ends the subscription to a path, or without "path" every event
/// subscription of the connection; the reply repeats the path.
class UnsubscribeEvent : public EventWorker {
public:
    static const char* const parameterNames[];

    UnsubscribeEvent();

    const char* CommandName() const override { return "unsubscribeevent"; }
    Message* NewInstance() const override { return new UnsubscribeEvent(); }
};

}  // namespace Tarvinox

/// A new UnsubscribeEvent, for the command-word map.
Tarvinox::Message* CreateUnsubscribeEvent();
