#pragma once

#include "CommandQueue.h"
#include "TimerEventSink.h"

namespace Tarvinox {

/// The fader timer's sink: hands each tick to the queue object that set the timer up.
class CommandQueue::MyTimerMessage final : public TimerEventSink {
public:
    explicit MyTimerMessage(CommandQueue* owner) : _owner(owner) {}

    bool OnTimeout(const Timer& timer) override { return _owner->OnMyTimeout(timer); }

    CommandQueue* _owner;  ///< not owned
};

}  // namespace Tarvinox
