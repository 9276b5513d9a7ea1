#pragma once

// The date and time of a request to set the clock by hand. The request names a date and
// time as "YYYY-MM-DD hh:mm:ss", optionally in the command text the client library sends
// ("chronyc settime " before it, " 2>&1 > /dev/null" after it); nothing else is accepted,
// so no part of the request ever reaches a shell.

#include <string>

class ManualTimeSetting {
public:
    ManualTimeSetting() = delete;

    /// Reads `request`. True for a real calendar date from 1970 on and a time of day
    /// (seconds 0 to 59); then `date` is "YYYY-MM-DD" and `time` "hh:mm:ss". False
    /// otherwise, with both left unchanged.
    static bool read(const std::string& request, std::string& date, std::string& time);
};
