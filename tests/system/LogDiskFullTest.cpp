// The installed galvesk and tollaver on a small disk of their own that another program
// fills, with dd once or with a filler that keeps writing: their logs (galvesk's daily file
// beside three earlier days, its value-change log, tollaver's start-up file) keep every file
// and what it holds, count the lines they leave out, and, once room returns, write the next
// line into the same file, with no descriptor left on a removed file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "DeviceWorkplace.h"
#include "DiskFiller.h"
#include "InstalledDevice.h"
#include "LineClient.h"
#include "ProcessStatus.h"
#include "TestFiles.h"
#include "Tmpfs.h"

namespace {

using dispatchertest::LineClient;
using testing::HasSubstr;
using testing::StartsWith;
using zqtest::ChildProcess;
using zqtest::Device;
using Clock = std::chrono::steady_clock;

const char* const kAddress = "127.0.0.1";
constexpr int kWaitMs = 30000;
constexpr std::size_t kMiB = 1024 * 1024;
const char* const kFolder = R"("p":{".type":"obj","p0":{".type":"param",".value":"0"}})";
const char* const kEventLog = "Device/Event/Event.log";
const char* const kLeftOut = "TQ8003W Log lines left out for want of disk room (";

/// The newest file of galvesk's daily log in the current folder (not an older copy).
std::string Today() {
    std::string today;
    for (const std::string& name : zqtest::folderNames("."))
        if (name.rfind("Galvesk.", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0)
            today = name;
    return today;
}

/// Waits until the file `name` holds `text`; its content then, or what it held at the end.
std::string WaitFor(const std::string& name, const std::string& text) {
    std::string content;
    for (const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30); Clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
        content = zqtest::exists(name) ? zqtest::readFile(name) : std::string();
        if (content.find(text) != std::string::npos) break;
    }
    return content;
}

/// Sends a set of a parameter that is not there (its failure is logged) and, on galvesk, a
/// change of /p/p0 (written to the value-change log); waits for both answers.
void Ask(LineClient& client, const Device& device, const std::string& tag) {
    std::string answer;
    ASSERT_TRUE(client.Send(R"(set {"path":"/p/missing-)" + tag + R"(","value":"1"})" "\n") &&
                client.ReadLine(answer, std::chrono::seconds(30)))
        << tag;
    if (&device != &zqtest::kGalvesk) return;
    ASSERT_TRUE(client.Send(R"(set {"path":"/p/p0","value":")" + tag + "\"}\n") &&
                client.ReadLine(answer, std::chrono::seconds(30)))
        << tag;
    ASSERT_THAT(answer, StartsWith("@set ")) << tag;
}

TEST(LogDiskFullTest, FilledByAnotherProgramTheLogsKeepEveryFileCountWhatTheyLeftOutAndGoOnInTheSameFiles) {
    struct Case {
        const Device* device;
        bool keepsWriting;  ///< a filler that goes on taking what is freed, else dd once
    };
    const Case cases[] = {
        {&zqtest::kGalvesk, false},
        {&zqtest::kGalvesk, true},
        {&zqtest::kTollaver, false},
        {&zqtest::kTollaver, true},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.device->name) + (c.keepsWriting ? ", a filler that keeps writing" : ", dd");
        const bool galvesk = c.device == &zqtest::kGalvesk;
        zqtest::DeviceWorkplace workplace;
        zqtest::Tmpfs disk;
        ASSERT_EQ(disk.Mount("disk", "64m"), "");
        ASSERT_EQ(::chdir(disk.Path().c_str()), 0);
        // Three earlier days of 1 MiB: together less than the logs' half of the reserve, so
        // removing them could not make room on the full disk.
        const std::vector<std::string> earlier = {"Galvesk.20200101.log", "Galvesk.20200102.log",
                                                  "Galvesk.20200103.log"};
        if (galvesk) {
            for (const std::string& name : earlier) zqtest::writeFile(name, std::string(kMiB, 'e'));
            std::string values;
            while (values.size() < 400 * 1000) values += R"("20200101000000000","/p/p0","default","earlier")" "\n";
            zqtest::writeFileCreatingFolders(kEventLog, values);
        }
        std::unique_ptr<ChildProcess> program = zqtest::launchDevice(*c.device, kFolder, kAddress);
        ASSERT_TRUE(program->waitForOutput(c.device->started, 1, kWaitMs)) << what << program->errors().substr(0, 4000);
        LineClient client(kAddress, c.device->port);
        Ask(client, *c.device, "before");
        const std::string log = galvesk ? Today() : std::string("Tarvinox.log");
        const std::string kept = WaitFor(log, "/p/missing-before");
        ASSERT_THAT(kept, HasSubstr("/p/missing-before")) << what;
        const std::string values = galvesk ? zqtest::readFile(kEventLog) : std::string();

        std::optional<zqtest::DiskFiller> filler;
        if (c.keepsWriting) {
            filler.emplace("filler", true);
        } else {
            ASSERT_NE(std::system("dd if=/dev/zero of=filler bs=64k 2>/dev/null"), 0) << "dd stops at a full disk";
        }
        for (int i = 0; i < 5; ++i) Ask(client, *c.device, "full-" + std::to_string(i));
        if (filler) filler->Stop();
        std::filesystem::remove("filler");

        // Every file stays with what it held.
        EXPECT_EQ(zqtest::readFile(log).substr(0, kept.size()), kept) << what;
        EXPECT_EQ(zqtest::readFile(log).find("/p/missing-full"), std::string::npos) << what;
        if (galvesk) {
            for (const std::string& name : earlier) EXPECT_TRUE(zqtest::exists(name)) << what << ": " << name;
            EXPECT_EQ(zqtest::readFile(kEventLog), values) << what;
        }
        // Room is back: the next lines go into the same files, after the count of those left out.
        Ask(client, *c.device, "after");
        const std::string after = WaitFor(log, "/p/missing-after");
        const std::size_t note = after.find(kLeftOut, kept.size());
        ASSERT_NE(note, std::string::npos) << what << ": " << after.substr(kept.size(), 2000);
        EXPECT_GE(std::atoi(after.c_str() + note + std::string(kLeftOut).size()), 5) << what;
        EXPECT_NE(after.find("/p/missing-after", note), std::string::npos) << what;
        if (galvesk) {
            const std::vector<std::string> lines = zqtest::readLines(kEventLog);
            ASSERT_FALSE(lines.empty()) << what;
            EXPECT_THAT(lines.back(), HasSubstr(R"("/p/p0","default","after")")) << what;
            EXPECT_EQ(zqtest::readFile(kEventLog).substr(0, values.size()), values) << what;
            EXPECT_THAT(WaitFor(log, "Event.log\")"), HasSubstr(std::string(kLeftOut) + "5, of \"")) << what;
        }
        EXPECT_EQ(zqtest::removedFilesHeld(program->pid()), std::vector<std::string>()) << what;
        std::cout << what << ": every log file kept, the lines without room counted, the next line in the same file\n";
        EXPECT_TRUE(program->stop()) << what;
        EXPECT_EQ(program->errors().find("Sanitizer"), std::string::npos) << what << program->errors().substr(0, 4000);
        ASSERT_EQ(::chdir(".."), 0);
    }
}

}  // namespace
