// Where the installed galvesk and tollaver write their logs, each in a small tmpfs of its
// own: a FIFO or a link at a log's name (the start-up file, the daily file and its copy,
// the value-change log) holds no thread and leads no line anywhere: other clients are
// answered, SIGTERM ends the program and the named files stay as they were. The paths of a
// settings file that lead out of the working directory are refused, their defaults kept, and
// nothing outside is written or removed. A log folder removed and replaced by a link is not
// taken again; a folder made again at its place is.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DeviceWorkplace.h"
#include "InstalledDevice.h"
#include "LineClient.h"
#include "TestFiles.h"
#include "Tmpfs.h"

namespace {

using dispatchertest::LineClient;
using testing::HasSubstr;
using testing::StartsWith;
using zqtest::ChildProcess;
using zqtest::Device;

const char* const kAddress = "127.0.0.1";
constexpr int kWaitMs = 30000;
const char* const kFolder = R"("p":{".type":"obj","p0":{".type":"param",".value":"0"}})";
const char* const kPreset = "Device/Presets/keep";
const char* const kOutside = "../outside";

/// What lies under `folder`: each name with its kind and, for a regular file, its content.
std::string Listing(const std::string& folder) {
    std::string listing;
    for (const std::string& name : zqtest::folderNames(folder)) {
        const std::string path = folder + "/" + name;
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) continue;
        listing += name + (S_ISFIFO(status.st_mode)  ? " fifo\n"
                           : S_ISLNK(status.st_mode) ? " link to " + std::filesystem::read_symlink(path).string() + "\n"
                           : S_ISDIR(status.st_mode) ? " folder\n" + Listing(path)
                                                     : " file " + zqtest::readFile(path) + "\n");
    }
    return listing;
}

/// A tmpfs of its own, with a folder "outside" beside the working folder "work", made current.
class LogPathsTest : public testing::Test {
protected:
    void SetUp() override {
        _home = std::filesystem::current_path();
        ASSERT_EQ(_disk.Mount("disk", "32m"), "");
        ASSERT_EQ(::chdir(_disk.Path().c_str()), 0);
        std::filesystem::create_directories("work");
        std::filesystem::create_directories("outside");
        ASSERT_EQ(::chdir("work"), 0);
    }
    void TearDown() override {
        _program.reset();
        std::filesystem::current_path(_home);
    }

    /// Empties the working folder and the folder outside it, which then holds "kept.txt".
    static void Clear() {
        for (const char* folder : {".", kOutside}) {
            for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry.path());
        }
        zqtest::writeFile("../outside/kept.txt", std::string(7000, 'k'));
    }

    /// Starts `device`; false when it did not start serving.
    bool Start(const Device& device) {
        _program = zqtest::launchDevice(device, kFolder, kAddress);
        return _program->waitForOutput(device.started, 1, kWaitMs);
    }

    /// Changes /p/p0 (a line of the value-change log) and sets a parameter that is not there
    /// (a line of the daily log), then asks four gets from another client: whether each of
    /// them was answered.
    bool Served(const Device& device) {
        LineClient writer(kAddress, device.port);
        std::string answer;
        for (const char* line : {R"(set {"path":"/p/p0","value":"1"})", R"(set {"path":"/p/missing","value":"1"})"}) {
            if (!writer.Send(std::string(line) + "\n")) return false;
            writer.ReadLine(answer, std::chrono::seconds(10));
        }
        LineClient reader(kAddress, device.port);
        for (int i = 0; i < 4; ++i) {
            if (!reader.Send("get {\"path\":\"/p/p0\"}\n") || !reader.ReadLine(answer, std::chrono::seconds(10)) ||
                answer.rfind("@get ", 0) != 0)
                return false;
        }
        return true;
    }

    /// Whether SIGTERM ends the program, and it wrote no sanitizer report.
    bool Terminated() {
        return ::kill(_program->pid(), SIGTERM) == 0 && _program->wait(15000) != -1 &&
               _program->errors().find("Sanitizer") == std::string::npos;
    }

    zqtest::DeviceWorkplace _workplace;
    std::filesystem::path _home;  ///< the workplace's folder, where the tmpfs is mounted
    zqtest::Tmpfs _disk;
    std::unique_ptr<ChildProcess> _program;
};

TEST_F(LogPathsTest, AFifoOrALinkAtALogsNameHoldsNothingUpAndChangesNoFile) {
    const std::string daily = "Galvesk." + zqtest::utcDay() + ".log";
    struct Case {
        const Device* device;
        std::string name;    ///< where the log writes
        const char* target;  ///< what a link there names; null for a FIFO
    };
    const std::vector<Case> cases = {
        {&zqtest::kGalvesk, "Tarvinox.log", nullptr},
        {&zqtest::kGalvesk, "Tarvinox.log", kPreset},
        {&zqtest::kGalvesk, "Tarvinox.log", "/dev/zero"},
        {&zqtest::kGalvesk, daily, nullptr},
        {&zqtest::kGalvesk, daily, "../outside/kept.txt"},
        {&zqtest::kGalvesk, daily + ".1", "../outside/kept.txt"},
        {&zqtest::kGalvesk, "Device/Event/Event.log", nullptr},
        {&zqtest::kGalvesk, "Device/Event/Event.log", "../Presets/keep"},
        {&zqtest::kTollaver, "Tarvinox.log", nullptr},
        {&zqtest::kTollaver, "Tarvinox.log", "../outside/kept.txt"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.device->name) + ", " + (c.target ? "a link to " + std::string(c.target) : "a FIFO") +
                                 " at " + c.name;
        Clear();
        zqtest::writeFileCreatingFolders(kPreset, std::string(7000, 'p'));
        const std::filesystem::path folder = std::filesystem::path(c.name).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder);
        if (c.target != nullptr) {
            std::filesystem::create_symlink(c.target, c.name);
        } else {
            ASSERT_EQ(::mkfifo(c.name.c_str(), 0600), 0) << what;
        }
        const std::string outside = Listing(kOutside);
        const std::string presets = Listing("Device/Presets");

        const bool started = Start(*c.device);
        EXPECT_TRUE(started) << what << ": " << _program->output().substr(0, 2000);
        const bool served = started && Served(*c.device);
        EXPECT_TRUE(served) << what;
        const bool ended = started && Terminated();
        EXPECT_TRUE(ended) << what;
        _program.reset();
        struct stat status {};
        const bool kept = ::lstat(c.name.c_str(), &status) == 0 &&
                          (c.target != nullptr ? S_ISLNK(status.st_mode) : S_ISFIFO(status.st_mode)) &&
                          Listing(kOutside) == outside && Listing("Device/Presets") == presets;
        EXPECT_TRUE(kept) << what << ": " << Listing(".").substr(0, 2000);
        std::cout << what << (served ? ": answered" : ": not answered") << (ended ? ", ended by SIGTERM" : ", not ended by SIGTERM")
                  << (kept ? ", every named file as it was\n" : ", a named file changed\n");
    }
}

TEST_F(LogPathsTest, PathsOfTheSettingsFileLeadingOutsideAreRefusedAndNothingOutsideIsTouched) {
    // Every setting naming a file or a folder, each led outside.
    const std::vector<std::string> names = {
        "log-path", "log-prefix", "log-suffix", "config-file", "folder-path", "common-config-path",
        "controller-root", "descriptor-file", "device-descriptorlocation", "device-root", "devices-path",
        "event-category-file", "event-definition-file", "event-log-file", "event-path", "event-simulation-file",
        "firmware-path", "firmware-file", "manifest-file", "presets-path", "report-path", "script-path",
        "tls-dh-file", "tls-cert-file", "tls-key-file",
    };
    const std::string absolute = std::filesystem::absolute(kOutside).lexically_normal().string();
    for (const std::string& leading : {absolute, std::string(kOutside), std::string("Device/../../outside")}) {
        Clear();
        // Earlier days of a daily log, a value-change log and a preset, where the paths lead.
        for (int day = 1; day <= 9; ++day)
            zqtest::writeFile("../outside/Galvesk.2020010" + std::to_string(day) + ".log", "an earlier day\n");
        zqtest::writeFile("../outside/Event.log", "outside\n");
        zqtest::writeFile("../outside/keep", "a preset\n");
        std::string settings = "device-name=Inside\n";
        for (const std::string& name : names) {
            const std::string value = name == "log-path" || name.find("-path") != std::string::npos ||
                                              name == "device-root" || name == "controller-root"
                                          ? leading
                                          : leading + "/" + (name == "event-log-file" ? "Event.log" : "keep");
            settings += name + "=" + value + "\n";
        }
        zqtest::writeFile("Galvesk.conf", settings);
        std::filesystem::create_directories("Device/Event");
        const std::string outside = Listing(kOutside);

        ASSERT_TRUE(Start(zqtest::kGalvesk)) << leading << ": " << _program->output().substr(0, 2000);
        EXPECT_TRUE(Served(zqtest::kGalvesk)) << leading;
        EXPECT_TRUE(_program->stop()) << leading;
        const std::string output = _program->output();
        for (const std::string& name : names)
            EXPECT_THAT(output, HasSubstr("TQD030E " + name + " leads outside the working directory (")) << leading;
        EXPECT_THAT(output, HasSubstr("TQD030I device-name set to (Inside)")) << "a setting naming no path is kept";
        EXPECT_EQ(Listing(kOutside), outside) << leading;
        // The defaults are in force: the logs are inside.
        EXPECT_TRUE(zqtest::exists("Galvesk." + zqtest::utcDay() + ".log")) << leading;
        ASSERT_TRUE(zqtest::exists("Device/Event/Event.log")) << leading;
        EXPECT_THAT(zqtest::readFile("Device/Event/Event.log"), HasSubstr(R"("/p/p0",)")) << leading;
        std::cout << "paths of the settings file leading to " << leading << ": refused, nothing outside touched\n";
    }
}

TEST_F(LogPathsTest, ARemovedLogFolderIsNeverTakenAgainThroughALinkAndOneMadeAgainTakesTheLines) {
    // The daily log's folder (log-path), and the value-change log's (Device/Event), each
    // removed while galvesk writes there, with everything in it, and a link to the folder
    // outside put in its place: no line goes outside, and the files there named like the
    // log's earlier days stay. The folder made again at its place (rm -rf, then mkdir)
    // takes the lines.
    struct Case {
        std::string folder;
        std::string file;
    };
    const std::vector<Case> cases = {
        {"logs", "Galvesk." + zqtest::utcDay() + ".log"},
        {"Device/Event", "Event.log"},
    };
    const std::string outsideFolder = std::filesystem::absolute(kOutside).lexically_normal().string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        Clear();
        for (int day = 1; day <= 9; ++day)
            zqtest::writeFile("../outside/Galvesk.2020010" + std::to_string(day) + ".log", "an earlier day\n");
        zqtest::writeFile("../outside/Event.log", "outside\n");
        zqtest::writeFile("Galvesk.conf", "log-path=logs\n");
        std::filesystem::create_directories("logs");
        std::filesystem::create_directories("Device/Event");
        const std::string outside = Listing(kOutside);

        ASSERT_TRUE(Start(zqtest::kGalvesk)) << _program->output().substr(0, 2000);
        EXPECT_TRUE(Served(zqtest::kGalvesk));
        EXPECT_TRUE(zqtest::exists(c.folder + "/" + c.file)) << Listing(".");
        std::filesystem::remove_all(c.folder);
        ASSERT_EQ(::symlink(outsideFolder.c_str(), c.folder.c_str()), 0);
        EXPECT_TRUE(Served(zqtest::kGalvesk));
        EXPECT_EQ(Listing(kOutside), outside);
        std::filesystem::remove(c.folder);
        std::filesystem::create_directory(c.folder);
        EXPECT_TRUE(Served(zqtest::kGalvesk));
        EXPECT_TRUE(_program->stop());
        EXPECT_EQ(Listing(kOutside), outside);
        EXPECT_TRUE(zqtest::exists(c.folder + "/" + c.file)) << "the lines go on in the folder made again: "
                                                             << Listing(".").substr(0, 2000);
        _program.reset();
        std::cout << c.folder << " removed and a link put in its place: nothing outside written or removed, "
                  << "the folder made again takes the lines\n";
    }
}

}  // namespace
