/*
 * Exercises the sink base through two small derived sinks and checks results, stored data and log
 * lines. The handlers of the first sink are plain functions; those that apply a change note their
 * name in one shared list, which shows what ran and in which order. Each construction of that sink
 * empties the list. A test that expects info or debug lines has to start its log capture after
 * building the sink, because the base constructor sets the shared logger back to warning.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <json/json.h>

#include "BaseConfigSink.h"
#include "LogCapture.h"
#include "ParseJson.h"
#include "TempDir.h"
#include "ZqLogger.h"

namespace {

using zqtest::LogCapture;
using zqtest::LogLine;
using zqtest::parseJson;
using zqtest::TempDir;

// Must stay equal to the name BaseConfigSink.cpp gives its logger, whose messages these tests
// expect.
const char* const kLogger = "BaseConfigSinkLogger";

// Handlers are plain functions without state of their own, so they report through this list, which
// is created at first use.
std::vector<std::string>& calls() {
    static std::vector<std::string> names;
    return names;
}

int recordName(Json::Value& stored, Json::Value& value, IConfigSink*, ...) {
    calls().push_back("name");
    stored["name"] = value;
    return 0;
}

// Fails without writing to the stored data, so a test can check that a failed member leaves no
// trace there.
int recordBroken(Json::Value&, Json::Value&, IConfigSink*, ...) {
    calls().push_back("broken");
    return -1;
}

int recordZone(Json::Value& stored, Json::Value& value, IConfigSink*, ...) {
    calls().push_back("zone");
    stored["zone"] = value;
    return 0;
}

int answerVirtual(Json::Value&, Json::Value& out, IConfigSink*, ...) {
    out = "virtual";
    // 7 is none of the SinkStatus values, so seeing it in a test proves that the query passed the
    // handler's answer through unchanged.
    return 7;
}

// Leaves its value alone, so a test can check that the query itself writes nothing to out either.
int leaveAlone(Json::Value&, Json::Value&, IConfigSink*, ...) {
    return SinkStatus::Omitted;
}

// Fills its tables on construction, so tests can use it without calling initialize. "both" is in
// the two tables with different handlers, which shows which table a call searched; "name" and
// "quiet" are in one table each.
class ProbeSink : public BaseConfigSink {
public:
    explicit ProbeSink(std::string schemaPath = "")
        : BaseConfigSink("ProbeSink", "3"), _schema(std::move(schemaPath)) {
        // Points into the sink's own member, so the path lives as long as the sink. It is set in
        // the body because the base part is constructed before _schema exists.
        m_schemaPath = _schema.c_str();
        calls().clear();
        // A virtual call in this constructor reaches the override below; made from the base
        // constructor it would not, as the object would not yet be a ProbeSink.
        mapPropsAndFuncs();
    }
    int preInitialize() override { return 0; }
    int initialize() override { return 0; }
    int exportConfig(Json::Value&) override { return SinkStatus::Omitted; }
    int resetConfig() override { return SinkStatus::Omitted; }
    void mapPropsAndFuncs() override {
        m_properties["name"] = recordName;
        m_properties["broken"] = recordBroken;
        m_properties["zone"] = recordZone;
        m_properties["both"] = leaveAlone;
        m_virtualProperties["both"] = answerVirtual;
        m_virtualProperties["quiet"] = leaveAlone;
    }

private:
    std::string _schema;
};

// A sink that relies on the base's initialize, with or without a handler.
class InitializedSink : public BaseConfigSink {
public:
    explicit InitializedSink(bool withHandler)
        : BaseConfigSink("InitializedSink", "1"), _withHandler(withHandler) {}
    void mapPropsAndFuncs() override {
        if (_withHandler) m_virtualProperties["both"] = answerVirtual;
    }

private:
    bool _withHandler;
};

// The same query is made before and after initialize: first the table is empty and the name
// unknown, then the handler answers. The sink without handlers still knows no name afterwards.
TEST(BaseConfigSink, InitializeFillsTheTablesOrAnswersOmittedWithoutHandlers) {
    InitializedSink sink(true);
    InitializedSink empty(false);
    LogCapture log(kLogger);
    Json::Value stored(Json::objectValue);
    Json::Value out;
    EXPECT_EQ(sink.vGet(stored, "both", out), SinkStatus::UnknownKey);
    EXPECT_EQ(sink.initialize(), SinkStatus::Success);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, " *** InitializedSink::initialize fired ***"));
    EXPECT_EQ(sink.vGet(stored, "both", out), 7);
    EXPECT_EQ(out, Json::Value("virtual"));

    EXPECT_EQ(empty.initialize(), SinkStatus::Omitted);
    EXPECT_EQ(empty.vGet(stored, "both", out), SinkStatus::UnknownKey);
}

TEST(BaseConfigSink, AChangeThatIsNotAnObjectRunsNoHandler) {
    ProbeSink sink;
    // A string, a list and null stand for the kinds that have no members; the string even equals
    // the name of a handler.
    for (const Json::Value& change :
         {Json::Value("name"), Json::Value(Json::arrayValue), Json::Value()}) {
        // processConfig takes a change it may modify, while the list elements are const.
        Json::Value copy = change;
        Json::Value stored(Json::objectValue);
        EXPECT_EQ(sink.processConfig(copy, stored), 0);
        EXPECT_TRUE(calls().empty());
        EXPECT_EQ(stored, Json::Value(Json::objectValue));
    }
}

// JsonCpp gives member names in sorted order, so "alien" comes first and is removed while "name"
// and "zone" are still to come; both must run all the same.
TEST(BaseConfigSink, UnknownMembersAreLoggedAndRemovedFromTheCallersChange) {
    ProbeSink sink;
    LogCapture log(kLogger);
    Json::Value change = parseJson(R"({"alien": 1, "name": "cam", "zone": "z"})");
    Json::Value stored(Json::objectValue);
    EXPECT_EQ(sink.processConfig(change, stored), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"name", "zone"}));
    EXPECT_FALSE(change.isMember("alien"));
    EXPECT_EQ(stored, parseJson(R"({"name": "cam", "zone": "z"})"));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_WARN,
                                     "Member: alien is unknown or unsupported. Ignored/removed."));
}

// "broken" sorts before the other two, so their calls prove that the loop went on after the
// failure.
TEST(BaseConfigSink, AFailingHandlerFailsTheChangeButTheOthersStillRun) {
    ProbeSink sink;
    LogCapture log(kLogger);
    Json::Value change = parseJson(R"({"broken": true, "name": "cam", "zone": "z"})");
    Json::Value stored(Json::objectValue);
    EXPECT_EQ(sink.processConfig(change, stored), SinkStatus::Failed);
    EXPECT_EQ(calls(), (std::vector<std::string>{"broken", "name", "zone"}));
    EXPECT_EQ(stored, parseJson(R"({"name": "cam", "zone": "z"})"));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, "Something went wrong for this key: broken"));
}

TEST(BaseConfigSink, QueriesUseTheirOwnTable) {
    ProbeSink sink;
    LogCapture log(kLogger);
    Json::Value stored(Json::objectValue);

    Json::Value out("untouched");
    // "name" has a handler only for properties, "quiet" only for virtual properties, so each is
    // unknown to the other query.
    EXPECT_EQ(sink.vGet(stored, "name", out), SinkStatus::UnknownKey);
    EXPECT_TRUE(LogCapture::contains(
        ZQ_LOG_DEBUG, "Member: name is not part of sink's virtual properties."));
    EXPECT_EQ(sink.get(stored, "quiet", out), SinkStatus::UnknownKey);
    EXPECT_TRUE(
        LogCapture::contains(ZQ_LOG_DEBUG, "Member: quiet is not part of sink's properties."));
    EXPECT_EQ(out, Json::Value("untouched"));

    EXPECT_EQ(sink.vGet(stored, "both", out), 7);
    EXPECT_EQ(out, Json::Value("virtual"));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "Querying virtual property: both"));

    Json::Value kept("kept");
    EXPECT_EQ(sink.get(stored, "both", kept), SinkStatus::Omitted);
    EXPECT_EQ(sink.vGet(stored, "quiet", kept), SinkStatus::Omitted);
    EXPECT_EQ(kept, Json::Value("kept"));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "Querying property: both"));
    EXPECT_EQ(stored, Json::Value(Json::objectValue));
}

// The first query logs an info line. After the second construction the same query on the first
// sink logs nothing that is kept, while the warning about "alien" gets through, which makes two
// lines in all.
TEST(BaseConfigSink, EveryConstructionSetsTheSharedLoggerBackToWarning) {
    ProbeSink first;
    LogCapture log(kLogger);
    Json::Value stored, out;
    first.vGet(stored, "both", out);
    ASSERT_EQ(LogCapture::lines().size(), 1u);

    ProbeSink second;
    first.vGet(stored, "both", out);
    Json::Value change = parseJson(R"({"alien": 1})");
    second.processConfig(change, stored);
    // Asserted rather than expected, since the next line reads the second element.
    ASSERT_EQ(LogCapture::lines().size(), 2u);
    EXPECT_EQ(LogCapture::lines()[1].level, ZQ_LOG_WARN);
}

TEST(BaseConfigSink, AccessorsGiveTheConstructorsTexts) {
    ProbeSink sink("/x/schema.json");
    EXPECT_STREQ(sink.getName(), "ProbeSink");
    EXPECT_STREQ(sink.getVersion(), "3");
    EXPECT_STREQ(sink.getSchemaPath(), "/x/schema.json");
}

// One row of the validation table: the inputs, the result and the complete log in its order.
struct ValidationCase {
    const char* name;
    const char* schema;  ///< null: no schema file
    const char* text;
    int result;
    std::vector<LogLine> lines;
};

TEST(BaseConfigSink, ValidationLogsEachOutcome) {
    TempDir dir;
    const std::string path = dir / "probe.json";
    const std::string importing =
        "BaseConfigSink::validateConfig Importing default schema for sink ProbeSink for "
        "validation";
    // Offsets count bytes from 0. In "{} []" the second root starts at 3, and in "{" the text ends
    // at 1, where a member name should follow. In the last row null is proper JSON but no object,
    // so both locations are the root, "#".
    const std::vector<ValidationCase> cases = {
        {"valid", R"({"type": "object"})", "{}", 0,
         {{ZQ_LOG_INFO, importing},
          {ZQ_LOG_DEBUG, "BaseConfigSink::validateConfig Input JSON is valid."}}},
        {"no schema file", nullptr, "{}", -1,
         {{ZQ_LOG_INFO, importing},
          {ZQ_LOG_ERROR, "BaseConfigSink::validateConfig ProbeSink's Schema file '" + path +
                             "' not found"}}},
        {"schema not JSON", "{} []", "{}", -1,
         {{ZQ_LOG_INFO, importing},
          {ZQ_LOG_ERROR,
           "BaseConfigSink::validateConfig Schema file '" + path + "' is not a valid JSON"},
          {ZQ_LOG_ERROR,
           "BaseConfigSink::validateConfig Error(offset 3): The document root must not be "
           "followed by other values."}}},
        {"text not JSON", R"({"type": "object"})", "{", -1,
         {{ZQ_LOG_INFO, importing},
          {ZQ_LOG_ERROR, "BaseConfigSink::validateConfig Input is not a valid JSON"},
          {ZQ_LOG_ERROR,
           "BaseConfigSink::validateConfig Error(offset 1): Missing a name for object "
           "member."}}},
        {"violation", R"({"type": "object"})", "null\n", -1,
         {{ZQ_LOG_INFO, importing},
          {ZQ_LOG_ERROR, "BaseConfigSink::validateConfigInput JSON is invalid."},
          {ZQ_LOG_ERROR, "BaseConfigSink::validateConfig Invalid schema: #"},
          {ZQ_LOG_ERROR, "BaseConfigSink::validateConfig Invalid keyword: type"},
          {ZQ_LOG_ERROR, "BaseConfigSink::validateConfig Invalid document: #"}}},
    };
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the schema of the row before; otherwise the row without a schema would find
        // that file.
        std::remove(path.c_str());
        if (c.schema) dir.write("probe.json", c.schema);
        ProbeSink sink(path);
        LogCapture log(kLogger);
        EXPECT_EQ(sink.validateConfig(c.text), c.result);
        const std::vector<LogLine> lines = LogCapture::lines();
        // Stops the test when the counts differ, so the loop below cannot index past the shorter
        // list.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].level, c.lines[i].level);
            EXPECT_EQ(lines[i].text, c.lines[i].text);
        }
    }
}

}  // namespace
