/*
 * Turns a date text into a broken-down time and a count of seconds, reading it as local standard
 * time. The second and third characters decide between an unbroken run of digits and a
 * month/day/year form with slashes. The chosen reader fills a zeroed struct tm, which mktime then
 * completes. The caller's outputs are written last, so a failure leaves them untouched.
 */
#include "DateTimeCheck.h"

#include <cstring>

#include "TarvinoxStatus.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads `minDigits` to `maxDigits` digits at `p` into `value` and advances `p`.
bool ReadNumber(const char*& p, int minDigits, int maxDigits, int& value) {
    int digits = 0;
    value = 0;
    // The terminator is no digit, so the loop cannot run past the end of the text.
    while (digits < maxDigits && IsDigit(*p)) {
        value = value * 10 + (*p++ - '0');
        ++digits;
    }
    return digits >= minDigits;
}

// The number in `count` digits at `text`.
int Digits(const char* text, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

bool ReadCompact(const char* text, struct tm& t) {
    const size_t length = std::strlen(text);
    // Of 17 digits the last three must be digits too, but are not used.
    if (length != 8 && length != 12 && length != 14 && length != 17) return false;
    for (size_t i = 0; i < length; ++i)
        if (!IsDigit(text[i])) return false;
    t.tm_year = Digits(text, 4) - 1900;
    t.tm_mon = Digits(text + 4, 2) - 1;
    t.tm_mday = Digits(text + 6, 2);
    if (length >= 12) {
        t.tm_hour = Digits(text + 8, 2);
        t.tm_min = Digits(text + 10, 2);
    }
    if (length >= 14) t.tm_sec = Digits(text + 12, 2);
    return true;
}

bool ReadSlashed(const char* p, struct tm& t) {
    int month = 0;
    int day = 0;
    if (!ReadNumber(p, 1, 2, month) || month < 1 || month > 12 || *p++ != '/') return false;
    if (!ReadNumber(p, 1, 2, day) || day < 1 || day > 31 || *p++ != '/') return false;
    const char* yearStart = p;
    int year = 0;
    // Any count is accepted here, as the distance p moved tells two digits from four.
    ReadNumber(p, 0, 4, year);
    const long yearDigits = p - yearStart;
    if (yearDigits == 2) {
        // A time may follow only a four-digit year.
        if (*p != '\0') return false;
        // 49 becomes 2049 and 50 becomes 1950.
        year += year < 50 ? 2000 : 1900;
    } else if (yearDigits != 4) {
        return false;
    }
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    if (*p == '\0') return true;

    int hour = 0;
    int minute = 0;
    int second = 0;
    if (*p++ != ' ' || !ReadNumber(p, 2, 2, hour) || hour > 23 || *p++ != ':') return false;
    if (!ReadNumber(p, 2, 2, minute) || minute > 59) return false;
    if (*p == ':') {
        ++p;
        if (!ReadNumber(p, 2, 2, second) || second > 59) return false;
    }
    if (*p != '\0') return false;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return true;
}

}  // namespace

int datetimecheck(struct tm* result, long* when, const char* text) {
    if (text == nullptr || !IsDigit(text[0])) return kTarvinoxFailure;
    struct tm t = {};
    // "12/31/1999" also starts with two digits, so the third character decides.
    const bool compact = IsDigit(text[1]) && text[2] != '/';
    if (!(compact ? ReadCompact(text, t) : ReadSlashed(text, t))) return kTarvinoxFailure;
    t.tm_isdst = 0;
    const time_t converted = mktime(&t);
    if (converted == static_cast<time_t>(-1)) return kTarvinoxFailure;
    // Copied after mktime, which also sets the weekday and day of the year.
    if (result != nullptr) *result = t;
    if (when != nullptr) *when = static_cast<long>(converted);
    return kTarvinoxSuccess;
}
