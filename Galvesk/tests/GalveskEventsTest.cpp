/*
 * Checks how the settings part loads its event categories, definitions and simulations from text
 * files into the event store, and how `Mainline` later raises the simulations. `EventsTest` writes
 * files below Device/Event, calls an initializer, and compares the store's lists, flattened to
 * text, with the captured log lines. `MainlineTest` builds on it with three loaded simulations and
 * a recording event service; it reads and sets the due times in the store directly, so no test has
 * to wait for the clock. Simulations have to be loaded before `Mainline` runs, and the first run
 * only gives them their due times.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "ConsoleLogCapture.h"
#include "ModelText.h"
#include "SettingsVars.h"
#include "TarvinoxStatus.h"
#include "TempDir.h"
#include "TestGalvesk.h"

namespace {

using galvesktest::RecordingEventService;
using galvesktest::SettingsTest;
using sturmetest::ConsoleLogCapture;
using testing::ElementsAre;
using testing::IsEmpty;

/// The texts of the log lines in a console capture, without their time stamps.
std::vector<std::string> LoggedTexts(const std::string& capture) {
    // Each line is "\r", a 23-character stamp, a blank, the text and "\n", and a ":"
    // prompt follows it.
    constexpr std::size_t kStampWidth = 24;
    std::vector<std::string> texts;
    std::istringstream lines(capture);
    std::string line;
    while (std::getline(lines, line)) {
        // The search skips the prompt left by the line before as well as the carriage return. What
        // remains when the capture ends in a bare prompt has no other character and is dropped.
        const std::size_t start = line.find_first_not_of(":\r");
        if (start == std::string::npos) continue;
        // A message with an empty text ends right after its stamp and blank. `substr` at exactly
        // the end of the string then gives "", so an empty message still counts as an entry.
        texts.push_back(line.substr(start + kStampWidth));
    }
    return texts;
}

/// The store's lists, one text per entry, fields joined by "|".
std::vector<std::string> Categories(const TarvinoxEventStore& store) {
    std::vector<std::string> texts;
    for (const TarvinoxEventCategory& c : store.Categories()) texts.push_back(std::to_string(c.id) + "|" + c.name);
    return texts;
}
std::vector<std::string> Descriptors(const TarvinoxEventStore& store) {
    std::vector<std::string> texts;
    for (const TarvinoxEventDescriptor& d : store.Descriptors())
        texts.push_back(std::to_string(d.id) + "|" + std::to_string(d.second) + "|" + std::to_string(d.third) + "|" +
                        d.text);
    return texts;
}
std::vector<std::string> Simulations(const TarvinoxEventStore& store) {
    std::vector<std::string> texts;
    // The due time is left out because it depends on the clock; `MainlineTest` checks it
    // separately.
    for (const TarvinoxEventSimulation& s : store.Simulations())
        texts.push_back(std::to_string(s.interval) + "|" + std::to_string(s.value) + "|" + s.path);
    return texts;
}

/// The settings part with its defaults, in a fresh current directory, so the event files
/// are Device/Event/Categories, Definition and Simulation under it.
class EventsTest : public SettingsTest {
protected:
    EventsTest() {
        _galvesk.StartStore();
        // The defaults are in place before a test body starts, so a test's own `SetSettingsVar`
        // calls come later and take effect.
        _galvesk.SetDefaultVars();
    }
    static void WriteFile(const std::filesystem::path& path, const std::string& content) {
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the content is written out
        // before an initializer reads it. An existing file is replaced, not extended.
        std::ofstream(path) << content;
    }
    static void WriteEventFile(const std::string& name, const std::string& content) {
        WriteFile(std::filesystem::path("Device") / "Event" / name, content);
    }
};

TEST_F(EventsTest, MissingFilesAreReportedAndLeaveTheStoreEmpty) {
    ConsoleLogCapture log(TarvinoxLog::kDetail);
    EXPECT_EQ(_galvesk.InitializeDeviceEventCategories(), kTarvinoxSuccess);
    EXPECT_EQ(_galvesk.InitializeDeviceEventDescriptors(), kTarvinoxSuccess);
    EXPECT_EQ(_galvesk.InitializeDeviceEventSimulations(), kTarvinoxSuccess);
    EXPECT_THAT(LoggedTexts(log.Text()),
                ElementsAre("TQ7200I Event categories not defined", "TQ7201I Event definition not defined",
                            "TQ7202I Event simulation not defined"));
    // Three messages were logged, and the last error is the number of the latest one, TQ7202I.
    EXPECT_EQ(_galvesk._lastError, 7202);
    EXPECT_THAT(Categories(_galvesk._eventStore), IsEmpty());
    EXPECT_THAT(Descriptors(_galvesk._eventStore), IsEmpty());
    EXPECT_THAT(Simulations(_galvesk._eventStore), IsEmpty());
}

TEST_F(EventsTest, MissingFilesAreDetailMessages) {
    // This level filters the message out of the log, but the last error is still set to its
    // number.
    ConsoleLogCapture log(TarvinoxLog::kSummary);
    _galvesk.InitializeDeviceEventCategories();
    EXPECT_EQ(_galvesk._lastError, 7200);
    EXPECT_THAT(LoggedTexts(log.Text()), IsEmpty());
}

enum class EventFileKind { Categories, Definitions, Simulations };

struct LineCase {
    EventFileKind file;
    const char* line;
    // With null the line has to be refused and logged; with a text it has to give exactly that
    // entry and no warning.
    const char* entry;    ///< the store entry the line gives, fields joined by "|"; null for none
};

class EventLineTest : public EventsTest, public testing::WithParamInterface<LineCase> {};

TEST_P(EventLineTest, AddsOrLogsAndSkips) {
    const LineCase& c = GetParam();
    std::vector<std::string> entries;
    // Started before the switch because the initializers do the logging.
    ConsoleLogCapture log(TarvinoxLog::kWarning);
    switch (c.file) {
    case EventFileKind::Categories:
        WriteEventFile("Categories", std::string(c.line) + "\n");
        _galvesk.InitializeDeviceEventCategories();
        entries = Categories(_galvesk._eventStore);
        break;
    case EventFileKind::Definitions:
        WriteEventFile("Definition", std::string(c.line) + "\n");
        _galvesk.InitializeDeviceEventDescriptors();
        entries = Descriptors(_galvesk._eventStore);
        break;
    case EventFileKind::Simulations:
        WriteEventFile("Simulation", std::string(c.line) + "\n");
        _galvesk.InitializeDeviceEventSimulations();
        entries = Simulations(_galvesk._eventStore);
        break;
    }
    std::string trimmed = c.line;
    // Works for the empty line too: nothing is found, so the first erase clears the string, and in
    // the second `npos + 1` wraps to 0, which is a valid position in an empty string.
    trimmed.erase(0, trimmed.find_first_not_of(" \t"));
    trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
    if (c.entry != nullptr) {
        EXPECT_THAT(entries, ElementsAre(c.entry));
        EXPECT_THAT(LoggedTexts(log.Text()), IsEmpty());
    } else {
        EXPECT_THAT(entries, IsEmpty());
        EXPECT_THAT(LoggedTexts(log.Text()), ElementsAre(trimmed)) << "the trimmed line is the whole warning";
    }
}

// Exactly two fields are required, so "3" and "3,Alarms,x" are refused, while "3," is an entry
// with an empty name. Blanks are trimmed at the ends of the line but not after the comma. The
// number is read from its leading part: "7th" gives 7, and "-1" wraps to 4294967295, the largest
// 32-bit value. 99999999999 doesn't fit in 32 bits and is refused.
INSTANTIATE_TEST_SUITE_P(
    Categories, EventLineTest,
    testing::Values(LineCase{EventFileKind::Categories, "3,Alarms", "3|Alarms"},
                    LineCase{EventFileKind::Categories, "3, Alarms", "3| Alarms"},
                    LineCase{EventFileKind::Categories, "3,Alarms,x", nullptr},
                    LineCase{EventFileKind::Categories, "", nullptr},
                    LineCase{EventFileKind::Categories, " \t3,Two words\t ", "3|Two words"},
                    LineCase{EventFileKind::Categories, "3,", "3|"},
                    LineCase{EventFileKind::Categories, "3", nullptr},
                    LineCase{EventFileKind::Categories, "7th,Alarms", "7|Alarms"},
                    LineCase{EventFileKind::Categories, " +4,Alarms", "4|Alarms"},
                    LineCase{EventFileKind::Categories, "-1,Alarms", "4294967295|Alarms"},
                    LineCase{EventFileKind::Categories, "Alarms,3", nullptr},
                    LineCase{EventFileKind::Categories, ",Alarms", nullptr},
                    LineCase{EventFileKind::Categories, "99999999999,Alarms", nullptr}));

// Four fields are required, so a text with commas in it is refused, not joined together. The last
// text may be empty. 4294967296 is one more than a 32-bit number can hold, and a bad number in a
// later field refuses the line just as one in the first does.
INSTANTIATE_TEST_SUITE_P(
    Definitions, EventLineTest,
    testing::Values(LineCase{EventFileKind::Definitions, "12,3,4,Fan stopped", "12|3|4|Fan stopped"},
                    LineCase{EventFileKind::Definitions, "12,3,4,", "12|3|4|"},
                    LineCase{EventFileKind::Definitions, "12,3,4,a,b,c", nullptr},
                    LineCase{EventFileKind::Definitions, "12,3,Fan stopped", nullptr},
                    LineCase{EventFileKind::Definitions, "12,x,4,Fan stopped", nullptr},
                    LineCase{EventFileKind::Definitions, "12,3,4294967296,Fan stopped", nullptr}));

// The second field is either a path, starting with a slash, or a number, and the one not given
// stays empty or 0. So "10,5" gives value 5 without a path and "10,/mute" gives value 0 with one.
// "10," is an entry with neither, but "10" without a comma is refused.
INSTANTIATE_TEST_SUITE_P(
    Simulations, EventLineTest,
    testing::Values(LineCase{EventFileKind::Simulations, "10,/channel 1/mute", "10|0|/channel 1/mute"},
                    LineCase{EventFileKind::Simulations, "10,5", "10|5|"},
                    LineCase{EventFileKind::Simulations, "10, 5", "10|5|"},
                    LineCase{EventFileKind::Simulations, "10,/mute", "10|0|/mute"},
                    LineCase{EventFileKind::Simulations, "10,", "10|0|"},
                    LineCase{EventFileKind::Simulations, "10,/a,/b", nullptr},
                    LineCase{EventFileKind::Simulations, "10", nullptr},
                    LineCase{EventFileKind::Simulations, "ten,/mute", nullptr},
                    LineCase{EventFileKind::Simulations, "10,99999999999", nullptr}));

TEST_F(EventsTest, ReadsEveryLineInOrderAndGoesOnAfterABadOne) {
    // Covers a carriage return, an empty line, a repeated entry, a bad number and a last line
    // without a line end.
    WriteEventFile("Categories", "3,Alarms\r\n\n3,Alarms\nx,Bad\n4,Faults");
    ConsoleLogCapture log(TarvinoxLog::kWarning);
    EXPECT_EQ(_galvesk.InitializeDeviceEventCategories(), kTarvinoxSuccess);
    // The repeated entry is kept twice, and the bad lines between the good ones don't stop the
    // reading.
    EXPECT_THAT(Categories(_galvesk._eventStore), ElementsAre("3|Alarms", "3|Alarms", "4|Faults"));
    // The empty line is logged as a warning with an empty text.
    EXPECT_THAT(LoggedTexts(log.Text()), ElementsAre("", "x,Bad"));
}

TEST_F(EventsTest, FilePathComesFromTheSettings) {
    const std::filesystem::path root = std::filesystem::current_path() / "root";
    _galvesk.SetSettingsVar("device-root", root.string());
    _galvesk.SetSettingsVar("event-path", "Ev");
    _galvesk.SetSettingsVar("event-category-file", "Cats");
    _galvesk.SetSettingsVar("event-definition-file", "Defs");
    _galvesk.SetSettingsVar("event-simulation-file", "Sims");
    // A decoy at the default place: reading it despite the settings would give "Default place" and
    // fail the comparison.
    WriteEventFile("Categories", "1,Default place\n");
    WriteFile(root / "Ev" / "Cats", "2,Set place\n");
    WriteFile(root / "Ev" / "Defs", "1,2,3,Set place\n");
    WriteFile(root / "Ev" / "Sims", "4,/set\n");
    _galvesk.InitializeDeviceEventCategories();
    _galvesk.InitializeDeviceEventDescriptors();
    _galvesk.InitializeDeviceEventSimulations();
    EXPECT_THAT(Categories(_galvesk._eventStore), ElementsAre("2|Set place"));
    EXPECT_THAT(Descriptors(_galvesk._eventStore), ElementsAre("1|2|3|Set place"));
    EXPECT_THAT(Simulations(_galvesk._eventStore), ElementsAre("4|0|/set"));
}

TEST_F(EventsTest, EventFilesAreReadBeneathTheirFolderNeverThroughALinkLeadingOut) {
    // Event files elsewhere, outside the working directory, that only their owner may read,
    // and what another program puts in the events' folder: a link at a file's name, a
    // linked folder on a file's way.
    const zqtest::TempDir outside;
    const std::filesystem::path elsewhere = outside.path();
    WriteFile(elsewhere / "Categories", "1,Outside\n");
    WriteFile(elsewhere / "Definition", "1,2,3,Outside\n");
    WriteFile(elsewhere / "Simulation", "4,/outside\n");
    // The test's own user can still read the file, so permissions alone would not keep it out of
    // the store.
    std::filesystem::permissions(elsewhere / "Categories", std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_write);
    std::filesystem::create_directories("Device/Event");
    std::filesystem::create_symlink(elsewhere / "Categories", "Device/Event/Categories");
    std::filesystem::create_directory_symlink(elsewhere, "Device/Event/linked");
    // The setting may name a file in a subfolder, so here it is a folder on the way, not the file
    // itself, that is the link leading out.
    _galvesk.SetSettingsVar("event-definition-file", "linked/Definition");
    // A link that stays beneath the folder still leads to its file.
    WriteEventFile("sims/Simulation", "5,/inside\n");
    std::filesystem::create_directory_symlink("sims", "Device/Event/inner");
    _galvesk.SetSettingsVar("event-simulation-file", "inner/Simulation");
    _galvesk.InitializeDeviceEventCategories();
    _galvesk.InitializeDeviceEventDescriptors();
    _galvesk.InitializeDeviceEventSimulations();
    EXPECT_THAT(Categories(_galvesk._eventStore), IsEmpty());
    EXPECT_THAT(Descriptors(_galvesk._eventStore), IsEmpty());
    // The same kind of link, `inner`, is followed, so links are judged by where they lead and not
    // refused as such.
    EXPECT_THAT(Simulations(_galvesk._eventStore), ElementsAre("5|0|/inside"));
}

class MainlineTest : public EventsTest {
protected:
    MainlineTest() {
        // Members are built before the constructor body runs, so `_events` exists when the driver
        // gets its address.
        _driver.eventService = &_events;
        // The middle simulation has a value but no path. It shows that such an entry is scheduled
        // like the others but never raised.
        WriteEventFile("Simulation", "2,/channel 1/mute\n10,5\n3,/b\n");
        _galvesk.InitializeDeviceEventSimulations();
    }
    std::vector<int64_t> DueTimes() {
        std::vector<int64_t> due;
        for (const TarvinoxEventSimulation& s : _galvesk._eventStore.Simulations()) due.push_back(s.due);
        return due;
    }
    void SetDueTimes(int64_t due) {
        // The loop variable is a reference, so the due times change in the store and not in
        // copies.
        for (TarvinoxEventSimulation& s : _galvesk._eventStore.Simulations()) s.due = due;
    }

    RecordingEventService _events;
};

TEST_F(MainlineTest, FirstRunOnlySchedules) {
    const time_t before = std::time(nullptr);
    EXPECT_EQ(_galvesk.Mainline(), kTarvinoxSuccess);
    const time_t after = std::time(nullptr);
    // The due times start at 0, which lies far in the past, yet nothing may be raised: the first
    // run replaces the 0 instead of treating it as overdue.
    EXPECT_THAT(_events.calls, IsEmpty());
    const std::vector<int64_t> due = DueTimes();
    const uint32_t intervals[] = {2, 10, 3};
    ASSERT_EQ(due.size(), 3u);
    // The clock may tick during the call, so each due time only has to lie between the readings
    // taken before and after, each plus the interval.
    for (std::size_t i = 0; i < due.size(); ++i) {
        EXPECT_GE(due[i], before + intervals[i]) << i;
        EXPECT_LE(due[i], after + intervals[i]) << i;
    }
}

TEST_F(MainlineTest, DueSimulationsWithAPathAreRaisedOnceAndMoveOnByOneInterval) {
    _galvesk.Mainline();
    SetDueTimes(1000);  // many intervals ago
    EXPECT_EQ(_galvesk.Mainline(), kTarvinoxSuccess);
    // However many intervals have passed, each simulation with a path is raised once in this run.
    EXPECT_THAT(_events.calls, ElementsAre("add /channel 1/mute", "raise /channel 1/mute = Running", "add /b",
                                           "raise /b = Running"));
    // The new due time counts from the old one and not from the present: 1000 + 2, 1000 + 10 and
    // 1000 + 3. The entry without a path moves on as well.
    EXPECT_THAT(DueTimes(), ElementsAre(1002, 1010, 1003));
}

TEST_F(MainlineTest, SimulationsNotYetDueStay) {
    _galvesk.Mainline();
    const std::vector<int64_t> due = DueTimes();
    // The shortest interval is 2 seconds, so nothing falls due between two calls made one after
    // the other.
    _galvesk.Mainline();
    EXPECT_THAT(_events.calls, IsEmpty());
    EXPECT_EQ(DueTimes(), due);
}

TEST_F(MainlineTest, TheLongestIntervalIsScheduledInTheFuture) {
    // "-1" reads as the largest interval; its due time must not wrap into the past, where
    // every tick would raise it.
    WriteEventFile("Simulation", "-1,/long\n");
    TarvinoxEventStore& store = _galvesk._eventStore;
    // Drops the three simulations loaded by the fixture, so that only the new line is in the
    // store. `store` is a reference, so this replaces the store that `_galvesk` uses.
    store = TarvinoxEventStore();
    _galvesk.InitializeDeviceEventSimulations();
    ASSERT_EQ(store.Simulations().size(), 1u);
    EXPECT_EQ(store.Simulations()[0].interval, 4294967295u);
    const int64_t before = std::time(nullptr);
    _galvesk.Mainline();
    const int64_t after = std::time(nullptr);
    // The sum needs 64 bits: the present time plus 4294967295 is beyond what 32 bits can hold.
    EXPECT_GE(store.Simulations()[0].due, before + 4294967295LL);
    EXPECT_LE(store.Simulations()[0].due, after + 4294967295LL);
    _galvesk.Mainline();
    EXPECT_THAT(_events.calls, IsEmpty());
}

TEST_F(MainlineTest, NothingHappensWithoutDriverServiceOrSimulations) {
    _galvesk._simulationsEnabled = false;
    _galvesk.Mainline();
    // Due times still at 0 show that a disabled run doesn't even schedule; nothing is put off
    // until the flag is set again.
    EXPECT_THAT(DueTimes(), ElementsAre(0, 0, 0));

    _galvesk._simulationsEnabled = true;
    _driver.eventService = nullptr;
    _galvesk.Mainline();
    EXPECT_THAT(DueTimes(), ElementsAre(0, 0, 0));

    // Built without a driver at all, unlike the case above, where the driver exists but has no
    // event service.
    galvesktest::TestGalvesk alone(nullptr);
    EXPECT_EQ(alone.Mainline(), kTarvinoxSuccess);
}

TEST(EventStoreTest, RecordsAreNumberedFromTheLastInit) {
    TarvinoxEventStore store;
    const time_t before = std::time(nullptr);
    store.AddRecord(7, {"a", "b"});
    store.AddRecord(8, {});
    // Called between records on purpose: the two earlier ones keep their numbers 1 and 2, and the
    // next one starts at 1 again.
    store.Init();
    store.AddRecord(9, {"c"});
    ASSERT_EQ(store.Records().size(), 3u);
    EXPECT_EQ(store.Records()[0].sequence, 1u);
    EXPECT_EQ(store.Records()[0].id, 7u);
    EXPECT_THAT(store.Records()[0].values, ElementsAre("a", "b"));
    EXPECT_GE(store.Records()[0].stamp, before);
    EXPECT_EQ(store.Records()[1].sequence, 2u);
    EXPECT_EQ(store.Records()[2].sequence, 1u) << "Init sets the counter back; the list stays";
    store.AddSimulation(5, 0, "/p");
    // A new simulation is unscheduled; the 0 stays until the first `Mainline` run gives it a time.
    EXPECT_EQ(store.Simulations()[0].due, 0);
}

}  // namespace

namespace {

TEST_F(EventsTest, FilesTooLargeOrNotRegularAreLeftUnreadWithAWarning) {
    // More bytes than a file may hold; few bytes, each line an entry the store would keep;
    // a FIFO, which nothing may wait on; and a file that fits.
    std::string definitions;
    while (definitions.size() <= Tarvinox::ModelText::kMaxBytes) definitions += "1,2,3,event\n";
    WriteEventFile("Definition", definitions);
    std::string categories;
    // At 4 bytes a line the text takes only about a twenty-fifth of the bound, so its refusal has
    // to come from the room the entries would need in the store.
    for (std::size_t i = 0; i < Tarvinox::ModelText::kMaxBytes / 100; ++i) categories += "1,a\n";
    WriteEventFile("Categories", categories);
    // The folder exists by now because the files above were written into it. The FIFO is reported
    // as if the file were not there, not as too large.
    ASSERT_EQ(::mkfifo("Device/Event/Simulation", 0600), 0);
    ConsoleLogCapture log(TarvinoxLog::kDetail);
    _galvesk.InitializeDeviceEventCategories();
    _galvesk.InitializeDeviceEventDescriptors();
    _galvesk.InitializeDeviceEventSimulations();
    EXPECT_THAT(LoggedTexts(log.Text()),
                ElementsAre("TQ7203W Event file too large, not read (Device/Event/Categories)",
                            "TQ7203W Event file too large, not read (Device/Event/Definition)",
                            "TQ7202I Event simulation not defined"));
    // A refused file adds nothing, not even the lines that would have fitted.
    EXPECT_THAT(Categories(_galvesk._eventStore), IsEmpty());
    EXPECT_THAT(Descriptors(_galvesk._eventStore), IsEmpty());
    EXPECT_THAT(Simulations(_galvesk._eventStore), IsEmpty());
    // Nearly as many bytes as the bound, in lines the store keeps cheaply enough.
    std::string fits;
    while (fits.size() < Tarvinox::ModelText::kMaxBytes / 2) fits += "1,2,3," + std::string(200, 'x') + "\n";
    WriteEventFile("Definition", fits);
    _galvesk.InitializeDeviceEventDescriptors();
    // Each line is 207 bytes: 6 for "1,2,3,", 200 for the text and 1 for the line end. The
    // division therefore gives the number of lines written, and all of them have to be in the
    // store.
    EXPECT_EQ(Descriptors(_galvesk._eventStore).size(), fits.size() / 207);
}

}  // namespace
