// "log_level": the reply, the broadcast, and the level every logger takes.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "DaemonStatus.h"
#include "ExecTestSupport.h"
#include "LogCapture.h"
#include "ZqLogger.h"

namespace {

using namespace exectest;
using zqtest::LogCapture;

// A logger that existed before the command, with a printer of its own: what reaches the
// printer shows the logger's level.
std::mutex probeLock;
// Guarded by probeLock, as is every access to it below.
std::vector<int> probeLevels;

void probePrinter(char*, int level) {
    std::lock_guard<std::mutex> hold(probeLock);
    probeLevels.push_back(level);
}

// Logs one message at each of the five levels and returns the levels that reached the printer, in
// that order: at WARNING the result is {1, 2, 3}.
std::vector<int> passedLevels() {
    CZqLogger probe("LogLevelProbe");
    {
        // The lock is given up before the messages are logged: probePrinter takes the same mutex,
        // which is not recursive, so holding it here could deadlock.
        std::lock_guard<std::mutex> hold(probeLock);
        probeLevels.clear();
    }
    probe.zqFatal("fatal");
    probe.zqError("error");
    probe.zqWarn("warn");
    probe.zqInfo("info");
    probe.zqDebug("debug");
    std::lock_guard<std::mutex> hold(probeLock);
    return probeLevels;
}

class LogLevel : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The temporary logger is gone after this statement, yet the printer stays with the name:
        // passedLevels() reaches it through another CZqLogger of that name.
        CZqLogger("LogLevelProbe").zqLogAddPrinter("probe", probePrinter);
    }

    void SetUp() override { recorder.clear(); }
    // The level outlives a test, so it is put back for whatever runs next.
    void TearDown() override { zqLogSetRootLevel(ZQ_LOG_WARN); }

    HookRecorder& recorder = HookRecorder::get();
};

TEST_F(LogLevel, AnyLetterCaseSetsEveryLoggerAndIsBroadcastInCapitals) {
    struct Case {
        const char* word;
        const char* upper;
        std::vector<int> passed;
    };
    // The last row goes from FATAL back to DEBUG, which shows that the strictest level can be
    // loosened again.
    const Case cases[] = {
        {"debug", "DEBUG", {1, 2, 3, 4, 5}}, {"Info", "INFO", {1, 2, 3, 4}},
        {"WARNING", "WARNING", {1, 2, 3}},   {"eRRoR", "ERROR", {1, 2}},
        {"fatal", "FATAL", {1}},             {"DEBUG", "DEBUG", {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        recorder.clear();
        const ExecReply reply = exec("log_level", "level", c.word);
        EXPECT_EQ(reply.response, std::string("Log Level Set to ") + c.word);
        EXPECT_EQ(reply.status, ExecStatus::Done);
        const std::string text =
            std::string("ExecHandler::setLogLevel setting log level to: ") + c.upper;
        EXPECT_EQ(recorder.broadcasts(), std::vector<std::string>{text});
        EXPECT_EQ(passedLevels(), c.passed);
    }
}

TEST_F(LogLevel, TheChangeIsLoggedAsAWarningBeforeItTakesEffect) {
    LogCapture log("ExecHandler");
    exec("log_level", "level", "error");
    // At the new level ERROR a warning would be held back, so finding it shows it was logged
    // first.
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_WARN,
                                     "ExecHandler::setLogLevel setting log level to: ERROR"));
}

TEST_F(LogLevel, AnUnknownWordIsRefusedAndChangesNothing) {
    // Starts from ERROR, not the WARN that TearDown() leaves, so the final {1, 2} shows the
    // refused words left this level alone.
    exec("log_level", "level", "error");
    const std::vector<std::string> words = {
        "warn", "DEBUG ", "", "TRACE", "debugging", "debug ", " info", "DEBUG\n", "d\xc3\xa9" "bug",
    };
    for (const std::string& word : words) {
        SCOPED_TRACE("[" + word + "]");
        recorder.clear();
        LogCapture log("ExecHandler");
        const ExecReply reply = exec("log_level", "level", word);
        EXPECT_EQ(reply.response, "Error: Could not set Log Level to " + word);
        EXPECT_EQ(reply.status, ExecStatus::Failed);
        EXPECT_TRUE(recorder.broadcasts().empty());
        std::string upper = word;
        // The cast to unsigned char matters for the bytes above 0x7f: toupper is undefined for
        // negative values.
        for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, "Unable to set log level to " + upper));
    }
    EXPECT_EQ(passedLevels(), (std::vector<int>{1, 2}));
}

TEST_F(LogLevel, OnlyThePathLevelPassesTheSchema) {
    // Case is ignored in the level's word but not in the path, so the schema stops this before the
    // handler could broadcast.
    const ExecReply reply = exec("log_level", "Level", "debug");
    EXPECT_EQ(reply.response, "Schema Validation Error");
    EXPECT_EQ(reply.status, ExecStatus::Failed);
    EXPECT_TRUE(recorder.broadcasts().empty());
}

}  // namespace
