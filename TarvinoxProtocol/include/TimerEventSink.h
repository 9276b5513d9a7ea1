#pragma once

namespace Tarvinox {

class Timer;

/// Told at every expiry of a Timer it subscribed to.
class TimerEventSink {
public:
    /// True lets the next sink be told of this expiry; false ends this expiry's
    /// notification (the timer keeps running either way).
    virtual bool OnTimeout(const Timer& timer) = 0;

protected:
    ~TimerEventSink() = default;
};

}  // namespace Tarvinox
