/*
 * Checks what a log line looks like and where it goes. Write stamps the line, echoes it to the
 * console with a ':' prompt after it, and files it. While _preStart is set, lines gather in one
 * file in the current folder; the first line written after it is cleared moves them into a file
 * named by the UTC date. The fixture gives each test its own directory and log, with the echo off,
 * and most checks compare the file's lines with their stamps cut away.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "TarvinoxLog.h"
#include "TarvinoxLoggable.h"
#include "TestDirectory.h"
#include "TestFiles.h"

namespace {

using sturmetest::TestDirectory;
using zqtest::exists;
using zqtest::readFile;
using zqtest::readLines;

// The name is relative, so the tests depend on the current folder being the fixture's directory.
const char* const kPreStart = "Tarvinox.log";

// True when `line` starts with a stamp "YYYY.MM.DD hh:mm:ss.mmm" and a blank.
bool Stamped(const std::string& line) {
    // A 'd' stands for a digit and the rest must match as it is. Only the form is checked, so a
    // month of 99 would pass.
    const std::string form = "dddd.dd.dd dd:dd:dd.ddd ";
    if (line.size() < form.size()) return false;
    for (size_t i = 0; i < form.size(); ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (form[i] == 'd' ? !digit : line[i] != form[i]) return false;
    }
    return true;
}

// The text of a stamped line; "<not stamped>" when the line lacks the stamp.
std::string TextOf(const std::string& line) {
    // 24 is the length of the stamp with its blank, 11 characters for the date and 13 for the
    // time, and must change together with the form in Stamped.
    return Stamped(line) ? line.substr(24) : "<not stamped>";
}

// True when every character of `text` is a digit.
bool AllDigits(const std::string& text) {
    // An empty text is refused too, so a line that lost its number cannot pass.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Keeps the file's order. A line without a stamp turns into the marker text, so it fails a
// comparison instead of being skipped.
std::vector<std::string> TextsOf(const std::string& file) {
    std::vector<std::string> texts;
    for (const std::string& line : readLines(file)) texts.push_back(TextOf(line));
    return texts;
}

// Members are destroyed in reverse order, so _log, which may hold an open file, goes before _dir.
// Keep them declared in this order.
class TarvinoxLogTest : public ::testing::Test {
protected:
    TestDirectory _dir;
    TarvinoxLog _log;

    void SetUp() override {
        ASSERT_FALSE(_dir.Path().empty());
        // A new log echoes by default, which would mix its lines and prompts into the test output.
        _log._consoleEcho = false;
    }
};

TEST_F(TarvinoxLogTest, StartsWithTheDocumentedDefaults) {
    // A log of its own is needed here, because SetUp has already changed the echo setting of the
    // fixture's.
    TarvinoxLog log;
    EXPECT_EQ(log._separator, ".");
    EXPECT_TRUE(log._consoleEcho);
    EXPECT_TRUE(log._fileLogging);
    EXPECT_TRUE(log._preStart);
    EXPECT_EQ(log._level, TarvinoxLog::kInfo);
    EXPECT_FALSE(log._syslog);
    EXPECT_TRUE(log._directory.empty() && log._prefix.empty() && log._suffix.empty());
    EXPECT_FALSE(log._preStartFile.IsOpen());
    // An echoing log writes to the console when it is destroyed, so the echo is turned off before
    // the test ends.
    log._consoleEcho = false;
}

TEST_F(TarvinoxLogTest, InitRestoresDefaultsButKeepsTheFileNameParts) {
    // Each field gets a value other than its default, so one that Init forgot would show. The
    // level, for instance, must go from 7 back to 3.
    _log._level = 7;
    _log._syslog = true;
    _log._preStart = false;
    _log._separator = "_";
    _log._directory = "d";
    _log._prefix = "p";
    _log._suffix = "s";
    _log.Init();
    EXPECT_EQ(_log._level, 3u);
    EXPECT_FALSE(_log._syslog);
    EXPECT_TRUE(_log._preStart);
    EXPECT_EQ(_log._separator, ".");
    EXPECT_EQ(_log._directory + _log._prefix + _log._suffix, "dps");
    _log._consoleEcho = false;
}

TEST_F(TarvinoxLogTest, FirstLineCreatesThePreStartFileAndEchoesWithAPrompt) {
    _log._consoleEcho = true;
    testing::internal::CaptureStdout();
    _log.Write("TQ0001I first line");
    const std::string console = testing::internal::GetCapturedStdout();
    _log._consoleEcho = false;

    ASSERT_GE(console.size(), 3u);
    // The carriage return goes back to the start of the line, so that the new line overwrites the
    // ':' left by the one before.
    EXPECT_EQ(console.front(), '\r');
    EXPECT_EQ(console.substr(console.size() - 2), "\n:");
    // Taking 3 off the size drops the leading return and the closing newline and prompt. Further
    // down only 2 are taken off, which keeps the newline and so matches the file byte for byte.
    EXPECT_EQ(TextOf(console.substr(1, console.size() - 3)), "TQ0001I first line") << console;
    ASSERT_TRUE(exists(kPreStart));
    EXPECT_EQ(TextsOf(kPreStart), std::vector<std::string>{"TQ0001I first line"});
    EXPECT_EQ(console.substr(1, console.size() - 2) , readFile(kPreStart))
        << "console and file carry the same stamped line";
}

TEST_F(TarvinoxLogTest, PreStartFileIsTruncatedByTheProcessesFirstLineAndKeptOpen) {
    { std::ofstream(kPreStart) << "left by an earlier run\n"; }
    // Only the first write empties the file: the old content is gone, and the second line is added
    // after the first.
    _log.Write("one");
    _log.Write("two");
    EXPECT_EQ(TextsOf(kPreStart), (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(_log._preStartFile.IsOpen());
}

TEST_F(TarvinoxLogTest, FirstDatedLineMergesThePreStartFileThenRemovesIt) {
    _log.Write("early 1");
    _log.Write("early 2");
    ASSERT_EQ(mkdir("logs", 0755), 0);
    _log._directory = _dir.Path() + "/logs";
    _log._prefix = "dev";
    _log._suffix = "log";
    _log._preStart = false;

    // The date is read before and after writing, since midnight UTC may fall in between. The file
    // may then carry either day's name.
    const std::string before = zqtest::utcDay();
    _log.Write("dated 1");
    _log.Write("dated 2");
    const std::string after = zqtest::utcDay();

    std::string name = _log._directory + "/dev." + before + ".log";
    if (!exists(name)) name = _log._directory + "/dev." + after + ".log";
    ASSERT_TRUE(exists(name));
    // The early lines must come first and in their own order, ahead of the line that caused the
    // merge.
    EXPECT_EQ(TextsOf(name), (std::vector<std::string>{"early 1", "early 2", "dated 1", "dated 2"}));
    EXPECT_FALSE(exists(kPreStart));
    EXPECT_FALSE(_log._preStartFile.IsOpen());
    EXPECT_FALSE(_log._logFile.IsOpen()) << "the dated file is open only while a line is written";
}

TEST_F(TarvinoxLogTest, DatedFileNameJoinsOnlyTheGivenParts) {
    struct Case {
        const char* directory;
        const char* prefix;
        const char* suffix;
        const char* separator;
        std::string expected;  // "%" stands for the UTC date
    };
    ASSERT_EQ(mkdir("sub", 0755), 0);
    // The separator stands only between parts that are present: without a suffix the name is
    // "dev.%", with no dot at its end. An empty directory means the current folder, and a given
    // one needs no slash of its own.
    const std::vector<Case> cases = {
        {"", "dev", "", ".", "dev.%"},
        {"", "", "log", ".", "%.log"},
        {"", "", "", ".", "%"},
        {"sub", "dev", "log", "_", "sub/dev_%_log"},
        {"sub", "", "txt", "-", "sub/%-txt"},
    };
    _log._preStart = false;
    // One log serves all the rows, so the name has to be built again from the current parts for
    // each line.
    for (const Case& c : cases) {
        _log._directory = c.directory;
        _log._prefix = c.prefix;
        _log._suffix = c.suffix;
        _log._separator = c.separator;
        const std::string before = zqtest::utcDay();
        _log.Write(c.expected);
        const std::string after = zqtest::utcDay();
        std::string name = c.expected;
        name.replace(name.find('%'), 1, before);
        std::string other = c.expected;
        other.replace(other.find('%'), 1, after);
        EXPECT_TRUE(exists(name) || exists(other)) << name;
    }
}

TEST_F(TarvinoxLogTest, LineThatCannotBeFiledStillReachesTheConsole) {
    _log._preStart = false;
    // The folder does not exist, so the dated file cannot be opened; the echo must not depend on
    // that.
    _log._directory = _dir.Path() + "/missing";
    _log._consoleEcho = true;
    testing::internal::CaptureStdout();
    _log.Write("lost from the file");
    const std::string console = testing::internal::GetCapturedStdout();
    _log._consoleEcho = false;
    EXPECT_NE(console.find("lost from the file\n:"), std::string::npos);
}

TEST_F(TarvinoxLogTest, NoFileAndNoConsoleWritesNothing) {
    _log._fileLogging = false;
    testing::internal::CaptureStdout();
    _log.Write("nowhere");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // With file logging off, not even an empty pre-start file may appear.
    EXPECT_FALSE(exists(kPreStart));
}

TEST_F(TarvinoxLogTest, LevelGatedHelpersWriteOnlyLinesAtOrBelowTheLogsLevel) {
    // Lower numbers are more severe. At level 2 the helpers write levels 1 and 2 and drop 3 and
    // above.
    _log._level = TarvinoxLog::kWarning;
    TarvinoxLog::WriteAtLevel(&_log, 3, "info: dropped");
    TarvinoxLog::WriteAtLevel(&_log, 2, "warning: written");
    // A null text still gives a line, an empty one. With an argument the result is the same, and
    // the argument is dropped.
    TarvinoxLog::WriteAtLevel(&_log, 1, nullptr);
    TarvinoxLog::WriteAtLevelWithArg(&_log, 2, "text", std::string("arg"));
    // The braced types choose between the signed and unsigned overloads; 4294967295 taken as
    // signed would print as -1.
    TarvinoxLog::WriteAtLevelWithArg(&_log, 2, "signed", int32_t{-5});
    TarvinoxLog::WriteAtLevelWithArg(&_log, 2, "unsigned", uint32_t{4294967295u});
    TarvinoxLog::WriteAtLevelWithArg(&_log, 3, "dropped", int32_t{1});
    TarvinoxLog::WriteAtLevelWithArg(&_log, 1, nullptr, std::string("no text"));
    TarvinoxLog::DetailWithArg(&_log, "detail: dropped", std::string("x"));
    TarvinoxLog::ErrorWithArg(&_log, "TQ1386E failed", int32_t{13});
    TarvinoxLog::ErrorWithArg(&_log, "TQ1387E named", "name");
    // A null log is ignored, so callers need not check the pointer before using this helper.
    TarvinoxLog::WriteAtLevel(nullptr, 1, "no log: nothing happens");
    LogWithDetail(&_log, 3, "dropped", "x");
    LogWithDetail(&_log, 2, "message", "detail");
    LogWithDetail(&_log, 2, "no detail", nullptr);
    LogWithDetail(&_log, 2, nullptr, "no message");
    EXPECT_EQ(TextsOf(kPreStart), (std::vector<std::string>{
                                      "warning: written",
                                      "",
                                      "text (arg)",
                                      "signed (-5)",
                                      "unsigned (4294967295)",
                                      "",
                                      "TQ1386E failed (13)",
                                      "TQ1387E named (name)",
                                      "message (detail)",
                                      "no detail (",
                                      "",
                                  }));
}

TEST_F(TarvinoxLogTest, DetailHelperWritesAtLevelFiveAndLevelZeroIsSilent) {
    _log._level = TarvinoxLog::kDetail;
    TarvinoxLog::DetailWithArg(&_log, "detail", std::string("5"));
    TarvinoxLog::WriteAtLevel(&_log, 6, "trace: dropped");
    // Level 0 lies below every level used here, so even errors at level 1 are dropped, and the
    // file keeps only the detail line.
    _log._level = TarvinoxLog::kSilent;
    TarvinoxLog::ErrorWithArg(&_log, "error: dropped", int32_t{1});
    LogWithDetail(&_log, 1, "error: dropped", "x");
    EXPECT_EQ(TextsOf(kPreStart), std::vector<std::string>{"detail (5)"});
}

TEST_F(TarvinoxLogTest, SetSyslogSupportConfirmsFromTheInfoLevelUp) {
    TarvinoxLoggable loggable;
    // Without this the confirmation would go to g_Log, not to the file read below.
    loggable._log = &_log;
    // At level 2 the call writes no confirmation, so the single line in the file comes from the
    // second call, at level 3.
    _log._level = 2;
    loggable.SetSyslogSupport(false);
    _log._level = 3;
    loggable.SetSyslogSupport(false);
    EXPECT_FALSE(_log._syslog);
    EXPECT_EQ(TextsOf(kPreStart), std::vector<std::string>{"TQD030I syslogsupport set to (0)"});
}

TEST_F(TarvinoxLogTest, ConcurrentWritersNeverInterleaveLines) {
    // Four writers with 200 lines each must leave exactly 800 lines, so a lost or split line
    // already shows in the count.
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([this, t] {
            for (int i = 0; i < kLines; ++i) _log.Write("writer " + std::to_string(t) + " line " + std::to_string(i));
        });
    for (std::thread& w : writers) w.join();
    const std::vector<std::string> texts = TextsOf(kPreStart);
    ASSERT_EQ(texts.size(), static_cast<size_t>(kThreads * kLines));
    for (const std::string& text : texts) {
        EXPECT_EQ(text.compare(0, 7, "writer "), 0) << text;
        EXPECT_EQ(text.compare(8, 6, " line "), 0) << text;
        EXPECT_TRUE(AllDigits(text.substr(14))) << text;
    }
}

TEST_F(TarvinoxLogTest, DestructorClearsThePromptWhenEchoing) {
    testing::internal::CaptureStdout();
    {
        // The inner block ends the log's life while output is still captured. Return, blank,
        // return wipes the ':' and leaves the cursor at the start of the line.
        TarvinoxLog echoing;
        echoing._fileLogging = false;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\r \r");
}

TEST(TarvinoxLoggable, PointsAtTheProcessLogAndClearsItsFailureRecord) {
    TarvinoxLoggable loggable;
    EXPECT_EQ(loggable._log, &g_Log);
    EXPECT_EQ(loggable._lastError, 0);
    EXPECT_EQ(loggable._lastSystemError, 0);
    // Values other than zero, and a null log pointer, make it visible which fields Init resets and
    // which it leaves.
    loggable._lastError = 1352;
    loggable._lastSystemError = 2;
    loggable._log = nullptr;
    TarvinoxLoggable& self = loggable.Init();
    // Init returns the object itself, so a call can be chained onto it.
    EXPECT_EQ(&self, &loggable);
    EXPECT_EQ(loggable._lastError, 0);
    EXPECT_EQ(loggable._lastSystemError, 0);
    EXPECT_EQ(loggable._log, nullptr) << "Init leaves the log pointer alone";
}

}  // namespace
