// "export_config" to the last inserted USB stick (folders under /var/run/usb) and
// "import_config" from the device or a stick, through the initialise hook.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ConfigConstants.h"
#include "DaemonStatus.h"
#include "ExecTestSupport.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "ZqLogger.h"

namespace {

using namespace exectest;
using namespace std::chrono_literals;
using zqtest::LogCapture;
using zqtest::TempDir;

namespace fs = std::filesystem;

const std::string kUsb = "/var/run/usb";
const std::string kOlderStick = kUsb + "/sdb1-7";
const std::string kLastStick = kUsb + "/sda1-12";  // inserted last: 12 > 7
const std::string kStored = "{\n  \"version\": \"stored\"\n}\n";
const std::string kValid = R"({
    "version": "2.0",
    "configManager": { "sinks": {
        "vesk": { "filename": "libostiva.so", "type": "shared", "data": { "name": "bench" } }
    } }
})";

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// The export file names of every second from `from` to `to`.
std::set<std::string> exportNames(std::time_t from, std::time_t to) {
    std::set<std::string> names;
    for (std::time_t t = from; t <= to; ++t) {
        struct tm local;
        char text[80];
        localtime_r(&t, &local);
        strftime(text, sizeof text, "%d%b%Y_%H-%M-%S", &local);
        names.insert(std::string("BackupConfigFile_") + text + "_current.json");
    }
    return names;
}

class ConfigTransfer : public testing::Test {
protected:
    void SetUp() override {
        recorder.clear();
        clearFakeCommands();
        fs::remove_all(kUsb);
        fs::create_directories(kOlderStick);
        fs::create_directories(kLastStick);
        std::ofstream(DATA_CURRENT_CONFIG_PATH, std::ios::binary) << kStored;
    }

    HookRecorder& recorder = HookRecorder::get();
};

TEST_F(ConfigTransfer, ExportCopiesTheStoredDocumentToTheLastInsertedStick) {
    LogCapture log("ExecHandler");
    const std::time_t before = std::time(nullptr);
    const auto start = Clock::now();
    const ExecReply reply = exec("export_config", "current", "not read");
    const auto took = Clock::now() - start;
    const std::time_t after = std::time(nullptr);

    EXPECT_EQ(reply.response, "successfully exported the current configuration data");
    EXPECT_EQ(reply.status, ExecStatus::Done);
    EXPECT_GE(took, 1s);
    EXPECT_TRUE(filesIn(kOlderStick).empty());
    const std::vector<std::string> written = filesIn(kLastStick);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(exportNames(before, after).count(written[0]), 1u) << written[0];
    const std::string destination = kLastStick + "/" + written[0];
    EXPECT_EQ(fileContent(destination), kStored);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "current.json exported to " + destination));
}

TEST_F(ConfigTransfer, ExportReplacesAFileOfTheSameNameWhole) {
    // Files under every name the export may choose in the next seconds.
    const std::string older = "an older export, much longer than the stored document\n";
    const std::time_t now = std::time(nullptr);
    const std::set<std::string> names = exportNames(now, now + 4);
    for (const std::string& name : names) std::ofstream(kLastStick + "/" + name) << older;
    ASSERT_EQ(exec("export_config", "current", "").status, ExecStatus::Done);
    int replaced = 0;
    for (const std::string& name : filesIn(kLastStick)) {
        EXPECT_EQ(names.count(name), 1u) << name;
        const std::string content = fileContent(kLastStick + "/" + name);
        if (content == kStored) ++replaced;
        else EXPECT_EQ(content, older);
    }
    EXPECT_EQ(replaced, 1);
}

TEST_F(ConfigTransfer, ALinkOnTheStickNeverRedirectsTheExport) {
    TempDir dir;
    const std::string victim = dir.write("victim", "must stay");
    const std::time_t now = std::time(nullptr);
    for (const std::string& name : exportNames(now, now + 4))
        fs::create_symlink(victim, kLastStick + "/" + name);
    const ExecReply reply = exec("export_config", "current", "");
    EXPECT_EQ(reply.response, "Failed exporting the current configuration data");
    EXPECT_EQ(reply.status, ExecStatus::Failed);
    EXPECT_EQ(fileContent(victim), "must stay");
    for (const std::string& name : filesIn(kLastStick))
        EXPECT_TRUE(fs::is_symlink(kLastStick + "/" + name)) << name;
}

TEST_F(ConfigTransfer, ExportWithoutAStickFails) {
    fs::remove_all(kUsb);
    LogCapture log("ExecHandler");
    const ExecReply reply = exec("export_config", "current", "");
    EXPECT_EQ(reply.response, "Failed exporting the current configuration data");
    EXPECT_EQ(reply.status, ExecStatus::Failed);
    EXPECT_TRUE(LogCapture::contains(
        ZQ_LOG_ERROR, "ExecHandler::getCurrentConfig: There was not a usb device found"));
}

TEST_F(ConfigTransfer, ExportOfAMissingDocumentFailsAndWritesNothing) {
    fs::remove(DATA_CURRENT_CONFIG_PATH);
    const ExecReply reply = exec("export_config", "current", "");
    EXPECT_EQ(reply.response, "Failed exporting the current configuration data");
    EXPECT_EQ(reply.status, ExecStatus::Failed);
    EXPECT_TRUE(filesIn(kLastStick).empty());
}

TEST_F(ConfigTransfer, ImportFromAPathOnTheDeviceHandsTheCheckedDocumentOn) {
    TempDir dir;
    const std::string path = dir.write("import.json", kValid);
    const ExecReply reply = exec("import_config", "config", path);
    EXPECT_EQ(reply.response, "initializing config from target" + path);
    EXPECT_EQ(reply.status, ExecStatus::Done);
    EXPECT_EQ(recorder.initializedContents(), std::vector<std::string>{kValid});
    // The initialisation got a private copy, removed afterwards.
    const std::vector<std::string> handed = recorder.initializations();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_NE(handed[0], path);
    EXPECT_FALSE(exists(handed[0]));
    EXPECT_EQ(fileContent(path), kValid);
}

TEST_F(ConfigTransfer, ImportFromTheLastStickThatHoldsTheFile) {
    std::ofstream(kOlderStick + "/backup.json") << kValid;
    std::ofstream(kLastStick + "/other.json") << kValid;
    const ExecReply reply = exec("import_config", "config", "backup.json");
    EXPECT_EQ(reply.response, "initializing config from flash device " + kOlderStick +
                                  "/backup.json");
    EXPECT_EQ(reply.status, ExecStatus::Done);
    EXPECT_EQ(recorder.initializedContents(), std::vector<std::string>{kValid});
}

TEST_F(ConfigTransfer, APathOnTheDeviceComesBeforeAStickEvenWhenRelative) {
    TempDir dir;
    const std::string local = R"({"version": "local", "configManager": {"sinks": {}}})";
    dir.write("same.json", local);
    std::ofstream(kLastStick + "/same.json") << kValid;
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    const ExecReply reply = exec("import_config", "config", "same.json");
    fs::current_path(previous);
    EXPECT_EQ(reply.response, "initializing config from targetsame.json");
    EXPECT_EQ(recorder.initializedContents(), std::vector<std::string>{local});
}

TEST_F(ConfigTransfer, AFileFoundNowhereIsNotImported) {
    for (const std::string name : {"missing.json", "../sda1-12/x", "/nowhere/at/all.json"}) {
        SCOPED_TRACE(name);
        const ExecReply reply = exec("import_config", "config", name);
        EXPECT_EQ(reply.response, "failed to locate file to be imported");
        EXPECT_EQ(reply.status, ExecStatus::Failed);
    }
    fs::remove_all(kUsb);
    EXPECT_EQ(exec("import_config", "config", "backup.json").status, ExecStatus::Failed);
    EXPECT_TRUE(recorder.initializations().empty());
}

TEST_F(ConfigTransfer, OnlyARegularFileHoldingAValidDocumentIsImported) {
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(dir / "folder");
    std::string large = kValid;
    large.resize(4 * 1024 * 1024 + 1, ' ');
    struct Case {
        std::string path;
        const char* response;
    };
    const char* const kUnreadable = "failed to read file to be imported";
    const char* const kInvalid = "file to be imported is not a valid configuration";
    const Case cases[] = {
        {fifo, kUnreadable},
        {dir / "folder", kUnreadable},
        {dir.write("large.json", large), kUnreadable},
        {dir.write("text.json", "not json at all"), kInvalid},
        {dir.write("array.json", "[1, 2]"), kInvalid},
        {dir.write("truncated.json", kValid.substr(0, kValid.size() / 2)), kInvalid},
        {dir.write("schema.json", R"({"version": 2, "configManager": {"sinks": {}}})"), kInvalid},
        {dir.write("nosinks.json", R"({"version": "2"})"), kInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LogCapture log("Execs");
        const ExecReply reply = exec("import_config", "config", c.path);
        EXPECT_EQ(reply.response, c.response);
        EXPECT_EQ(reply.status, ExecStatus::Failed);
        EXPECT_FALSE(LogCapture::lines().empty());
    }
    EXPECT_TRUE(recorder.initializations().empty());
    EXPECT_EQ(fileContent(DATA_CURRENT_CONFIG_PATH), kStored);
}

}  // namespace
