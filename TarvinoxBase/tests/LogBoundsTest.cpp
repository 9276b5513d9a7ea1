// What a peer can make the log write stays bounded: its text is quoted as a short prefix
// with its length, a line is cut, the lines a second are limited and the next line says how
// many were left out, and a log file is rotated at a size with one older copy kept.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "FileRotation.h"
#include "TarvinoxLog.h"
#include "TestDirectory.h"
#include "TestFiles.h"

namespace {

using sturmetest::TestDirectory;
using zqtest::exists;
using zqtest::readFile;
using zqtest::readLines;

const char* const kPreStart = "Tarvinox.log";
const std::size_t kMiB = 1024 * 1024;

std::uintmax_t SizeOf(const std::string& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    return error ? 0 : size;
}

/// The text of a stamped line.
std::string TextOf(const std::string& line) {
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
        const std::string file = preStart ? kPreStart : Dated();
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
        const std::string text = TextOf(lines.back());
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
    EXPECT_EQ(TextOf(lines.back()), "TQ7050E Error while adding listener (after the flood)");
    const std::string notePrefix = "TQ8002W Log lines left out (";
    EXPECT_EQ(TextOf(lines[lines.size() - 2]).rfind(notePrefix, 0), 0u) << lines[lines.size() - 2];
    // Every line of the flood is either in the file or counted in a note.
    long written = 0;
    long leftOut = 0;
    for (const std::string& stamped : lines) {
        const std::string text = TextOf(stamped);
        if (text == line) ++written;
        if (text.rfind(notePrefix, 0) == 0) leftOut += std::atol(text.c_str() + notePrefix.size());
    }
    EXPECT_EQ(written + leftOut, kLines);
    EXPECT_GT(leftOut, kLines / 2);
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
    for (const bool preStart : {true, false}) {
        const std::string file = preStart ? kPreStart : Dated();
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
        EXPECT_EQ(TextOf(lines.back()), "TQ0002I line 499" + std::string(60, '.')) << file;
        EXPECT_EQ(TextOf(older.back()).rfind("TQ0002I line ", 0), 0u) << FileRotation::OlderName(file);
    }
    // The pre-start file and its copy went into the dated file, older lines first.
    EXPECT_FALSE(exists(kPreStart));
    EXPECT_FALSE(exists(FileRotation::OlderName(kPreStart)));
}

TEST_F(LogBoundsTest, APreStartCopyOfAnEarlierRunIsNotMerged) {
    { std::ofstream(FileRotation::OlderName(kPreStart)) << "left by an earlier run\n"; }
    _log.Write("TQ0003I this run");
    const std::string file = Dated();
    EXPECT_EQ(readFile(file).find("earlier run"), std::string::npos);
    EXPECT_FALSE(exists(FileRotation::OlderName(kPreStart)));
}

TEST_F(LogBoundsTest, APipeOrALinkInPlaceOfTheFileIsNeverRenamedAway) {
    std::filesystem::create_directory("elsewhere");
    { std::ofstream("elsewhere/target") << std::string(20000, 'o') << '\n'; }
    std::filesystem::create_symlink("elsewhere/target", "linked");
    // The link is what moves: the file it names keeps its name and its contents.
    EXPECT_TRUE(FileRotation::RotateWhenDue("linked", 10, 10000));
    EXPECT_TRUE(std::filesystem::is_symlink("linked.1"));
    EXPECT_EQ(SizeOf("elsewhere/target"), 20001u);
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    EXPECT_FALSE(FileRotation::RotateWhenDue("pipe", 10, 0));
    EXPECT_TRUE(std::filesystem::is_fifo("pipe"));
    EXPECT_FALSE(FileRotation::RotateWhenDue("missing", 10, 0));
}

}  // namespace
