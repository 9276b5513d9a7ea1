#pragma once

#include <ctime>

/// Reads a date and time as local time, in one of two forms:
///  - compact: 8, 12, 14 or 17 digits YYYYMMDD[hhmm[ss[mmm]]] (milliseconds ignored; the
///    fields are normalised, not range-checked);
///  - slash: M/D/YY or M/D/YYYY (month 1-12, day 1-31, one or two digits each; YY 00-49
///    is 20YY, 50-99 is 19YY), and with a four-digit year optionally " hh:mm" or
///    " hh:mm:ss" (hour 0-23, minute and second 0-59).
/// Unread fields are 0 and daylight saving is off. On success fills `result` with the
/// normalised calendar time and `when` with the seconds since the epoch (each when not
/// null) and returns kTarvinoxSuccess; otherwise writes nothing and returns kTarvinoxFailure.
int datetimecheck(struct tm* result, long* when, const char* text);
