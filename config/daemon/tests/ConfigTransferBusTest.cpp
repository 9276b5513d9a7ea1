// "export_config" and "import_config" sent to the installed daemon over the sandbox's system
// bus: the export lands on the last inserted USB stick (folders under /var/run/usb), an
// import re-initialises the daemon with the imported document, and a refused import leaves
// the stored document and the sinks as they were.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ConfigTransferSticks.h"
#include "DaemonExecTest.h"
#include "FakeCommands.h"
#include "ParseJson.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using namespace corvanetest;
using zqtest::exists;
using zqtest::fakeCommands;
using zqtest::parseJson;
using zqtest::readFile;
using zqtest::TempDir;
using zqtest::writeFile;

namespace fs = std::filesystem;

const std::string kStaging = "/var/run/corvane-import.json";

class ConfigTransferOverTheBus : public DaemonExecTest {
protected:
    void SetUp() override {
        mountEmptySticks();
        DaemonExecTest::SetUp();
    }

    /// A document of the test plug-in whose sink "test" holds `value`, as a file would.
    static std::string document(const std::string& value) {
        Json::Value imported = testDocument(value);
        imported["version"] = "2.0";
        imported["configManager"]["sinks"]["other"]["data"]["value"] = "other " + value;
        return imported.toStyledString();
    }

    /// The daemon serves the document `text`, and stores it.
    void expectServing(const std::string& text, const std::string& value) {
        EXPECT_EQ(parseJson(readFile(CURRENT_CONFIG_PATH)), parseJson(text));
        EXPECT_EQ(testValue(), value);
        EXPECT_EQ(testValue("live"), "live:" + value);
        const zqtest::BusReply other =
            zqtest::DaemonBus::call("get", "s", {R"({"other": {"data": ["value"]}})"});
        ASSERT_TRUE(other.ok) << other.errors;
        EXPECT_EQ(other.values[0].asString(), "{\n\t\"value\" : \"other " + value + "\"\n}\n");
    }
};

TEST_F(ConfigTransferOverTheBus, ExportCopiesTheStoredDocumentToTheLastInsertedStick) {
    const std::string stored = readFile(CURRENT_CONFIG_PATH);
    const std::time_t before = std::time(nullptr);
    const ExecBusReply reply = exec("export_config", "current", "not read");
    const std::time_t after = std::time(nullptr);

    EXPECT_EQ(reply, (ExecBusReply{"successfully exported the current configuration data", 0}));
    EXPECT_TRUE(filesIn(kOlderStick).empty());
    const std::vector<std::string> written = filesIn(kLastStick);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(exportNames(before, after).count(written[0]), 1u) << written[0];
    EXPECT_EQ(readFile(kLastStick + "/" + written[0]), stored);
    EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), stored);
}

TEST_F(ConfigTransferOverTheBus, ExportWithoutAStickFails) {
    fs::remove_all(kUsb);
    EXPECT_EQ(exec("export_config", "current", ""),
              (ExecBusReply{"Failed exporting the current configuration data", -1}));
}

TEST_F(ConfigTransferOverTheBus, AnExportedDocumentImportsBack) {
    ASSERT_EQ(exec("export_config", "current", "").status, 0);
    const std::vector<std::string> written = filesIn(kLastStick);
    ASSERT_EQ(written.size(), 1u);
    const std::string exported = readFile(kLastStick + "/" + written[0]);
    const zqtest::BusReply update = zqtest::DaemonBus::call(
        "updateConfig", "s", {R"({"test": {"data": {"value": "changed"}}})"});
    ASSERT_TRUE(update.ok) << update.errors;
    EXPECT_EQ(update.values, parseJson("[0]"));
    EXPECT_EQ(testValue(), "changed");
    EXPECT_EQ(exec("import_config", "config", written[0]),
              (ExecBusReply{"initializing config from flash device " + kLastStick + "/" +
                                written[0],
                            0}));
    EXPECT_EQ(testValue(), "old");
    EXPECT_EQ(parseJson(readFile(CURRENT_CONFIG_PATH)), parseJson(exported));
}

TEST_F(ConfigTransferOverTheBus, ImportFromAPathOnTheDeviceReinitialisesTheDaemon) {
    TempDir dir;  // root's alone: the daemon reads it inside its bus method
    const std::string text = document("imported");
    const std::string path = dir.write("import.json", text);
    EXPECT_EQ(exec("import_config", "config", path),
              (ExecBusReply{"initializing config from target" + path, 0}));
    expectServing(text, "imported");
    EXPECT_EQ(readFile(path), text);
    EXPECT_FALSE(exists(kStaging));
    EXPECT_EQ(fakeCommands(), std::vector<std::string>{});
}

TEST_F(ConfigTransferOverTheBus, ImportFromTheLastStickThatHoldsTheFile) {
    const std::string text = document("from the stick");
    writeFile(kOlderStick + "/backup.json", text);
    writeFile(kLastStick + "/other.json", document("not this one"));
    EXPECT_EQ(exec("import_config", "config", "backup.json"),
              (ExecBusReply{"initializing config from flash device " + kOlderStick +
                                "/backup.json",
                            0}));
    expectServing(text, "from the stick");
    EXPECT_FALSE(exists(kStaging));
}

TEST_F(ConfigTransferOverTheBus, RefusedImportsLeaveTheStoredDocumentAndTheSinksAlone) {
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(dir / "folder");
    std::string large = document("large");
    large.resize(4 * 1024 * 1024 + 1, ' ');
    writeFile(kLastStick + "/notjson.json", "not json at all");
    const std::string kNotFound = "failed to locate file to be imported";
    const std::string kUnreadable = "failed to read file to be imported";
    const std::string kInvalid = "file to be imported is not a valid configuration";
    const std::vector<std::pair<std::string, std::string>> rows = {
        {dir / "missing.json", kNotFound},
        {"nowhere.json", kNotFound},
        {"../sda1-12/notjson.json", kNotFound},
        {fifo, kUnreadable},
        {dir / "folder", kUnreadable},
        {"/dev/zero", kUnreadable},
        {dir.write("large.json", large), kUnreadable},
        {dir.write("text.json", "not json at all"), kInvalid},
        {"notjson.json", kInvalid},
        {dir.write("array.json", "[1, 2]"), kInvalid},
        {dir.write("truncated.json", document("cut").substr(0, 60)), kInvalid},
        {dir.write("schema.json", R"({"version": 2, "configManager": {"sinks": {}}})"), kInvalid},
        {dir.write("nosinks.json", R"({"version": "2"})"), kInvalid},
    };
    const std::string stored = readFile(CURRENT_CONFIG_PATH);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        EXPECT_EQ(exec("import_config", "config", row.first), (ExecBusReply{row.second, -1}));
        EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), stored);
        EXPECT_EQ(testValue(), "old");
        EXPECT_FALSE(exists(kStaging));
    }
    EXPECT_TRUE(exists(fifo));
    EXPECT_EQ(fakeCommands(), std::vector<std::string>{});
}

}  // namespace
