// The installed identity sink driven through the daemon's registry: its texts are kept in
// the stored document only; the serial number and version are live values.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ConfigConstants.h"
#include "DaemonStatus.h"
#include "FakeCommands.h"
#include "IConfigSink.h"
#include "LogCapture.h"
#include "ParseJson.h"
#include "ReplacedFile.h"
#include "SinkHarness.h"
#include "SinkStatus.h"
#include "TestFiles.h"
#include "ZqLogger.h"

namespace {

using zqtest::clearFakeCommands;
using zqtest::fakeCommands;
using zqtest::LogCapture;
using zqtest::parseJson;
using zqtest::readFile;
using zqtest::ReplacedFile;
using zqtest::SinkHarness;

const char* const kLogger = "VESKConfigSink";
// All four texts are filled and differ from each other, so a member that is lost, emptied or
// swapped shows in a comparison of whole documents.
const char* const kStored =
    R"({"name": "cam", "location": "hall", "venue": "arena", "description": "north door"})";

// Each test gets a fresh harness on the installed library, starting from kStored and an empty list
// of recorded commands, so no test depends on what another one stored or ran.
class VESKSink : public testing::Test {
protected:
    void SetUp() override {
        sink = std::make_unique<SinkHarness>("vesk", "libostiva.so");
        sink->setStored(kStored);
        clearFakeCommands();
    }
    std::unique_ptr<SinkHarness> sink;
};

// Each case gives a change and the complete document expected after it, so the members that the
// change does not name are checked as well.
TEST_F(VESKSink, ChangedTextsAreStoredUnderTheirNames) {
    struct Case {
        std::string change;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {R"({"name": "cam-7", "venue": "stadium"})",
         R"({"name": "cam-7", "location": "hall", "venue": "stadium", "description": "north door"})"},
        {R"({"name": ""})",
         R"({"name": "", "location": "hall", "venue": "arena", "description": "north door"})"},
        {R"({"description": "Caméra \"Nord\" – entrée"})",
         R"({"name": "cam", "location": "hall", "venue": "arena", "description": "Caméra \"Nord\" – entrée"})"},
        {"{}", kStored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // Back to the same start for each case; otherwise "cam-7" from the first case would still
        // be there in the third, which expects "cam".
        sink->setStored(kStored);
        EXPECT_EQ(sink->change(c.change), UpdateStatus::Applied);
        EXPECT_EQ(sink->stored(), parseJson(c.stored));
        // The file on disk must match the document in memory byte for byte, in JsonCpp's styled
        // form, and not just hold equal values.
        EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), sink->document().toStyledString());
    }
    // SetUp() emptied the list, so this covers all the cases above: storing an identity text
    // starts no command.
    EXPECT_TRUE(fakeCommands().empty());

    // What is stored passes the schema again when the daemon hands it back at start-up.
    const Json::Value stored = sink->stored();
    EXPECT_EQ(sink->change(stored.toStyledString()), UpdateStatus::Applied);
    EXPECT_EQ(sink->stored(), stored);
}

// These changes are stopped before the sink stores anything. Its own handler would take most of
// them, such as the number 5 or the unknown member "owner", because it turns away nothing but
// empty values.
TEST_F(VESKSink, RefusedChangesLeaveTheStoredDataAlone) {
    const Json::Value before = sink->stored();
    for (const char* change : {R"({"location": null})", R"({"name": 5})", R"({"name": ["a"]})",
                               R"({"name": "two\nlines"})", R"({"venue": "tab\there"})",
                               R"({"serialnumber": "x"})", R"({"version": "x"})",
                               R"({"owner": "x"})"}) {
        SCOPED_TRACE(change);
        // The status is PartlyApplied even though each change has a single member and none of it
        // is kept, hence the separate check of the stored data.
        EXPECT_EQ(sink->change(change), UpdateStatus::PartlyApplied);
        EXPECT_EQ(sink->stored(), before);
    }
    // One character more than the 256 that the schema accepts for a name.
    EXPECT_EQ(sink->change(R"({"name": ")" + std::string(257, 'n') + R"("})"),
              UpdateStatus::PartlyApplied);
    EXPECT_EQ(sink->stored(), before);
}

TEST_F(VESKSink, EmptyValuesAreRefusedOneByOne) {
    // As with a schema that lets anything through: the sink's own dispatch.
    ReplacedFile schema(VESK_SCHEMA_PATH, "{}");
    // Created before the change, so that the lines logged while it is processed are captured.
    LogCapture log(kLogger);
    EXPECT_EQ(sink->change(R"({"location": null, "name": "new", "venue": {}, "owner": "me"})"),
              UpdateStatus::PartlyApplied)
        << "the refused values fail the change; the accepted one is kept";
    // location and venue keep their old values because a refused member is skipped, not erased.
    // "owner" is stored because the sink's dispatch does not compare names with a list.
    EXPECT_EQ(sink->stored(), parseJson(R"({"name": "new", "location": "hall",
        "venue": "arena", "description": "north door", "owner": "me"})"));
    // One line announces processConfig, and the two refused members, null and {}, log a warning
    // and an error each: 1 + 2 * 2 = 5.
    EXPECT_EQ(LogCapture::lines().size(), 5u);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "*** VESKConfigSink::processConfig ***"));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_WARN, "VESK input config is empty."));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, "Something went wrong for this key: location"));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, "Something went wrong for this key: venue"));
}

// Both values are computed when asked for, so reading them must leave the document as it was.
TEST_F(VESKSink, SerialNumberAndVersionAreLiveValues) {
    const Json::Value before = sink->document();
    Json::Value out;
    EXPECT_EQ(sink->vGet("serialnumber", out), SinkStatus::Success);
    EXPECT_EQ(out, Json::Value("Serial Number: 1.3.2"));

    std::string version = readFile("/proc/version");
    // The + 1 keeps the newline, as fgets does in the sink. Without a newline, npos + 1 wraps to 0
    // and the text becomes empty, which the next assertion catches.
    version = version.substr(0, version.find('\n') + 1);
    ASSERT_FALSE(version.empty());
    EXPECT_EQ(sink->vGet("version", out), SinkStatus::Success);
    EXPECT_EQ(out, Json::Value(version));
    EXPECT_EQ(sink->document(), before);

    // A marker value: "name" is an ordinary property and not a virtual one, so the lookup has to
    // fail without writing to the output.
    out = "untouched";
    EXPECT_EQ(sink->vGet("name", out), SinkStatus::UnknownKey);
    EXPECT_EQ(out, Json::Value("untouched"));
}

TEST_F(VESKSink, ConstantAnswers) {
    // A sink object of the test's own, called directly, so the answers seen are the sink's and not
    // what the registry makes of them.
    const auto own = SinkHarness::create("libostiva.so");
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->getName(), "VESKConfigSink");
    EXPECT_STREQ(own->getVersion(), "1");
    EXPECT_EQ(own->getSchemaPath(), VESK_SCHEMA_PATH);
    EXPECT_EQ(own->preInitialize(), SinkStatus::Success);
    EXPECT_EQ(own->initialize(), SinkStatus::Success);
    Json::Value data = parseJson(kStored);
    Json::Value out = "untouched";
    // Stored, virtual and unknown members get the same answer, since get() looks at none of its
    // arguments.
    for (const char* member : {"name", "location", "serialnumber", "nosuch"})
        EXPECT_EQ(own->get(data, member, out), SinkStatus::Omitted) << member;
    EXPECT_EQ(out, Json::Value("untouched"));
    EXPECT_EQ(own->exportConfig(data), SinkStatus::Omitted);
    EXPECT_EQ(own->resetConfig(), SinkStatus::Omitted);
    // At this point `out` is still the text "untouched" and not an object, so processConfig()
    // returns Success early and `data` stays as it was.
    EXPECT_EQ(own->processConfig(out, data), SinkStatus::Success);
    EXPECT_EQ(data, parseJson(kStored));
    // Through the registry a reset ends as Done, although the sink itself answers resetConfig()
    // with Omitted.
    EXPECT_EQ(sink->reset(), RegistryStatus::Done);
}

}  // namespace
