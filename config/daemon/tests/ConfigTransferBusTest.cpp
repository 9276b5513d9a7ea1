// "export_config" and "import_config" sent to the installed daemon over the sandbox's system
// bus: an exported document imports back, and an import re-initialises the daemon with the
// imported document. The exports and the refused imports, case by case, are checked
// in-process.

#include <gtest/gtest.h>

#include <string>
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

const std::string kStaging = "/var/run/corvane-import.json";
// An import gives each sink a plug-in of its own: "other" comes from the second one.
const std::string kOtherPlugin = ZQ_EXTRA_PLUGIN;

class ConfigTransferOverTheBus : public DaemonExecTest {
protected:
    ConfigTransferOverTheBus() { storedDocument = testDocument("old", kOtherPlugin); }

    void SetUp() override {
        mountEmptySticks();
        DaemonExecTest::SetUp();
    }

    /// A document of the test plug-in whose sink "test" holds `value`, as a file would.
    static std::string document(const std::string& value) {
        Json::Value imported = testDocument(value, kOtherPlugin);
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

}  // namespace
