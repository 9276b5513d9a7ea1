// Where galvesk's daily log goes when its folder, named by the environment or by the working
// directory's settings file (a log path, or a prefix with a folder part), is missing while
// another program puts a link there, is a link at the start, or is removed with the folder
// above it: a folder inside the working directory is taken beneath it, never through a link
// at its name nor out of it, and the operator's folder outside it only where it was; the
// lines go on in the folder made again, saying how many were left out. With openat2 and
// with the walk that stands in where the kernel has none.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "BothResolutions.h"
#include "DailyLogs.h"
#include "TarvinoxStatus.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestGalvesk.h"

namespace {

using galvesktest::SettingsTest;
using testing::HasSubstr;

/// What happens to the log folder.
enum class Event {
    kMissingThenLinked,  ///< missing at the start; once galvesk serves, a link to a folder outside put there
    kLinkedAtStart,      ///< a link to a folder outside there at the start
    kRemovedThenLinked,  ///< removed with the folder above it after a line, and a link put in that one's place
    kRemoved,            ///< removed with the folder above it after a line (the operator's folder outside)
};

struct LogFolderCase {
    const char* name;
    const char* source;  ///< an environment variable (with a "_"), or a name of the settings file
    const char* value;   ///< what it says; for kRemoved, below a folder outside the working directory
    const char* folder;  ///< where the daily files go (for kRemoved, below that folder too)
    const char* top;     ///< what is linked or removed: the folder, or the one above it
    Event event;
};

const LogFolderCase kCases[] = {
    {"EnvironmentPathMissingThenLinked", "Galveskt_LogPath", "logs", "logs", "logs", Event::kMissingThenLinked},
    {"SettingsPathMissingThenLinked", "log-path", "logs", "logs", "logs", Event::kMissingThenLinked},
    {"EnvironmentPrefixMissingThenLinked", "Galvesk_LogPrefix", "logs/G", "logs", "logs", Event::kMissingThenLinked},
    {"SettingsPrefixMissingThenLinked", "log-prefix", "logs/G", "logs", "logs", Event::kMissingThenLinked},
    {"EnvironmentPathLinkedAtStart", "Galveskt_LogPath", "logs", "logs", "logs", Event::kLinkedAtStart},
    {"SettingsPathLinkedAtStart", "log-path", "logs", "logs", "logs", Event::kLinkedAtStart},
    {"EnvironmentPathParentRemoved", "Galveskt_LogPath", "a/logs", "a/logs", "a", Event::kRemovedThenLinked},
    {"SettingsPrefixParentRemoved", "log-prefix", "a/logs/G", "a/logs", "a", Event::kRemovedThenLinked},
    {"OperatorsPathOutsideParentRemoved", "Galveskt_LogPath", "x/logs", "x/logs", "x", Event::kRemoved},
};

/// g_Log writing every dated line to its daily file, as galvesk's does once it serves, while
/// it lives.
class DatedFileLogging {
public:
    DatedFileLogging()
        : _echo(g_Log._consoleEcho), _files(g_Log._fileLogging), _preStart(g_Log._preStart),
          _rate(g_Log._linesPerSecond) {
        g_Log._consoleEcho = false;
        g_Log._fileLogging = true;
        g_Log._preStart = false;
        g_Log._linesPerSecond = 0;
    }
    ~DatedFileLogging() {
        g_Log._consoleEcho = _echo;
        g_Log._fileLogging = _files;
        g_Log._preStart = _preStart;
        g_Log._linesPerSecond = _rate;
    }
    DatedFileLogging(const DatedFileLogging&) = delete;
    DatedFileLogging& operator=(const DatedFileLogging&) = delete;

private:
    bool _echo;
    bool _files;
    bool _preStart;
    unsigned int _rate;
};

void PrintTo(const LogFolderCase& c, std::ostream* out) {
    *out << c.name;
}

class LogFolderTest : public SettingsTest, public testing::WithParamInterface<std::tuple<LogFolderCase, bool>> {
protected:
    sturmetest::WalkOnlyWhile _walk{std::get<1>(GetParam())};
};

TEST_P(LogFolderTest, NoLineGoesThroughALinkOrOutAndTheLinesGoOnInTheFolderMadeAgain) {
    const LogFolderCase& c = std::get<0>(GetParam());
    zqtest::TempDir elsewhere;
    const std::string base = c.event == Event::kRemoved ? elsewhere.path() + "/" : std::string();
    const std::string folder = base + c.folder;
    const std::string top = base + c.top;
    // Where a link put in the top's place leads: a folder outside holding files named as
    // the log's of earlier days and of today, where the log's folder would be.
    const std::string led = elsewhere / "led";
    const std::string ledFolder = led + folder.substr(top.size());
    std::filesystem::create_directories(ledFolder);
    if (c.event == Event::kLinkedAtStart) {
        ASSERT_EQ(::symlink(led.c_str(), top.c_str()), 0);
    } else if (c.event == Event::kRemovedThenLinked || c.event == Event::kRemoved) {
        std::filesystem::create_directories(folder);
    }
    {
        // The process's log begins its daily files here first: no folder an earlier test had
        // it hold is held any more.
        const DatedFileLogging logging;
        g_Log._directory.clear();
        g_Log.Write("TQ0017I here");
    }
    const std::string value = base + c.value;
    if (std::string(c.source).find('_') != std::string::npos) {
        ASSERT_EQ(setenv(c.source, value.c_str(), 1), 0);
    } else {
        zqtest::writeFile("Galvesk.conf", std::string(c.source) + "=" + value + "\n");
    }
    ASSERT_EQ(_galvesk.Start({}), kTarvinoxSuccess);
    const DailyLogs::Naming naming{g_Log._directory, g_Log._prefix, g_Log._separator, g_Log._suffix};
    ASSERT_EQ(DailyLogs::FolderName(naming), folder);
    const std::string today = DailyLogs::NameIn(naming, zqtest::utcDay());
    for (int day = 1; day <= 9; ++day)
        zqtest::writeFile(ledFolder + "/" + DailyLogs::NameIn(naming, "2020010" + std::to_string(day)), "outside\n");
    zqtest::writeFile(ledFolder + "/" + today, "outside\n");
    const std::vector<std::string> outside = zqtest::treeListing(led);

    const DatedFileLogging logging;
    g_Log.Write("TQ0017I first");
    if (c.event == Event::kRemovedThenLinked || c.event == Event::kRemoved) {
        EXPECT_THAT(zqtest::readFile(folder + "/" + today), HasSubstr("TQ0017I first"));
        std::filesystem::remove_all(top);
    }
    if (c.event == Event::kMissingThenLinked || c.event == Event::kRemovedThenLinked) {
        ASSERT_EQ(::symlink(led.c_str(), top.c_str()), 0);
    }
    for (int line = 0; line < 5; ++line) g_Log.Write("TQ0017I left out");
    EXPECT_EQ(zqtest::treeListing(led), outside);
    // rm -rf, then mkdir -p.
    std::filesystem::remove(top);
    std::filesystem::create_directories(folder);
    g_Log.Write("TQ0017I resumed");
    const std::string lines = zqtest::readFile(folder + "/" + today);
    EXPECT_THAT(lines, HasSubstr("TQ8003W Log lines left out, their file could not be opened ("));
    EXPECT_THAT(lines, HasSubstr("TQ0017I resumed"));
    EXPECT_THAT(lines, testing::Not(HasSubstr("TQ0017I left out")));
    EXPECT_EQ(zqtest::treeListing(led), outside);
}

INSTANTIATE_TEST_SUITE_P(Cases, LogFolderTest, testing::Combine(testing::ValuesIn(kCases), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<LogFolderCase, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    (std::get<1>(info.param) ? "Walk" : "OpenAt2");
                         });

}  // namespace
