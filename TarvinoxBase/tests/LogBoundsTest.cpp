// What a peer can make the log write stays bounded: its text is quoted as a short prefix
// with its length, a line is cut, the lines a second are limited and the next line says how
// many were left out, and a log file is rotated at a size with one older copy kept. A log
// opens only a regular file: a FIFO or a link at its name holds nothing up and leads no line
// elsewhere, and every line that reaches no file is counted.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "DailyLogs.h"
#include "FileRotation.h"
#include "LinkSwapper.h"
#include "ProcessStatus.h"
#include "TarvinoxLog.h"
#include "TestDirectory.h"
#include "TestFiles.h"
#include "Watchdog.h"

namespace {

using sturmetest::TestDirectory;
using zqtest::exists;
using zqtest::readFile;
using zqtest::readLines;

const char* const kLogBoundsPreStart = "Tarvinox.log";
const std::size_t kMiB = 1024 * 1024;

std::uintmax_t SizeOf(const std::string& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    return error ? 0 : size;
}

/// The text of a stamped line.
std::string LogBoundsTextOf(const std::string& line) {
    return line.size() > 24 ? line.substr(24) : line;
}

class LogBoundsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(_dir.Path().empty());
        _log._consoleEcho = false;
    }
    /// The dated file of today, in the test folder.
    std::string Dated() {
        _log._preStart = false;
        _log._prefix = "device";
        _log._suffix = "log";
        _log.Write("TQ0001I dated");
        for (const auto& entry : std::filesystem::directory_iterator("."))
            if (entry.path().filename().string().rfind("device.", 0) == 0) return entry.path().filename().string();
        return "<no dated file>";
    }

    TestDirectory _dir;
    TarvinoxLog _log;
};

TEST(PeerTextTest, KeepsAShortPrefixWithTheWholeLengthAndNoLineBreak) {
    const std::string prefix(TarvinoxLog::kPeerTextBytes, 'v');
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"", ""},
        {"/mix/gain", "/mix/gain"},
        {prefix, prefix},
        {prefix + "w", prefix + "... (65 bytes)"},
        {std::string(kMiB, 'v'), prefix + "... (1048576 bytes)"},
        {"two\nlines\r\x7f", "two?lines??"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& c : cases) EXPECT_EQ(TarvinoxLog::PeerText(c.text), c.shown) << c.text.substr(0, 20);
    EXPECT_EQ(TarvinoxLog::PeerText(static_cast<const char*>(nullptr)), "");
}

TEST_F(LogBoundsTest, OneLineOfAMegabyteAddsAFewKilobytesToTheFileAndTheConsole) {
    const std::string value(kMiB, 'x');
    for (const bool preStart : {true, false}) {
        const std::string file = preStart ? kLogBoundsPreStart : Dated();
        _log._preStart = preStart;
        const std::uintmax_t before = SizeOf(file);
        _log._consoleEcho = true;
        testing::internal::CaptureStdout();
        TarvinoxLog::ErrorWithArg(&_log, "TQ7501E Unable to set", "path: /p; value:" + value);
        const std::string console = testing::internal::GetCapturedStdout();
        _log._consoleEcho = false;
        EXPECT_LT(console.size(), 4096u) << preStart;
        EXPECT_LT(SizeOf(file) - before, 4096u) << preStart;
        const std::vector<std::string> lines = readLines(file);
        ASSERT_FALSE(lines.empty());
        const std::string text = LogBoundsTextOf(lines.back());
        EXPECT_EQ(text.rfind("TQ7501E Unable to set (path: /p; value:xxx", 0), 0u) << text.substr(0, 60);
        EXPECT_NE(text.find("(" + std::to_string(value.size() + 40) + " bytes)"), std::string::npos)
            << "the line says how long it was";
    }
}

TEST_F(LogBoundsTest, AFloodIsLimitedSaysHowManyLinesItLeftOutAndTheNextFailureIsLogged) {
    const std::string file = Dated();
    const std::string line = "TQ7501E Unable to set (path: /p; value:" + std::string(200, 'x') + ")";
    _log._consoleEcho = true;
    testing::internal::CaptureStdout();
    constexpr int kLines = 100000;
    for (int i = 0; i < kLines; ++i) _log.Write(line);
    const std::string console = testing::internal::GetCapturedStdout();
    // The flood ends; a while later comes a failure of another kind.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    TarvinoxLog::ErrorWithArg(&_log, "TQ7050E Error while adding listener", std::string("after the flood"));
    _log._consoleEcho = false;

    std::cout << kLines << " lines of " << line.size() << " bytes: " << console.size() << " bytes on the console, "
              << SizeOf(file) << " in the file\n";
    EXPECT_LT(console.size(), 2 * kMiB);
    EXPECT_LT(SizeOf(file), 2 * kMiB);
    const std::vector<std::string> lines = readLines(file);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(LogBoundsTextOf(lines.back()), "TQ7050E Error while adding listener (after the flood)");
    const std::string notePrefix = "TQ8002W Log lines left out (";
    EXPECT_EQ(LogBoundsTextOf(lines[lines.size() - 2]).rfind(notePrefix, 0), 0u) << lines[lines.size() - 2];
    // Every line of the flood is either in the file or counted in a note.
    long written = 0;
    long leftOut = 0;
    for (const std::string& stamped : lines) {
        const std::string text = LogBoundsTextOf(stamped);
        if (text == line) ++written;
        if (text.rfind(notePrefix, 0) == 0) leftOut += std::atol(text.c_str() + notePrefix.size());
    }
    EXPECT_EQ(written + leftOut, kLines);
    EXPECT_GT(leftOut, kLines / 2);
}

TEST_F(LogBoundsTest, AFloodOfOneKindHidesNoLineOfAnotherAndTheNoteNamesIt) {
    const std::string file = Dated();
    const std::string flood = "TQ2400I received GETCONFIG request";
    constexpr int kLines = 100000;
    constexpr int kEvents = 20;
    for (int i = 0; i < kLines; ++i) {
        _log.Write(flood);
        if (i % (kLines / kEvents) == kLines / kEvents - 1) {
            TarvinoxLog::WriteAtLevel(&_log, TarvinoxLog::kInfo, "TQ2400I Common configuration updated");
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    _log.Write("TQ7832I Preset recall completed (p1)");
    const std::vector<std::string> lines = readLines(file);
    long flooded = 0, events = 0, leftOut = 0;
    const std::string notePrefix = "TQ8002W Log lines left out (";
    for (const std::string& stamped : lines) {
        const std::string text = LogBoundsTextOf(stamped);
        if (text == flood) ++flooded;
        if (text == "TQ2400I Common configuration updated") ++events;
        if (text.rfind(notePrefix, 0) == 0) {
            leftOut += std::atol(text.c_str() + notePrefix.size());
            EXPECT_NE(text.find(" of them \"" + flood + "\")"), std::string::npos) << text;
        }
    }
    std::cout << kLines << " lines of one kind: " << flooded << " written, " << leftOut << " left out; " << events
              << " of " << kEvents << " lines of another kind written\n";
    EXPECT_EQ(events, kEvents);
    EXPECT_EQ(flooded + leftOut, kLines);
    EXPECT_LT(flooded, kLines / 10);
    EXPECT_EQ(LogBoundsTextOf(lines.back()), "TQ7832I Preset recall completed (p1)");
}

TEST_F(LogBoundsTest, EchoedTextCountsAsALineOfTheRate) {
    _log._lineBurst = 3;
    _log._linesPerSecond = 1;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 10; ++i) _log.Echo("echo\n");
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console, "echo\necho\necho\n");
}

TEST_F(LogBoundsTest, AFileAboutToPassItsSizeBecomesItsOlderCopyAndTheNewestLinesStay) {
    _log._rotateBytes = 10000;
    // A thousand lines of one kind at once: the rate, which would leave some out, is off.
    _log._linesPerSecond = 0;
    for (const bool preStart : {true, false}) {
        const std::string file = preStart ? kLogBoundsPreStart : Dated();
        _log._preStart = preStart;
        for (int i = 0; i < 500; ++i) _log.Write("TQ0002I line " + std::to_string(i) + std::string(60, '.'));
        EXPECT_LE(SizeOf(file), 10000u) << file;
        EXPECT_LE(SizeOf(FileRotation::OlderName(file)), 10000u) << file;
        EXPECT_GT(SizeOf(FileRotation::OlderName(file)), 9000u) << file;
        // A rotation that failed leaves a file empty: the test says so and goes on.
        const std::vector<std::string> lines = readLines(file);
        const std::vector<std::string> older = readLines(FileRotation::OlderName(file));
        ASSERT_FALSE(lines.empty()) << file;
        ASSERT_FALSE(older.empty()) << FileRotation::OlderName(file);
        EXPECT_EQ(LogBoundsTextOf(lines.back()), "TQ0002I line 499" + std::string(60, '.')) << file;
        EXPECT_EQ(LogBoundsTextOf(older.back()).rfind("TQ0002I line ", 0), 0u) << FileRotation::OlderName(file);
    }
    // The pre-start file and its copy went into the dated file, older lines first.
    EXPECT_FALSE(exists(kLogBoundsPreStart));
    EXPECT_FALSE(exists(FileRotation::OlderName(kLogBoundsPreStart)));
}

/// A disk that holds `capacity` bytes for a log, and `taken` of them for something else.
struct LogDisk {
    std::string name;
    std::uintmax_t capacity;
    std::uintmax_t taken = 0;

    /// What the log may still add; less than 0 when the disk is short by that much.
    std::intmax_t Balance() const {
        const std::uintmax_t used = taken + SizeOf(name) + SizeOf(FileRotation::OlderName(name));
        return static_cast<std::intmax_t>(capacity) - static_cast<std::intmax_t>(used);
    }
    /// Appends `line` as a log does; false when it was left out.
    bool Write(const std::string& line) {
        bool rotated = false;
        if (!FileRotation::Prepare(AT_FDCWD, name, line.size() + 1, FileRotation::kDefaultBytes,
                                   [this] { return Balance(); }, rotated))
            return false;
        std::ofstream(name, std::ios::app) << line << '\n';
        return true;
    }
};

TEST(LogRoomTest, OnADiskShortOfRoomALogKeepsItsNewestHalfAndGoesOn) {
    TestDirectory dir;
    LogDisk disk{"short.log", 20000};
    int leftOut = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string line = "TQ0004I line " + std::to_string(i) + std::string(80, '.');
        if (!disk.Write(line)) {
            ++leftOut;
            continue;
        }
        const std::uintmax_t held = SizeOf(disk.name) + SizeOf(FileRotation::OlderName(disk.name));
        ASSERT_LE(held, disk.capacity) << i;
        const std::vector<std::string> lines = readLines(disk.name);
        ASSERT_FALSE(lines.empty()) << i;
        ASSERT_EQ(lines.back(), line) << i;
        // Past its first fill, the log holds at least the newest half of what it may.
        if (i > 400) { ASSERT_GE(held, disk.capacity / 2 - 200) << i; }
    }
    EXPECT_EQ(leftOut, 0);
    // Something else takes most of the disk: the log gives up its older copy only for a line
    // that then fits, and keeps the rest of what it holds however many lines find no room.
    disk.taken = 15000;
    std::uintmax_t held = 0;
    for (int i = 0; i < 500; ++i) {
        const std::string line = "TQ0005I after " + std::to_string(i) + std::string(80, '.');
        const bool written = disk.Write(line);
        held = SizeOf(disk.name) + SizeOf(FileRotation::OlderName(disk.name));
        ASSERT_GT(held, 0u) << i;
        if (written) { ASSERT_EQ(readLines(disk.name).back(), line) << i; }
        if (written) { ASSERT_LE(held + disk.taken, disk.capacity) << i; }
    }
    // Settled in what is left, the log holds at least the newest half of it again.
    EXPECT_GE(held, (disk.capacity - disk.taken) / 2 - 200);
    // Room returns: the log goes on in the same file.
    disk.taken = 0;
    ASSERT_TRUE(disk.Write("TQ0005I room again"));
    EXPECT_EQ(readLines(disk.name).back(), "TQ0005I room again");
}

TEST(LogRoomTest, ShortOfRoomALogKeepsItsFileAndItsCopyAndGoesOnWhenRoomReturns) {
    // Another program filled the disk: it lacks `short` bytes beyond the line. Only a
    // rotation whose older copy frees enough makes room; the log never removes or empties
    // its file or its copy to make it, and never gives up lines to write nothing.
    struct Case {
        const char* what;
        std::size_t file;       ///< bytes in the file
        std::size_t copy;       ///< bytes in its older copy
        std::size_t short_;     ///< what the disk lacks beyond the line
        bool rotates;           ///< the copy makes room: the file becomes the copy, the line fits
    };
    const Case cases[] = {
        {"no copy", 400000, 0, 1, false},
        {"no copy, far short", 400000, 0, 4000000, false},
        {"a copy smaller than the file, which frees enough", 400000, 100000, 1, true},
        {"a copy smaller than the file, far short", 400000, 100000, 4000000, false},
        {"a copy larger than the file, which frees enough", 100000, 300000, 1, true},
        {"a copy larger than the file, far short", 100000, 300000, 400000, false},
        {"a file that holds nothing", 0, 0, 1, false},
        {"a copy that frees more than the disk lacks", 400000, 300000, 100000, true},
    };
    for (const Case& c : cases) {
        TestDirectory dir;
        const std::string name = "short.log";
        const std::string older = FileRotation::OlderName(name);
        if (c.file > 0) zqtest::writeFile(name, std::string(c.file - 1, 'f') + "\n");
        if (c.copy > 0) zqtest::writeFile(older, std::string(c.copy - 1, 'c') + "\n");
        const std::string line = "TQ0006I no room";
        LogDisk disk{name, 16 * kMiB};
        disk.taken = disk.capacity - (c.file + c.copy + line.size() + 1) + c.short_;
        const std::string file = readFile(name);
        const std::string copy = readFile(older);
        EXPECT_EQ(disk.Write(line), c.rotates) << c.what;
        EXPECT_EQ(exists(name), c.file > 0 || c.rotates) << c.what;
        EXPECT_EQ(exists(older), c.copy > 0) << c.what;
        if (c.rotates) {
            EXPECT_EQ(readFile(older), file) << c.what;
            EXPECT_EQ(readFile(name), line + "\n") << c.what;
            continue;
        }
        EXPECT_EQ(readFile(name), file) << c.what;
        EXPECT_EQ(readFile(older), copy) << c.what;
        // Room returns: the next line goes into the file, after what it held.
        disk.taken = 0;
        EXPECT_TRUE(disk.Write("TQ0006I room again")) << c.what;
        EXPECT_EQ(readFile(name), file + "TQ0006I room again\n") << c.what;
        EXPECT_EQ(readFile(older), copy) << c.what;
    }
}


TEST(LogRoomTest, APipeInPlaceOfTheLogIsNeitherWeighedNorRotated) {
    TestDirectory dir;
    ASSERT_EQ(mkfifo("pipe.log", 0600), 0);
    bool rotated = true;
    EXPECT_TRUE(FileRotation::Prepare(AT_FDCWD, "pipe.log", 100, 10, [] { return std::uintmax_t{0}; }, rotated));
    EXPECT_FALSE(rotated);
    EXPECT_TRUE(std::filesystem::is_fifo("pipe.log"));
}

TEST_F(LogBoundsTest, FortyEarlierDaysOfDailyFilesComeBackWithinTheTotalsAtTheFirstDatedLine) {
    std::filesystem::create_directory("logs");
    // Forty days of January 2020, each file of 8 MiB (held sparse: only the size counts).
    for (int day = 1; day <= 31 + 9; ++day) {
        const std::string date = day <= 31 ? "202001" + std::string(day < 10 ? "0" : "") + std::to_string(day)
                                           : "2020020" + std::to_string(day - 31);
        std::ofstream("logs/device." + date + ".log").close();
        std::filesystem::resize_file("logs/device." + date + ".log", 8 * kMiB);
    }
    _log._keepDays = 7;
    _log._keepBytes = 64 * kMiB;
    _log._preStart = false;
    _log._directory = "logs";
    _log._prefix = "device";
    _log._suffix = "log";
    _log.Write("TQ0001I dated");
    std::vector<std::string> names = zqtest::folderNames("logs");
    ASSERT_EQ(names.size(), 8u);
    // The newest seven earlier days stay, 56 MiB with today's file, which holds the line.
    EXPECT_EQ(names.front(), "device.20200203.log");
    EXPECT_EQ(names[6], "device.20200209.log");
    EXPECT_GT(names.back(), "device.20200209.log");
    EXPECT_NE(readFile("logs/" + names.back()).find("TQ0001I dated"), std::string::npos);
    // A tighter total of bytes keeps fewer, at the next start.
    TarvinoxLog next;
    next._consoleEcho = false;
    next._preStart = false;
    next._directory = "logs";
    next._prefix = "device";
    next._suffix = "log";
    next._keepBytes = 20 * kMiB;
    next.Write("TQ0007I next start");
    names = zqtest::folderNames("logs");
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names.front(), "device.20200208.log");
}

TEST_F(LogBoundsTest, APreStartCopyOfAnEarlierRunIsNotMerged) {
    { std::ofstream(FileRotation::OlderName(kLogBoundsPreStart)) << "left by an earlier run\n"; }
    _log.Write("TQ0003I this run");
    const std::string file = Dated();
    EXPECT_EQ(readFile(file).find("earlier run"), std::string::npos);
    EXPECT_FALSE(exists(FileRotation::OlderName(kLogBoundsPreStart)));
}

TEST_F(LogBoundsTest, AStartUpFileWhoseNameWentAwayIsOpenedAnewBeforeTheNextLine) {
    // Another program (galvesk starting in the same folder merges and removes it), or a hand,
    // takes the name away while the log holds the file open.
    const struct {
        const char* what;
        void (*takeAway)();
    } cases[] = {
        {"removed", [] { std::filesystem::remove(kLogBoundsPreStart); }},
        {"renamed", [] { std::filesystem::rename(kLogBoundsPreStart, "elsewhere.log"); }},
        {"replaced", [] {
             { std::ofstream("replacement") << "another program's line\n"; }
             std::filesystem::rename("replacement", kLogBoundsPreStart);
         }},
    };
    for (const auto& c : cases) {
        TestDirectory dir;
        TarvinoxLog log;
        log._consoleEcho = false;
        log.Write("TQ0013I before");
        c.takeAway();
        log.Write("TQ0013I after");
        const std::vector<std::string> lines = readLines(kLogBoundsPreStart);
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_EQ(LogBoundsTextOf(lines.back()), "TQ0013I after") << c.what;
        EXPECT_EQ(zqtest::removedFilesHeld(::getpid(), std::filesystem::current_path().string() + "/"),
                  std::vector<std::string>())
            << c.what;
        if (exists("elsewhere.log")) { EXPECT_EQ(readFile("elsewhere.log").find("after"), std::string::npos) << c.what; }
    }
}

TEST_F(LogBoundsTest, AFifoALinkOrNoFolderAtALogsNameTakesNoLineAndEveryLineLeftOutIsCounted) {
    struct Case {
        const char* what;
        const char* name;  ///< where the log writes; "" for the dated file, "logs" for its folder
        bool fifo;         ///< a FIFO there, else a link to "elsewhere" (no folder for "logs")
    };
    const Case cases[] = {
        {"a FIFO at the start-up file", kLogBoundsPreStart, true},
        {"a link at the start-up file", kLogBoundsPreStart, false},
        {"a FIFO at the dated file", "", true},
        {"a link at the dated file", "", false},
        {"the dated file's folder removed", "logs", false},
    };
    for (const Case& c : cases) {
        TestDirectory dir;
        std::filesystem::create_directory("logs");
        TarvinoxLog log;
        log._consoleEcho = false;
        const bool dated = std::string(c.name) != kLogBoundsPreStart;
        log._preStart = !dated;
        log._directory = "logs";
        log._prefix = "device";
        log._suffix = "log";
        log.Write("TQ0015I before");
        const std::string file = dated ? "logs/device." + zqtest::utcDay() + ".log" : std::string(kLogBoundsPreStart);
        zqtest::writeFile("elsewhere", "kept\n");
        std::filesystem::remove(file);
        if (std::string(c.name) == "logs") {
            std::filesystem::remove_all("logs");
        } else if (c.fifo) {
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0) << c.what;
        } else {
            std::filesystem::create_symlink(dated ? "../elsewhere" : "elsewhere", file);
        }
        {
            sturmetest::Watchdog watchdog;
            for (int i = 0; i < 4; ++i) log.Write("TQ0015I no file " + std::to_string(i));
        }
        EXPECT_EQ(readFile("elsewhere"), "kept\n") << c.what;
        struct stat status {};
        if (std::string(c.name) != "logs") {
            ASSERT_EQ(::lstat(file.c_str(), &status), 0) << c.what;
            EXPECT_TRUE(c.fifo ? S_ISFIFO(status.st_mode) : S_ISLNK(status.st_mode)) << c.what << ": left as it is";
        }
        // The name is the log's again: the next line says how many were left out.
        std::filesystem::create_directory("logs");
        std::filesystem::remove(file);
        log.Write("TQ0015I after");
        const std::vector<std::string> lines = readLines(file);
        ASSERT_EQ(lines.size(), 2u) << c.what;
        EXPECT_EQ(LogBoundsTextOf(lines[0]), "TQ8003W Log lines left out, their file could not be opened (4)") << c.what;
        EXPECT_EQ(LogBoundsTextOf(lines[1]), "TQ0015I after") << c.what;
    }
}

TEST_F(LogBoundsTest, ASuffixNamingAFolderLeadsNoLineOrRotationThroughALinkThere) {
    // A suffix with a folder part names a folder of its own for each day, which no one
    // makes: another program that puts a link there has no line written, nor file rotated,
    // where it leads.
    std::filesystem::create_directory("elsewhere");
    zqtest::writeFile("elsewhere/log", "kept\n");
    TarvinoxLog log;
    log._consoleEcho = false;
    log._preStart = false;
    log._prefix = "device";
    log._suffix = "x/log";
    log._rotateBytes = 10;
    std::filesystem::create_directory_symlink("elsewhere", "device." + zqtest::utcDay() + ".x");
    for (int i = 0; i < 4; ++i) log.Write("TQ0015I through a link " + std::to_string(i));
    EXPECT_EQ(zqtest::folderNames("elsewhere"), std::vector<std::string>{"log"});
    EXPECT_EQ(readFile("elsewhere/log"), "kept\n");
}

TEST_F(LogBoundsTest, TheMergeOfTheStartUpFileTakesNoLinkAndLeavesTheFilesItDidNotTake) {
    // A link at the start-up file's older copy, and one at the start-up file made after the
    // log opened it: neither is read nor removed, nor the files they name touched.
    zqtest::writeFile("elsewhere", "another file's line\n");
    _log.Write("TQ0016I early");
    std::filesystem::create_symlink("elsewhere", FileRotation::OlderName(kLogBoundsPreStart));
    const std::string file = Dated();
    const std::vector<std::string> lines = readLines(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(LogBoundsTextOf(lines[0]), "TQ0016I early");
    EXPECT_EQ(LogBoundsTextOf(lines[1]), "TQ0001I dated");
    EXPECT_TRUE(std::filesystem::is_symlink(FileRotation::OlderName(kLogBoundsPreStart)));
    EXPECT_EQ(readFile("elsewhere"), "another file's line\n");
    EXPECT_FALSE(exists(kLogBoundsPreStart));
}

TEST_F(LogBoundsTest, APipeOrALinkInPlaceOfTheFileIsNeverRenamedAway) {
    std::filesystem::create_directory("elsewhere");
    { std::ofstream("elsewhere/target") << std::string(20000, 'o') << '\n'; }
    std::filesystem::create_symlink("elsewhere/target", "linked");
    // The link is what moves: the file it names keeps its name and its contents.
    EXPECT_TRUE(FileRotation::RotateWhenDue(AT_FDCWD, "linked", 10, 10000));
    EXPECT_TRUE(std::filesystem::is_symlink("linked.1"));
    EXPECT_EQ(SizeOf("elsewhere/target"), 20001u);
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    EXPECT_FALSE(FileRotation::RotateWhenDue(AT_FDCWD, "pipe", 10, 0));
    EXPECT_TRUE(std::filesystem::is_fifo("pipe"));
    EXPECT_FALSE(FileRotation::RotateWhenDue(AT_FDCWD, "missing", 10, 0));
}

TEST(LogFolderTest, WhatAnotherProgramSwapsForALinkTakesNoLineRotationOrRemovalOutside) {
    // Another program swaps in a link: at one of the log's names (today's file for a write,
    // its older copy for a rotation, an earlier day's file for the pruning), for the log
    // folder once the log opened it, or, again and again, for the folder under it that the
    // prefix names; or it removes that folder and puts a link in its place. Nothing outside
    // is written, renamed or removed, and the log goes on in the folder it opened, or in
    // the one made again at its place.
    using Swap = sturmetest::LogFolderSwap;
    enum class Operation { kWrite, kRotate, kRemoveEarlierDays };
    const DailyLogs::Naming naming{"logs", "sub/device", ".", "log"};
    const std::string today = zqtest::utcDay();
    const std::string file = DailyLogs::NameIn(naming, today);
    const std::time_t now = std::time(nullptr) + 3600;
    for (const Swap swap : {Swap::kLinkAtAName, Swap::kLogFolderForALink, Swap::kFolderUnderItInALoop,
                            Swap::kRemovedFolderForALink}) {
        for (const Operation operation : {Operation::kWrite, Operation::kRotate, Operation::kRemoveEarlierDays}) {
            const std::string what = "swap " + std::to_string(static_cast<int>(swap)) + ", operation " +
                                     std::to_string(static_cast<int>(operation));
            TestDirectory dir;
            std::filesystem::create_directories("logs/sub");
            std::filesystem::create_directories("outside/sub");
            for (const char* day : {"20200101", "20200102", "20200103"}) {
                zqtest::writeFile(DailyLogs::FileName(naming, day), "earlier\n");
                zqtest::writeFile("outside/sub/" + DailyLogs::NameIn(naming, day), "outside\n");
            }
            zqtest::writeFile("outside/sub/" + file, "outside\n");
            zqtest::writeFile("outside/sub/" + FileRotation::OlderName(file), "outside\n");
            const std::vector<std::string> outside = zqtest::treeListing("outside");

            TarvinoxLog log;
            log._consoleEcho = false;
            log._preStart = false;
            log._linesPerSecond = 0;
            log._keepDays = 100;
            log._directory = naming.directory;
            log._prefix = naming.prefix;
            log._suffix = naming.suffix;
            if (operation == Operation::kRotate) log._rotateBytes = 300;
            DailyLogs days;  // the pruning, as the log's when a day begins
            int step = 0;
            const auto run = [&] {
                ++step;
                if (operation == Operation::kRemoveEarlierDays) {
                    days.Begin(naming, std::to_string(20300000 + step), 0, kMiB, now);
                } else {
                    log.Write("TQ0017I line " + std::to_string(step));
                }
            };
            // The log opens its folder.
            if (operation == Operation::kRemoveEarlierDays) {
                days.Begin(naming, "20300000", 100, kMiB, now);
            } else {
                log.Write("TQ0017I line 0");
            }
            const std::string name = operation == Operation::kWrite    ? file
                                     : operation == Operation::kRotate ? FileRotation::OlderName(file)
                                                                       : DailyLogs::NameIn(naming, "20200102");
            const std::string held = sturmetest::SwapWhileLogging(swap, name, run);
            if (swap == Swap::kLinkAtAName) {
                // A rotation puts the file in the link's place; else the link stays as it is.
                EXPECT_EQ(std::filesystem::is_symlink(held + "/" + name), operation != Operation::kRotate) << what;
            }
            EXPECT_EQ(zqtest::treeListing("outside"), outside) << what;
            if (operation == Operation::kRemoveEarlierDays) {
                // The earlier days went from the folder it opened, a link among them excepted.
                for (const std::string& left : zqtest::folderNames(held))
                    EXPECT_TRUE(std::filesystem::is_symlink(held + "/" + left)) << what << ": " << left;
            } else if (swap != Swap::kLinkAtAName || operation == Operation::kRotate) {
                const std::vector<std::string> lines = readLines(held + "/" + file);
                ASSERT_FALSE(lines.empty()) << what;
                EXPECT_EQ(LogBoundsTextOf(lines.back()), "TQ0017I line " + std::to_string(step)) << what;
                if (operation == Operation::kRotate) {
                    EXPECT_TRUE(exists(held + "/" + FileRotation::OlderName(file))) << what;
                }
            }
        }
    }
}

}  // namespace
