// The installed data-management sink driven through the daemon's registry: it prepares the
// SSH key folder and otherwise accepts everything and stores nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ConfigConstants.h"
#include "DaemonStatus.h"
#include "IConfigSink.h"
#include "ParseJson.h"
#include "SinkHarness.h"
#include "SinkStatus.h"
#include "TestFiles.h"

namespace {

using zqtest::parseJson;
using zqtest::readFile;
using zqtest::SinkHarness;

const char* const kKeyFolder = "/var/run/dropbear/.ssh";

TEST(DataManagementSink, LoadingPreparesTheSshKeyFolder) {
    std::filesystem::remove_all(kKeyFolder);
    SinkHarness sink("management", "libplenth.so");
    EXPECT_TRUE(std::filesystem::is_directory(kKeyFolder));

    const auto own = SinkHarness::create("libplenth.so");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->preInitialize(), SinkStatus::Success);  // already there
    EXPECT_STREQ(own->getName(), "DataManagementConfigSink");
    EXPECT_STREQ(own->getVersion(), "1");
    EXPECT_EQ(own->getSchemaPath(), DATAMGMT_SCHEMA_PATH);
}

TEST(DataManagementSink, ChangesOfAnyShapeAreAcceptedAndStoreNothing) {
    SinkHarness sink("management", "libplenth.so");
    const Json::Value before = sink.stored();
    for (const char* change : {"{}", R"({"export": "current", "level": [1, 2]})", "null", "[1]",
                               R"("text")"}) {
        SCOPED_TRACE(change);
        EXPECT_EQ(sink.change(change), UpdateStatus::Applied);
        EXPECT_EQ(sink.stored(), before);
        EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), sink.document().toStyledString());
    }
    EXPECT_EQ(sink.reset(), RegistryStatus::Done);
}

TEST(DataManagementSink, EveryOperationAnswersWithAConstant) {
    SinkHarness sink("management", "libplenth.so");
    Json::Value out = "untouched";
    EXPECT_EQ(sink.vGet("anything", out), SinkStatus::Omitted);
    EXPECT_EQ(out, Json::Value("untouched"));

    const auto own = SinkHarness::create("libplenth.so");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->initialize(), SinkStatus::Omitted);
    EXPECT_EQ(own->validateConfig("not JSON at all {"), SinkStatus::Success);
    EXPECT_EQ(own->validateConfig(nullptr), SinkStatus::Success);
    Json::Value change = parseJson(R"({"a": 1})");
    Json::Value stored = parseJson(R"({"b": 2})");
    EXPECT_EQ(own->processConfig(change, stored), SinkStatus::Success);
    EXPECT_EQ(stored, parseJson(R"({"b": 2})"));
    EXPECT_EQ(own->vGet(stored, "b", out), SinkStatus::Omitted);
    EXPECT_EQ(own->get(stored, "b", out), SinkStatus::Omitted);
    EXPECT_EQ(out, Json::Value("untouched"));
    EXPECT_EQ(own->exportConfig(stored), SinkStatus::Omitted);
    EXPECT_EQ(own->resetConfig(), SinkStatus::Omitted);
}

}  // namespace
