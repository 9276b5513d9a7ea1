#pragma once

#include <chrono>
#include <cstdint>

/// How many lines may be written: `perSecond` a second on average, `burst` at once. A
/// line refused is counted, so that the next line let through can say how many were left
/// out. Not locked: the log writer uses it under its own lock.
class LineRate {
public:
    using Clock = std::chrono::steady_clock;

    /// Starts with a full burst.
    void Reset();
    /// True when one more line may go at `now`; false counts it as left out. With
    /// `perSecond` 0 every line goes.
    bool Admit(Clock::time_point now, unsigned int perSecond, unsigned int burst);
    /// The lines left out since the last call.
    uint64_t TakeLeftOut();

private:
    double _tokens = -1;  ///< lines that may go now; negative until the first line
    Clock::time_point _last{};
    uint64_t _leftOut = 0;
};
