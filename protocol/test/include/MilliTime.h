#pragma once

#include <cstdint>
#include <ctime>

/// A wall-clock time stamp in the form of ftime's: seconds since the epoch and the
/// milliseconds of the current second.
struct MilliTime {
    time_t time;
    unsigned short millitm;
};

/// Milliseconds of the wall clock (seconds x 1000 + milliseconds).
long long MilliStamp();

/// The current time, from the real-time clock.
MilliTime GetMilliTime();

/// Milliseconds from `start` to `end`: (seconds x 1000 + milliseconds) of `end` minus the
/// same of `start`, as a signed 32-bit number.
int32_t ElapsedMilliseconds(const MilliTime& start, const MilliTime& end);
