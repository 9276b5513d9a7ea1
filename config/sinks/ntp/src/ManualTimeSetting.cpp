/*
 * Cuts the optional command text off a request, matches what is left against a fixed 19-character
 * shape, and only then converts the digits and checks them as a calendar date and time of day.
 */
#include "ManualTimeSetting.h"

namespace {

const std::string kCommandPrefix = "chronyc settime ";
const std::string kCommandSuffix = " 2>&1 > /dev/null";
/// "YYYY-MM-DD hh:mm:ss": where the digits and the separators stand.
const std::string kShape = "dddd-dd-dd dd:dd:dd";
constexpr int kFirstYear = 1970;

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    // The size test guards the subtraction, which would wrap around for a text shorter than the
    // suffix.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Needs digits at all the places it reads; the shape check in read makes sure of that.
int number(const std::string& text, size_t at, size_t digits) {
    int value = 0;
    for (size_t i = at; i < at + digits; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Months outside 1 to 12 also give 31, so read tests the month first.
int daysInMonth(int month, int year) {
    switch (month) {
    case 2:
        return isLeapYear(year) ? 29 : 28;
    case 4: case 6: case 9: case 11:
        return 30;
    default:
        return 31;
    }
}

}  // namespace

bool ManualTimeSetting::read(const std::string& request, std::string& date, std::string& time) {
    std::string text = request;
    if (startsWith(text, kCommandPrefix)) text.erase(0, kCommandPrefix.size());
    if (endsWith(text, kCommandSuffix)) text.erase(text.size() - kCommandSuffix.size());
    // After this test every index of the shape exists in the text too; leftover text or a second
    // prefix fails here.
    if (text.size() != kShape.size()) return false;
    for (size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
    }
    const int year = number(text, 0, 4);
    const int month = number(text, 5, 2);
    const int day = number(text, 8, 2);
    const int hour = number(text, 11, 2);
    const int minute = number(text, 14, 2);
    const int second = number(text, 17, 2);
    if (year < kFirstYear || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(month, year) || hour > 23 || minute > 59 || second > 59)
        return false;
    date = text.substr(0, 10);
    time = text.substr(11);
    return true;
}
