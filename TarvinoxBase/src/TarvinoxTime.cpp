/*
 * Reads the wall clock and renders it as 17 digits, YYYYMMDDhhmmssmmm, in UTC or local time. Both
 * Now forms run through GetDateTime, Update and SetTimeString, which leave the raw time, the
 * broken-down time and the text describing one instant. That state is overwritten by each reading
 * without a lock, so threads sharing an object must serialise their calls.
 */
#include "TarvinoxTime.h"

#include <cstring>

namespace {

// Writes the `width` low decimal digits of `value` at `at`, most significant first.
void PutDigits(char* at, unsigned long value, int width) {
    // Filled from the right; digits beyond the width are dropped, so 12345 at width 4 gives
    // "2345".
    for (int i = width - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

unsigned long NonNegative(long value) {
    return value < 0 ? 0 : static_cast<unsigned long>(value);
}

}  // namespace

TarvinoxTime::TarvinoxTime() {
    Init();
}

TarvinoxTime::~TarvinoxTime() {
    Reset();
}

void TarvinoxTime::Init() {
    std::memset(&_dateTime, 0, sizeof _dateTime);
    std::memset(&_timeValue, 0, sizeof _timeValue);
    std::memset(_timeString, 0, sizeof _timeString);
}

void TarvinoxTime::Reset() {
    Init();
}

TarvinoxTime& TarvinoxTime::Now(int utc) {
    return GetDateTime(utc);
}

char* TarvinoxTime::Now(char* out, int utc) {
    GetDateTime(utc);
    return Get(out);
}

char* TarvinoxTime::Get(char* out) {
    // The caller's buffer must hold the whole text with its terminator; the returned pointer is
    // the member, not that buffer.
    std::memcpy(out, _timeString, sizeof _timeString);
    return _timeString;
}

TarvinoxTime& TarvinoxTime::GetDateTime(int utc) {
    gettimeofday(&_timeValue, nullptr);
    Update(utc);
    return *this;
}

void TarvinoxTime::Update(int utc) {
    const time_t seconds = _timeValue.tv_sec;
    struct tm broken = {};
    // A failed conversion yields zeroed fields, which print as "19000100000000" plus the
    // milliseconds.
    if ((utc ? gmtime_r(&seconds, &broken) : localtime_r(&seconds, &broken)) == nullptr)
        std::memset(&broken, 0, sizeof broken);
    _dateTime = broken;
    SetTimeString();
}

void TarvinoxTime::SetTimeString() {
    unsigned long milliseconds = NonNegative(_timeValue.tv_usec) / 1000;
    if (milliseconds > 999) milliseconds = 999;
    PutDigits(_timeString + 0, NonNegative(_dateTime.tm_year + 1900L), 4);
    PutDigits(_timeString + 4, NonNegative(_dateTime.tm_mon + 1L), 2);
    PutDigits(_timeString + 6, NonNegative(_dateTime.tm_mday), 2);
    PutDigits(_timeString + 8, NonNegative(_dateTime.tm_hour), 2);
    PutDigits(_timeString + 10, NonNegative(_dateTime.tm_min), 2);
    PutDigits(_timeString + 12, NonNegative(_dateTime.tm_sec), 2);
    PutDigits(_timeString + 14, milliseconds, 3);
    _timeString[17] = '\0';
}
