// Changes routed to the installed test plug-in: what the sinks, the stored document, the
// stored file, the audit trail and the log show afterwards.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <vector>

#include "ConfigConstants.h"
#include "ConfigDocument.h"
#include "ConfigSinkInterfaceManager.h"
#include "DaemonStatus.h"
#include "LogCapture.h"
#include "ParseJson.h"
#include "SinkPluginLoader.h"
#include "StoredDocumentMark.h"
#include "SyslogListener.h"
#include "TestFiles.h"
#include "ZqLogger.h"

namespace {

using zqtest::LogCapture;
using zqtest::LogLine;
using zqtest::parseJson;
using zqtest::readFile;
using zqtest::SyslogListener;
using zqtest::SyslogRecord;

// Each test sends one or more JSON changes through processConfig and compares the returned status
// with the document in memory, the file on disk, the audit records and the log. The registry is
// one instance for the whole process and the file paths are fixed, so the fixture removes the
// sinks and rewrites the stored file before each test. processConfig edits the fixture's document
// in place and then writes it out whole, so most checks compare the file with the styled text of
// that document. Log captures and syslog listeners have to exist before the change they observe.
const char* const kLogger = "Corvane.ConfigSinkInterfaceManager";
// This is not JSON, so it can never equal a written document: finding it afterwards proves that
// the file was not rewritten.
const std::string kOldFile = "stored file before the change\n";

std::string storedFile() {
    return readFile(CURRENT_CONFIG_PATH);
}

// Keeps the records sent under the AUDIT identity, in the order received, and drops other syslog
// traffic, so a test can compare the complete list of audit entries.
std::vector<std::string> auditTexts(SyslogListener& listener) {
    std::vector<std::string> texts;
    for (const SyslogRecord& record : listener.receive(10, 300))
        if (record.identity == "AUDIT") texts.push_back(record.text);
    return texts;
}

class Routing : public testing::Test {
protected:
    void SetUp() override {
        std::error_code ignored;
        // Some tests put a directory at this path. It has to go first, because the stream below
        // cannot open a directory for writing.
        std::filesystem::remove_all(CURRENT_CONFIG_PATH, ignored);
        std::ofstream(CURRENT_CONFIG_PATH) << kOldFile;
        registry = ConfigSinkInterfaceManager::instance();
        registry->removeAllHandlers();
        const std::string plugin = std::string(SinkPluginLoader::pluginFolder()) + "/libzqtestsink.so";
        SinkPluginLoader::registerHandler("shared", "test", plugin.c_str());
        // Both names use the same library, which lets one change make one sink fail while the
        // other succeeds.
        SinkPluginLoader::registerHandler("shared", "other", plugin.c_str());
        // Registration reports nothing here, so the registry is asked. A fatal failure in SetUp
        // makes the test framework skip the test body, which would be meaningless without the
        // sinks.
        ASSERT_EQ(registry->isRegisteredSink("test"), RegistryStatus::Done);
        ASSERT_EQ(registry->isRegisteredSink("other"), RegistryStatus::Done);
        // "kept" lies outside the sinks, so a test can show that a change leaves the rest of the
        // document alone.
        document = parseJson(R"({
            "version": "1.0",
            "configManager": { "sinks": {
                "test": { "filename": "libzqtestsink.so", "type": "shared",
                          "data": { "value": "old" } },
                "other": { "filename": "libzqtestsink.so", "type": "shared", "data": {} }
            } },
            "kept": [1, 2]
        })");
    }
    void TearDown() override {
        registry->removeAllHandlers();
        std::error_code ignored;
        // A mark left behind by a failed write would still be there for the next test. The stored
        // file needs no such care, since SetUp replaces it.
        std::filesystem::remove(CURRENT_CONFIG_BEHIND_PATH, ignored);
    }

    // Routes the change against the fixture's document, so a second call in the same test starts
    // from what the first one left.
    int route(const std::string& change) {
        Json::Value request = parseJson(change);
        return registry->processConfig(request, document);
    }

    ConfigSinkInterfaceManager* registry = nullptr;
    Json::Value document;
};

TEST_F(Routing, AnAppliedChangeIsStoredAuditedAndWritten) {
    SyslogListener listener;
    LogCapture log(kLogger);
    testing::internal::CaptureStdout();
    EXPECT_EQ(route(R"({"test": {"data": {"value": "new"}}})"), UpdateStatus::Applied);
    // An applied change prints exactly two newlines; the test with an unknown sink expects no
    // output at all.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\n");

    EXPECT_EQ(*ConfigDocument::sinkData(document, "test"), parseJson(R"({"value": "new"})"));
    EXPECT_EQ(document["kept"], parseJson("[1, 2]"));
    EXPECT_EQ(storedFile(), document.toStyledString());
    struct stat st;
    ASSERT_EQ(stat(CURRENT_CONFIG_PATH.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits:
    // 0100600 becomes 0600. The comparison is exact, so any extra bit fails.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(auditTexts(listener), std::vector<std::string>{"[CONFIGURATION_CHANGE] test"});
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "Success for sink: test"));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "Updating current.json..."));

    Json::Value live;
    // Asks the sink itself: "live:new" shows that the plug-in received the value, which the
    // document and the file alone would not prove.
    EXPECT_EQ(registry->vGetSink(document["configManager"]["sinks"]["test"]["data"], "test",
                                 "live", live),
              0);
    EXPECT_EQ(live, Json::Value("live:new"));
}

TEST_F(Routing, AnUnknownSinkIsSkippedAndTheFileStillWritten) {
    SyslogListener listener;
    LogCapture log(kLogger);
    const Json::Value before = document;
    testing::internal::CaptureStdout();
    // The status is PartlyApplied even though the only sink named is unknown and nothing was
    // applied. The document stays equal, yet the file is rewritten from it, so the old text is
    // gone.
    EXPECT_EQ(route(R"({"nosuch": {"data": {"value": "x"}}})"), UpdateStatus::PartlyApplied);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(document, before);
    EXPECT_EQ(storedFile(), document.toStyledString());
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_WARN, "Did not find a nosuch registered sink."));
    EXPECT_TRUE(auditTexts(listener).empty());
}

TEST_F(Routing, DataThatFailsItsSchemaIsNotApplied) {
    // The four changes are a value of the wrong type, an entry without data, an entry that is a
    // string instead of an object, and a key the schema does not know.
    for (const char* change : {R"({"test": {"data": {"value": 5}}})", R"({"test": {}})",
                               R"({"test": "data"})", R"({"test": {"data": {"extra": 1}}})"}) {
        SCOPED_TRACE(change);
        // The listener and the capture are made anew in each round, so a record from one change
        // cannot satisfy the check for the next.
        SyslogListener listener;
        LogCapture log(kLogger);
        const Json::Value before = document;
        EXPECT_EQ(route(change), UpdateStatus::PartlyApplied);
        EXPECT_EQ(document, before);
        EXPECT_EQ(storedFile(), document.toStyledString());
        EXPECT_TRUE(
            LogCapture::contains(ZQ_LOG_ERROR, "Schema Validation Error has occurred for sink: test"));
        EXPECT_TRUE(auditTexts(listener).empty());
    }
}

TEST_F(Routing, ASinkFailureKeepsTheOtherSinksChangeInMemoryAndOnDisk) {
    SyslogListener listener;
    LogCapture log(kLogger);
    // Both entries pass the schema, but "test" is told to fail while applying. Its failure does
    // not undo "other": "other" goes to "x" and is audited, while "test" stays at "old" and is
    // not.
    EXPECT_EQ(route(R"({"other": {"data": {"value": "x"}},
                        "test": {"data": {"value": "y", "applyFails": true}}})"),
              UpdateStatus::PartlyApplied);
    EXPECT_EQ(*ConfigDocument::sinkData(document, "other"), parseJson(R"({"value": "x"})"));
    EXPECT_EQ(*ConfigDocument::sinkData(document, "test"), parseJson(R"({"value": "old"})"));
    EXPECT_EQ(storedFile(), document.toStyledString());
    EXPECT_EQ(auditTexts(listener), std::vector<std::string>{"[CONFIGURATION_CHANGE] other"});
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, "Error has occurred for sink: test"));
}

TEST_F(Routing, ARefusedKeyFailsTheChangeAndKeepsWhatTheSinkApplied) {
    SyslogListener listener;
    LogCapture log(kLogger);
    EXPECT_EQ(route(R"({"test": {"data": {"value": "y", "broken": true}}})"),
              UpdateStatus::PartlyApplied);
    // Unlike applyFails, which leaves the old data stored, a refused key keeps the part that was
    // applied: the stored data becomes "y" without "broken". The change still counts as failed.
    EXPECT_EQ(*ConfigDocument::sinkData(document, "test"), parseJson(R"({"value": "y"})"));
    EXPECT_EQ(storedFile(), document.toStyledString());
    EXPECT_TRUE(auditTexts(listener).empty()) << "a failed change is not audited";
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, "Error has occurred for sink: test"));
}

TEST_F(Routing, ChangesWithoutMembersRewriteTheFile) {
    const Json::Value before = document;
    // Null and an empty object name no sinks, so nothing can fail and the status is Applied. An
    // array with an element is no set of sinks and gives PartlyApplied, again without touching the
    // document.
    EXPECT_EQ(route("null"), UpdateStatus::Applied);
    EXPECT_EQ(route("{}"), UpdateStatus::Applied);
    EXPECT_EQ(route("[1]"), UpdateStatus::PartlyApplied);
    EXPECT_EQ(document, before);
    EXPECT_EQ(storedFile(), document.toStyledString());
}

TEST_F(Routing, StoredDataOfTheWrongShapeIsNeverHandedToTheSink) {
    // Here the change is valid and the stored data is what has the wrong shape: a string where an
    // object belongs. The sink's entry is left as it was instead of being replaced by the new
    // value.
    document["configManager"]["sinks"]["test"]["data"] = "text";
    const Json::Value before = document;
    EXPECT_EQ(route(R"({"test": {"data": {"value": "new"}}})"), UpdateStatus::PartlyApplied);
    EXPECT_EQ(document, before);
}

TEST_F(Routing, ADocumentThatIsNotAnObjectLeavesTheFileAlone) {
    for (const char* shape : {"[]", "null", "\"text\""}) {
        SCOPED_TRACE(shape);
        document = parseJson(shape);
        EXPECT_EQ(route(R"({"test": {"data": {"value": "new"}}})"), UpdateStatus::PartlyApplied);
        EXPECT_EQ(document, parseJson(shape));
        // This differs from a skipped sink, where the file is written anyway: with a document that
        // is no object, writing would replace the stored file with something like "[]".
        EXPECT_EQ(storedFile(), kOldFile);
    }
}

TEST_F(Routing, AFileThatCannotBeWrittenIsReportedAndTheNextWriteStoresTheChange) {
    std::filesystem::remove(CURRENT_CONFIG_PATH);
    // A directory in place of the file makes the write fail even for root, whom permission bits
    // would not stop.
    std::filesystem::create_directory(CURRENT_CONFIG_PATH);
    LogCapture log(kLogger);
    EXPECT_EQ(route(R"({"test": {"data": {"value": "new"}}})"), UpdateStatus::Failed);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, "Unable to write to config file."));
    // The sink applied the change: memory keeps it, as the device's files do.
    EXPECT_EQ(*ConfigDocument::sinkData(document, "test"), parseJson(R"({"value": "new"})"));
    std::filesystem::remove(CURRENT_CONFIG_PATH);
    // This change names only "other", yet the file then holds the new value of "test" too, because
    // the whole document is written and not just the changed sink.
    EXPECT_EQ(route(R"({"other": {"data": {"value": "o"}}})"), UpdateStatus::Applied);
    EXPECT_EQ(parseJson(storedFile())["configManager"]["sinks"]["test"]["data"],
              parseJson(R"({"value": "new"})"));
}

TEST_F(Routing, AFailedWriteAfterAChangeMarksTheStoredFileBehindUntilAWriteSucceeds) {
    std::filesystem::remove(CURRENT_CONFIG_PATH);
    std::filesystem::create_directory(CURRENT_CONFIG_PATH);
    struct Row {
        const char* change;
        int status;
        bool behind;  // afterwards
    };
    // The order of the rows matters, since document and mark carry over from one to the next.
    // Every write fails, but the mark appears only when the data really changes: "old" over "old"
    // leaves the file up to date, "new" over "old" does not. After that, rows that change nothing
    // keep the mark.
    const std::vector<Row> rows = {
        {"{}", UpdateStatus::Failed, false},
        {R"({"nosuch": {"data": {"value": "x"}}})", UpdateStatus::Failed, false},
        {R"({"test": {"data": {"value": 5}}})", UpdateStatus::Failed, false},
        {R"({"test": {"data": {"value": "old"}}})", UpdateStatus::Failed, false},  // as stored
        {R"({"test": {"data": {"value": "new"}}})", UpdateStatus::Failed, true},
        {"{}", UpdateStatus::Failed, true},
        {R"({"test": {"data": {"value": "new"}}})", UpdateStatus::Failed, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.change);
        EXPECT_EQ(route(row.change), row.status);
        EXPECT_EQ(registry->storedFileBehind(), row.behind);
        // The registry's answer and the mark file have to agree after every row.
        EXPECT_EQ(std::filesystem::exists(CURRENT_CONFIG_BEHIND_PATH), row.behind);
    }
    std::filesystem::remove(CURRENT_CONFIG_PATH);
    // An empty change is enough to catch up: it writes the whole document, "new" included, and the
    // successful write takes the mark away.
    EXPECT_EQ(route("{}"), UpdateStatus::Applied);
    EXPECT_FALSE(registry->storedFileBehind());
    EXPECT_FALSE(std::filesystem::exists(CURRENT_CONFIG_BEHIND_PATH));
    EXPECT_EQ(parseJson(storedFile())["configManager"]["sinks"]["test"]["data"],
              parseJson(R"({"value": "new"})"));
}

// The next start or reset completes a reset under way: until then no change, whatever it
// holds, applies or stores anything, and the reset's mark stays the reset's. The mark gives
// way only once the document the reset removes is gone.
TEST_F(Routing, WhileAResetIsPendingNoChangeIsAppliedAndItsMarkStays) {
    // Between them these would otherwise be applied, fail in the sink, be skipped as unknown, or
    // have no members, so a refusal of all five does not depend on the content.
    const char* const changes[] = {
        R"({"test": {"data": {"value": "new"}}})",
        R"({"test": {"data": {"value": "y", "applyFails": true}}})",
        R"({"nosuch": {"data": {"value": "x"}}})",
        "{}",
        "null",
    };
    for (const char* kind : {"factory", "default"}) {
        // In the second round the "factory" mark is still present, so this also shows that one
        // kind of reset can replace another.
        ASSERT_TRUE(StoredDocumentMark::setReset(kind));
        for (const char* change : changes) {
            SCOPED_TRACE(std::string(kind) + " " + change);
            LogCapture log(kLogger);
            const Json::Value before = document;
            testing::internal::CaptureStdout();
            EXPECT_EQ(route(change), UpdateStatus::Failed);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
            EXPECT_EQ(document, before);
            // The old text is still there, so not even the rewrite that an empty change normally
            // causes takes place.
            EXPECT_EQ(storedFile(), kOldFile);
            EXPECT_EQ(StoredDocumentMark::pendingReset(), kind);
            EXPECT_TRUE(LogCapture::contains(
                ZQ_LOG_ERROR, std::string("CSIM refusing the incoming config: a ") + kind +
                                  " reset is pending, which the next start or reset_device "
                                  "completes; nothing was applied."));
        }
        // The stored document still exists, so marking it as behind is refused. errno is read
        // right after the call, before another call can change it.
        EXPECT_FALSE(StoredDocumentMark::set());
        EXPECT_EQ(errno, EBUSY);
        EXPECT_EQ(StoredDocumentMark::pendingReset(), kind);
    }
    std::filesystem::remove(CURRENT_CONFIG_PATH);
    // With the stored document removed, the same call succeeds and takes the place of the reset's
    // mark, so no reset is pending any more. The mark is then cleared so that the next test starts
    // without one.
    EXPECT_TRUE(StoredDocumentMark::set());
    EXPECT_EQ(StoredDocumentMark::pendingReset(), "");
    StoredDocumentMark::clear();
}

TEST_F(Routing, ManyUnknownSinksAreLoggedInOneLine) {
    Json::Value change(Json::objectValue);
    // The names run from n1000 to n1999, all of the same length, so sorting them as text gives the
    // numeric order the message expects for its first five.
    for (int i = 0; i < 1000; ++i)
        change["n" + std::to_string(1000 + i)]["data"] = Json::objectValue;
    LogCapture log(kLogger);
    EXPECT_EQ(registry->processConfig(change, document), UpdateStatus::PartlyApplied);
    std::vector<LogLine> warnings;
    for (const LogLine& line : LogCapture::lines())
        if (line.level == ZQ_LOG_WARN) warnings.push_back(line);
    // Fatal, because the next check reads the first element. One warning for 1000 names keeps a
    // large change from flooding the log.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text,
              "Did not find 1000 registered sinks: n1000, n1001, n1002, n1003, n1004, ...");
}

TEST_F(Routing, ASinkRegisteredAtRunTimeKeepsItsDataOutOfTheDocument) {
    const std::string plugin = std::string(SinkPluginLoader::pluginFolder()) + "/libzqtestsink.so";
    // "extra" is now known to the registry but has no entry in the document, which is what sets it
    // apart from the sinks registered in SetUp.
    SinkPluginLoader::registerHandler("shared", "extra", plugin.c_str());
    const Json::Value before = document;
    EXPECT_EQ(route(R"({"extra": {"data": {"value": "v"}}, "test": {"data": {"value": "t"}}})"),
              UpdateStatus::Applied);
    // The change to "extra" succeeds without adding an entry, so neither the document nor the file
    // mentions it; its data is kept by the registry instead.
    EXPECT_FALSE(ConfigDocument::hasSinkEntry(document, "extra"));
    EXPECT_EQ(*ConfigDocument::sinkData(document, "test"), parseJson(R"({"value": "t"})"));
    EXPECT_EQ(storedFile(), document.toStyledString());
    ASSERT_NE(registry->runTimeData("extra"), nullptr);
    EXPECT_EQ(*registry->runTimeData("extra"), parseJson(R"({"value": "v"})"));
    EXPECT_EQ(route(R"({"extra": {"data": {"value": "w"}}})"), UpdateStatus::Applied);
    EXPECT_EQ(*registry->runTimeData("extra"), parseJson(R"({"value": "w"})"));
    registry->removeAllHandlers();
    // Run-time data goes together with the handlers, and asking for it then gives null.
    EXPECT_EQ(registry->runTimeData("extra"), nullptr);
}

}  // namespace
