#pragma once

#include <ctime>
#include <sys/time.h>

/// One sample of the wall clock, kept broken down, raw, and as the 17-digit stamp
/// YYYYMMDDhhmmssmmm. Not guarded: one thread samples an object at a time.
class TarvinoxTime {
public:
    /// Length of the stamp with its terminator; callers' buffers hold at least this much.
    static constexpr unsigned int kStampSize = 18;

    /// Every field zero (the stamp is the empty text).
    TarvinoxTime();
    ~TarvinoxTime();

    /// Zero every field.
    void Init();
    void Reset();

    /// Samples the clock (UTC when `utc` is non-zero, else local time); returns this object.
    TarvinoxTime& Now(int utc);
    /// Samples as Now(utc) and copies the stamp with its terminator to `out`
    /// (kStampSize bytes); returns the object's own stamp.
    char* Now(char* out, int utc);
    /// Copies the current stamp (kStampSize bytes) to `out` without sampling; returns the
    /// object's own stamp.
    char* Get(char* out);
    /// Samples the clock into _timeValue, then Update(utc).
    TarvinoxTime& GetDateTime(int utc);
    /// Breaks _timeValue down (UTC or local time) into _dateTime and rewrites the stamp.
    void Update(int utc);
    /// Writes the stamp from _dateTime and the microseconds of _timeValue; milliseconds
    /// are capped at 999 and the year is written as four digits.
    void SetTimeString();

    struct tm _dateTime;            ///< the last sample broken down
    struct timeval _timeValue;      ///< the last sample
    char _timeString[kStampSize];   ///< the stamp and its terminator
};
