#pragma once

#include <algorithm>
#include <chrono>

/// Units (lines, answers, bytes) that may go now: they refill at a rate up to a burst. A
/// bucket is full at its first refill.
class TokenBucket {
public:
    using Clock = std::chrono::steady_clock;

    /// Refills to `now` at `perSecond` units a second, up to `burst`.
    void Refill(Clock::time_point now, double perSecond, double burst) {
        if (_units < 0) {
            _units = burst;
        } else if (now > _at) {
            _units = std::min(burst, _units + std::chrono::duration<double>(now - _at).count() * perSecond);
        }
        _at = std::max(_at, now);
    }
    /// The units that may go, as of the last refill.
    double Units() const { return _units; }
    /// Spends `units` (one unless told).
    void Spend(double units = 1) { _units -= units; }
    /// Holds `units` (at least 0) as of `now`, as though it had refilled to them: for a
    /// bucket that is not to start full.
    void Start(Clock::time_point now, double units) {
        _units = std::max(0.0, units);
        _at = now;
    }

private:
    double _units = -1;  ///< negative until the first refill
    Clock::time_point _at{};
};
