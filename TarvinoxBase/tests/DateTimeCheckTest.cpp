/*
 * Checks which date texts datetimecheck accepts, the seconds and broken-down time it yields, and
 * that a refused text leaves both outputs as they were. The fixture pins the time zone to UTC
 * around each test, since the texts are read as local time and the expected seconds would
 * otherwise shift with the machine's zone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "DateTimeCheck.h"
#include "TarvinoxStatus.h"

namespace {

class DateTimeCheck : public ::testing::Test {
protected:
    // Local time is UTC here, so the expected seconds are plain numbers.
    void SetUp() override {
        const char* zone = std::getenv("TZ");
        // An unset TZ is remembered apart from an empty one, so that TearDown can restore either.
        _hadZone = zone != nullptr;
        // Copied before setenv, which may invalidate the pointer getenv returned.
        if (_hadZone) _zone = zone;
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the changed TZ; TearDown does the same after restoring it.
        tzset();
    }
    void TearDown() override {
        if (_hadZone)
            setenv("TZ", _zone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool _hadZone = false;
    std::string _zone;
};

TEST_F(DateTimeCheck, AcceptedForms) {
    struct Case {
        const char* text;
        long when;
    };
    // Two-digit years split at 50: 49 is read as 2049 and 50 as 1950, hence the negative seconds.
    const Case cases[] = {
        {"20240229", 1709164800},           // local midnight
        {"202402291530", 1709220600},
        {"20240229153045", 1709220645},
        {"20240229153045123", 1709220645},  // a time stamp: milliseconds ignored
        {"20241301", 1735689600},           // fields are normalised: month 13 is next January
        {"12/31/2023 23:59:59", 1704067199},
        {"12/31/2023", 1703980800},
        {"1/2/2024 07:05", 1704179100},
        {"01/02/2024", 1704153600},
        {"1/2/24", 1704153600},
        {"1/2/49", 2493158400},
        {"1/2/50", -631065600},
        {"1/2/99", 915235200},
    };
    for (const Case& c : cases) {
        struct tm result = {};
        long when = 0;
        EXPECT_EQ(datetimecheck(&result, &when, c.text), kTarvinoxSuccess) << c.text;
        EXPECT_EQ(when, c.when) << c.text;
        EXPECT_EQ(result.tm_isdst, 0) << c.text;
    }
    struct tm last = {};
    ASSERT_EQ(datetimecheck(&last, nullptr, "12/31/2023 23:59:59"), kTarvinoxSuccess);
    // struct tm counts years from 1900 and months and days of the year from zero, so 31 December
    // 2023 is 123, 11 and 364.
    EXPECT_EQ(last.tm_year, 123);
    EXPECT_EQ(last.tm_mon, 11);
    EXPECT_EQ(last.tm_mday, 31);
    EXPECT_EQ(last.tm_hour, 23);
    EXPECT_EQ(last.tm_yday, 364);
    // Either output may be null; the text is then only checked.
    EXPECT_EQ(datetimecheck(nullptr, nullptr, "20240229"), kTarvinoxSuccess);
}

TEST_F(DateTimeCheck, RefusedFormsWriteNothing) {
    const char* refused[] = {
        nullptr, "", "x", "2024022", "202402290", "2024a229", "123456789012345678",
        "13/1/2024",        // month 13
        "0/1/2024",         // month 0 as one digit
        "00/1/2024",
        "1/0/2024",
        "1/32/2024",
        "1/2/24 10:00",     // a two-digit year takes no time
        "1/2/202",
        "1/2/20245",
        "1/2",
        "1/2/",
        "1-2-2024",
        "1/2/2024 24:00",   // hours above 23 are refused
        "1/2/2024 10:60",
        "1/2/2024 10:00:60",
        "1/2/2024 1:00",
        "1/2/2024 10:00 ",
        "1/2/2024T10:00",
        "123/1/2024",
    };
    for (const char* text : refused) {
        struct tm result;
        // Fills the result with a known pattern, so that a write to tm_year before the refusal
        // shows below; 42 does the same for the seconds.
        std::memset(&result, 0x5a, sizeof result);
        long when = 42;
        EXPECT_EQ(datetimecheck(&result, &when, text), kTarvinoxFailure) << (text ? text : "null");
        EXPECT_EQ(when, 42);
        EXPECT_EQ(result.tm_year, 0x5a5a5a5a);
    }
}

}  // namespace
