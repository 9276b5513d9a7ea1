// The daily files of a log within their totals: when a day's file begins, the files of
// earlier days go, oldest first, past a number of days or a total of bytes; the day being
// written always stays; only the log's own files are touched. The day is given, so that a
// test crosses midnight at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "DailyLogs.h"
#include "TestDirectory.h"
#include "TestFiles.h"

namespace {

using sturmetest::TestDirectory;
using testing::ElementsAre;
using testing::ElementsAreArray;

const DailyLogs::Naming kNaming{"logs", "Galvesk", ".", "log"};

/// The day `n` of January 2024 (1-31) or February (32-60).
std::string Day(int n) {
    const int month = n <= 31 ? 1 : 2;
    const int day = n <= 31 ? n : n - 31;
    return "2024" + std::string(month < 10 ? "0" : "") + std::to_string(month) + (day < 10 ? "0" : "") +
           std::to_string(day);
}

/// Noon (UTC) of `day` (YYYYMMDD).
std::time_t Noon(const std::string& day) {
    std::tm utc{};
    utc.tm_year = std::stoi(day.substr(0, 4)) - 1900;
    utc.tm_mon = std::stoi(day.substr(4, 2)) - 1;
    utc.tm_mday = std::stoi(day.substr(6, 2));
    utc.tm_hour = 12;
    return timegm(&utc);
}

/// Makes `name` last written at `when`.
void WrittenAt(const std::string& name, std::time_t when) {
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0) << name;
}

/// Writes `bytes` bytes as `day`'s file (and as its older copy, when `copy`), last written
/// on that day as a log writes it.
void WriteDay(const std::string& day, std::size_t bytes, bool copy = false) {
    const std::string name = DailyLogs::FileName(kNaming, day);
    zqtest::writeFile(name, std::string(bytes, 'l'));
    WrittenAt(name, Noon(day));
    if (!copy) return;
    zqtest::writeFile(name + ".1", std::string(bytes, 'c'));
    WrittenAt(name + ".1", Noon(day) - 3600);
}

/// The log's clock now.
std::time_t Now() {
    return std::time(nullptr);
}

/// The names in the log folder, sorted.
std::vector<std::string> Names() {
    return zqtest::folderNames(kNaming.directory);
}

class DailyLogsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(_dir.Path().empty());
        std::filesystem::create_directory(kNaming.directory);
    }

    TestDirectory _dir;
    DailyLogs _logs;
};

TEST_F(DailyLogsTest, FileNamesJoinTheFolderThePrefixTheDayAndTheSuffix) {
    EXPECT_EQ(DailyLogs::FileName(kNaming, "20240102"), "logs/Galvesk.20240102.log");
    EXPECT_EQ(DailyLogs::FileName({"", "", ".", ""}, "20240102"), "20240102");
    EXPECT_EQ(DailyLogs::FileName({"", "p", "_", ""}, "20240102"), "p_20240102");
    EXPECT_EQ(DailyLogs::FileName({"d", "", "_", "s"}, "20240102"), "d/20240102_s");
}

TEST_F(DailyLogsTest, FortyEarlierDaysComeBackWithinTheirTotalsOldestFirst) {
    struct Case {
        unsigned int days;
        std::uintmax_t bytes;
        int kept;  ///< the newest earlier days that stay
    };
    const Case cases[] = {
        {7, 1u << 30, 7},   // by the number of days
        {40, 10000, 9},     // by the bytes: today's 1000 and nine days of 1000
        {7, 4500, 3},       // by both: the tighter wins
        {0, 1u << 30, 0},   // no earlier day
        {100, 1u << 30, 40},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(kNaming.directory);
        std::filesystem::create_directory(kNaming.directory);
        for (int n = 1; n <= 40; ++n) WriteDay(Day(n), 500, true);
        WriteDay(Day(41), 1000);
        DailyLogs logs;
        EXPECT_TRUE(logs.Begin(kNaming, Day(41), c.days, c.bytes, Now()));
        std::vector<std::string> expected;
        for (int n = 41 - c.kept; n <= 41; ++n) {
            const std::string name = DailyLogs::FileName({"", "Galvesk", ".", "log"}, Day(n));
            expected.push_back(name);
            if (n < 41) expected.push_back(name + ".1");
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_THAT(Names(), ElementsAreArray(expected)) << c.days << " days, " << c.bytes << " bytes";
    }
}

TEST_F(DailyLogsTest, TodaysFilesStayWhateverTheyHold) {
    WriteDay(Day(1), 10);
    WriteDay(Day(2), 5000, true);
    EXPECT_TRUE(_logs.Begin(kNaming, Day(2), 7, 100, Now()));
    EXPECT_THAT(Names(), ElementsAre("Galvesk.20240102.log", "Galvesk.20240102.log.1"));
}

TEST_F(DailyLogsTest, ANewDayBeginsAFileAndPrunesAgain) {
    for (int n = 1; n <= 5; ++n) WriteDay(Day(n), 100);
    EXPECT_TRUE(_logs.Begin(kNaming, Day(5), 2, 1u << 20, Now()));
    EXPECT_THAT(Names(), ElementsAre("Galvesk.20240103.log", "Galvesk.20240104.log", "Galvesk.20240105.log"));
    // Later lines of the same day look no more: what appears meanwhile stays until the next day.
    WriteDay(Day(1), 100);
    EXPECT_FALSE(_logs.Begin(kNaming, Day(5), 2, 1u << 20, Now()));
    EXPECT_EQ(Names().size(), 4u);
    // Midnight: the file of the new day begins.
    EXPECT_TRUE(_logs.Begin(kNaming, Day(6), 2, 1u << 20, Now()));
    EXPECT_THAT(Names(), ElementsAre("Galvesk.20240104.log", "Galvesk.20240105.log"));
    // Another naming is another file too.
    EXPECT_TRUE(_logs.Begin({"logs", "Other", ".", "log"}, Day(6), 2, 1u << 20, Now()));
    EXPECT_FALSE(_logs.Begin({"logs", "Other", ".", "log"}, Day(6), 2, 1u << 20, Now()));
}

TEST_F(DailyLogsTest, DaysAfterTodayOfAClockSetBackGoLast) {
    WriteDay(Day(1), 100);
    WriteDay(Day(50), 100);
    WriteDay(Day(10), 100);
    EXPECT_TRUE(_logs.Begin(kNaming, Day(10), 1, 1u << 20, Now()));
    EXPECT_THAT(Names(), ElementsAre("Galvesk.20240110.log", "Galvesk.20240219.log"));
    EXPECT_TRUE(_logs.RemoveOldest());
    EXPECT_THAT(Names(), ElementsAre("Galvesk.20240110.log"));
    EXPECT_FALSE(_logs.RemoveOldest());
}

TEST_F(DailyLogsTest, DaysWrittenAfterTheClocksNowStayAndTheOthersGoInTheOrderTheyWereWritten) {
    // The clock was a day ahead: the day it named 20240110 was written until it was stepped
    // back to the evening of the 9th.
    WriteDay(Day(5), 100);
    WriteDay(Day(10), 5000, true);
    const std::time_t stepped = Noon(Day(9)) + 10 * 3600;
    WrittenAt(DailyLogs::FileName(kNaming, Day(10)), stepped + 3600 + 60);
    WrittenAt(DailyLogs::FileName(kNaming, Day(10)) + ".1", stepped + 3600 + 30);
    EXPECT_TRUE(_logs.Begin(kNaming, Day(9), 0, 100, stepped));
    EXPECT_THAT(Names(), ElementsAre("Galvesk.20240110.log", "Galvesk.20240110.log.1"));
    EXPECT_FALSE(_logs.RemoveOldest()) << "the files written last never go";
    EXPECT_EQ(_logs.OtherBytes(), 0u);
    // Once the clock is past them they are a day like any other.
    EXPECT_TRUE(_logs.Begin(kNaming, Day(12), 0, 1u << 20, Noon(Day(12))));
    EXPECT_THAT(Names(), ElementsAre());

    // A day named by a clock that was ahead long ago goes by when it was written, before the
    // days written after it.
    WriteDay(Day(20), 100);
    WrittenAt(DailyLogs::FileName(kNaming, Day(20)), Noon(Day(3)));
    WriteDay(Day(4), 100);
    EXPECT_TRUE(_logs.Begin(kNaming, Day(25), 1, 1u << 20, Noon(Day(25))));
    EXPECT_THAT(Names(), ElementsAre("Galvesk.20240104.log"));
}

TEST_F(DailyLogsTest, OnlyTheLogsOwnFilesAreTouched) {
    const std::vector<std::string> others = {
        "Galvesk.2024010.log",   "Galvesk.2024010x.log",  "Galvesk.20240101.log.2", "Galvesk.20240101.txt",
        "Other.20240101.log",    "Galvesk.20240101.logs", "xGalvesk.20240101.log",  "notes.txt",
    };
    for (const std::string& name : others) zqtest::writeFile(kNaming.directory + "/" + name, "kept");
    // A folder and a link that carry a log's name are not the log's files.
    std::filesystem::create_directory(kNaming.directory + "/Galvesk.20240102.log");
    zqtest::writeFile("target", "kept");
    std::filesystem::create_symlink("../target", kNaming.directory + "/Galvesk.20240103.log");
    WriteDay(Day(4), 100, true);
    EXPECT_TRUE(_logs.Begin(kNaming, Day(9), 0, 0, Now()));
    std::vector<std::string> expected = others;
    expected.insert(expected.end(), {"Galvesk.20240102.log", "Galvesk.20240103.log"});
    std::sort(expected.begin(), expected.end());
    EXPECT_THAT(Names(), ElementsAreArray(expected));
    EXPECT_EQ(zqtest::readFile("target"), "kept");
}

TEST_F(DailyLogsTest, ANamingWithoutPrefixOrSuffixTakesOnlyTheDaysDigits) {
    const DailyLogs::Naming bare{"logs", "", ".", ""};
    for (const char* name : {"20240101", "20240101.1", "2024010", "202401011", "x20240101"})
        zqtest::writeFile(std::string("logs/") + name, "x");
    EXPECT_TRUE(_logs.Begin(bare, "20240102", 0, 1u << 20, Now()));
    EXPECT_THAT(Names(), ElementsAre("2024010", "202401011", "x20240101"));
}

TEST_F(DailyLogsTest, APrefixNamingAFolderIsPrunedLikeAnyOther) {
    const DailyLogs::Naming namings[] = {
        {"", "logs/G", ".", "log"},       // the prefix names the folder
        {"logs", "G", ".", "log"},        // the log path names it
        {"logs", "deeper/G", "_", ""},    // both, another separator, no suffix
        {"", "./logs/G", ".", "log"},
    };
    for (const DailyLogs::Naming& naming : namings) {
        std::filesystem::remove_all("logs");
        std::filesystem::create_directories("logs/deeper");
        // A file of the same name beside the folder is not the log's.
        zqtest::writeFile(DailyLogs::FileName({"", "G", naming.separator, naming.suffix}, Day(1)), "kept");
        for (int n = 1; n <= 11; ++n) zqtest::writeFile(DailyLogs::FileName(naming, Day(n)), "line\n");
        DailyLogs logs;
        EXPECT_TRUE(logs.Begin(naming, Day(11), 7, 1u << 30, Now())) << naming.prefix;
        for (int n = 1; n <= 11; ++n)
            EXPECT_EQ(zqtest::exists(DailyLogs::FileName(naming, Day(n))), n > 3) << naming.prefix << " " << Day(n);
        EXPECT_EQ(logs.OtherBytes(), 7u * 5) << naming.prefix;
        EXPECT_EQ(zqtest::readFile(DailyLogs::FileName({"", "G", naming.separator, naming.suffix}, Day(1))), "kept");
    }
}

TEST_F(DailyLogsTest, ShortOfRoomEarlierDaysGoOnlyAsFarAsThatMakesTheLineFit) {
    // Five lines of 10 bytes on a disk short of 1000 bytes, beside three earlier days.
    struct Case {
        const char* what;
        std::size_t dayBytes;  ///< what each earlier day holds
        bool filler;           ///< another program takes whatever is freed
        std::size_t left;      ///< earlier days left after the five lines
        bool fits;
    };
    const Case cases[] = {
        {"all of them would not make room: none goes", 300, false, 3, false},
        {"two of them make room: the newest stays", 600, false, 1, true},
        {"each makes room: only the oldest goes", 1200, false, 2, true},
        {"what is freed is taken by another program: one goes", 600, true, 2, false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(kNaming.directory);
        std::filesystem::create_directory(kNaming.directory);
        for (int n = 1; n <= 3; ++n) WriteDay(Day(n), c.dayBytes);
        DailyLogs logs;
        ASSERT_TRUE(logs.Begin(kNaming, Day(4), 7, 1u << 30, Now()));
        const auto removed = [] {
            std::intmax_t gone = 0;
            for (int n = 1; n <= 3; ++n) gone += zqtest::exists(DailyLogs::FileName(kNaming, Day(n))) ? 0 : 1;
            return gone;
        };
        const FileRotation::Balance balance = [&] {
            return c.filler ? std::intmax_t{-1000} : -1000 + removed() * static_cast<std::intmax_t>(c.dayBytes);
        };
        bool fits = false;
        for (int line = 0; line < 5; ++line) fits = logs.MakeRoom(10, balance);
        EXPECT_EQ(fits, c.fits) << c.what;
        std::size_t left = 0;
        for (int n = 1; n <= 3; ++n) left += zqtest::exists(DailyLogs::FileName(kNaming, Day(n))) ? 1 : 0;
        EXPECT_EQ(left, c.left) << c.what;
        EXPECT_EQ(logs.OtherBytes(), c.left * c.dayBytes) << c.what;
    }
}

}  // namespace
