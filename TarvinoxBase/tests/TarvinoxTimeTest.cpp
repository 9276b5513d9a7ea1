#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <sys/time.h>

#include "TarvinoxTime.h"

namespace {

time_t PreciseSeconds() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return now.tv_sec;
}

std::string StampOf(time_t seconds, long microseconds, int utc) {
    TarvinoxTime t;
    t._timeValue.tv_sec = seconds;
    t._timeValue.tv_usec = microseconds;
    t.Update(utc);
    return t._timeString;
}

// Sets TZ for the life of the object.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        const char* old = std::getenv("TZ");
        _had = old != nullptr;
        if (_had) _old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (_had)
            setenv("TZ", _old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool _had = false;
    std::string _old;
};

TEST(TarvinoxTime, NewObjectHoldsTheEmptyStamp) {
    TarvinoxTime t;
    char out[TarvinoxTime::kStampSize];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(t.Get(out), t._timeString);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(t._timeValue.tv_sec, 0);
    EXPECT_EQ(t._dateTime.tm_year, 0);
}

TEST(TarvinoxTime, StampLayout) {
    struct Case {
        time_t seconds;
        long microseconds;
        const char* stamp;
    };
    const Case cases[] = {
        {0, 0, "19700101000000000"},
        {86399, 999999, "19700101235959999"},      // last microsecond of a UTC day
        {951782400, 1000, "20000229000000001"},     // leap day
        {1704067199, 500000, "20231231235959500"},
        {1704067200, 1500000, "20240101000000999"}, // milliseconds capped at 999
    };
    for (const Case& c : cases) EXPECT_EQ(StampOf(c.seconds, c.microseconds, 1), c.stamp) << c.seconds;
}

TEST(TarvinoxTime, YearBeforeOneThousandHasLeadingZeros) {
    TarvinoxTime t;
    t._dateTime.tm_year = 999 - 1900;
    t._dateTime.tm_mon = 0;
    t._dateTime.tm_mday = 2;
    t.SetTimeString();
    EXPECT_STREQ(t._timeString, "09990102000000000");
}

TEST(TarvinoxTime, LocalTimeFollowsTheTimeZoneAndUtcDoesNot) {
    ScopedTimeZone zone("XYZ-2");
    EXPECT_EQ(StampOf(86399, 0, 1), "19700101235959000");
    EXPECT_EQ(StampOf(86399, 0, 0), "19700102015959000");
}

TEST(TarvinoxTime, NowSamplesTheClockAndCopiesTheStamp) {
    TarvinoxTime t;
    char out[TarvinoxTime::kStampSize];
    // time() reads a coarse clock that may lag the precise one by a tick; sample the same
    // clock the stamp is taken from.
    const time_t before = PreciseSeconds();
    EXPECT_EQ(t.Now(out, 1), t._timeString);
    const time_t after = PreciseSeconds();
    EXPECT_STREQ(out, t._timeString);
    ASSERT_EQ(std::strlen(out), 17u);
    EXPECT_GE(t._timeValue.tv_sec, before);
    EXPECT_LE(t._timeValue.tv_sec, after);
    EXPECT_EQ(StampOf(t._timeValue.tv_sec, t._timeValue.tv_usec, 1), out);
    EXPECT_EQ(&t.Now(1), &t);
}

TEST(TarvinoxTime, ResetClearsEverything) {
    TarvinoxTime t;
    t.Now(1);
    t.Reset();
    EXPECT_STREQ(t._timeString, "");
    EXPECT_EQ(t._timeValue.tv_sec, 0);
    EXPECT_EQ(t._timeValue.tv_usec, 0);
    EXPECT_EQ(t._dateTime.tm_mday, 0);
}

}  // namespace
