/*
 * Checks what the logger sends to syslog by receiving the records in the test process and
 * comparing identity, facility, priority and text. The start announcement needs a new process, so
 * one test spawns this binary again with a filter that selects the child test. The others create a
 * logger, begin listening, write messages and then collect the records. Levels run from 1 for
 * fatal to 5 for debug, and a higher setting lets more through.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <syslog.h>
#include <vector>

#include "SyslogListener.h"
#include "ZqLogger.h"

extern char** environ;

namespace {

using zqtest::SyslogListener;
using zqtest::SyslogRecord;

// Started as a separate process by CoreAnnouncesItsStart, so that the logging core is
// created while the parent listens.
TEST(ZqSyslogChild, CreatesTheCore) {
    // An ordinary run of the whole suite reaches this test too; without the variable it skips
    // itself.
    if (!std::getenv("ZQ_SYSLOG_CHILD")) GTEST_SKIP() << "only run as a child";
    CZqLogger logger("Child");
}

TEST(ZqSyslog, CoreAnnouncesItsStart) {
    SyslogListener listener;
    // This path leads to the running test binary, wherever it was built or started.
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=ZqSyslogChild.*";
    char* argv[] = {self.data(), filter.data(), nullptr};
    setenv("ZQ_SYSLOG_CHILD", "1", 1);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ), 0);
    // The child received its own copy of the environment at the spawn, so this affects only later
    // work in the parent.
    unsetenv("ZQ_SYSLOG_CHILD");
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    bool found = false;
    // Other records may arrive as well, so the announcement is searched for rather than expected
    // at a fixed position.
    for (const SyslogRecord& r : listener.receive(10, 500)) {
        if (r.text == "ZqLogger was started") {
            found = true;
            EXPECT_EQ(r.facility, LOG_LOCAL7);
            EXPECT_EQ(r.priority, LOG_NOTICE);
        }
    }
    EXPECT_TRUE(found);
}

struct LevelCase {
    int level;
    const char* prefix;
    int priority;
};

TEST(ZqSyslog, DefaultPrinterWritesPrefixAndPriorityPerLevel) {
    const std::vector<LevelCase> cases = {
        {1, "[Fatal] - ", LOG_EMERG}, {2, "[Error] - ", LOG_ERR},   {3, "[Warn] - ", LOG_WARNING},
        {4, "[Info] - ", LOG_INFO},   {5, "[Debug] - ", LOG_DEBUG},
    };
    CZqLogger logger("SyslogLevels");
    logger.zqLogSetLevel(5);
    // Listening begins after the logger exists, so the announcement of the core's start cannot
    // shift the records compared by index below.
    SyslogListener listener;
    logger.zqFatal("level %d", 1);
    logger.zqError("level %d", 2);
    logger.zqWarn("level %d", 3);
    logger.zqInfo("level %d", 4);
    logger.zqDebug("level %d", 5);
    const auto records = listener.receive(cases.size());
    ASSERT_EQ(records.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].prefix);
        EXPECT_EQ(records[i].identity, "ZqLogger");
        EXPECT_EQ(records[i].facility, LOG_LOCAL0);
        EXPECT_EQ(records[i].priority, cases[i].priority);
        EXPECT_EQ(records[i].text,
                  std::string(cases[i].prefix) + "level " + std::to_string(cases[i].level) + "\n");
    }
}

TEST(ZqSyslog, WarningLevelDropsInfoAndWritesWarnings) {
    // The logger below gets no level of its own, so the root level decides: 3 passes warnings (3)
    // and drops info (4).
    zqLogSetRootLevel(3);
    CZqLogger unit("SyslogUnitLogger");
    SyslogListener listener;
    unit.zqInfo("not written");
    unit.zqWarn("disk at %d%%", 90);
    // Asks for two records although one is expected, so that an info message written by mistake
    // would be noticed.
    const auto records = listener.receive(2, 300);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "[Warn] - disk at 90%\n");
    EXPECT_EQ(records[0].priority, LOG_WARNING);
    // The root level is shared beyond this test's logger, so it is set to 4 for the tests that
    // follow.
    zqLogSetRootLevel(4);
}

TEST(ZqSyslog, TextIsCutPercentKeptAndNewlineNotDoubled) {
    CZqLogger logger("SyslogText");
    logger.zqLogSetLevel(5);
    SyslogListener listener;
    // The limit applies to the message alone: 300 characters are cut to 255, then the prefix of 10
    // and the newline make 266.
    logger.zqError("%s", std::string(300, 'a').c_str());
    // The argument contains conversions itself; they must survive, which shows that the finished
    // text is not used as a format again.
    logger.zqError("%s", "100% sure %s %d");
    logger.zqError("ends in newline\n");
    const auto records = listener.receive(3);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].text, "[Error] - " + std::string(255, 'a') + "\n");
    EXPECT_EQ(records[1].text, "[Error] - 100% sure %s %d\n");
    EXPECT_EQ(records[2].text, "[Error] - ends in newline\n");
}

TEST(ZqSyslog, LoggerWithPrintersNeverUsesTheDefaultPrinter) {
    // Static, so that the lambda can count without capturing anything.
    static int printed = 0;
    CZqLogger logger("SyslogWithPrinter");
    logger.zqLogSetLevel(5);
    logger.zqLogAddPrinter("count", [](char*, int) { ++printed; });
    // The printer's level is stricter than the logger's 5: the error (2) reaches it and the
    // warning (3) does not, which gives a count of one. Even the dropped warning must not fall
    // back to syslog.
    logger.zqLogSetPrinterLevel("count", 2);
    SyslogListener listener;
    logger.zqError("to the printer");
    logger.zqWarn("dropped");
    EXPECT_EQ(printed, 1);
    EXPECT_TRUE(listener.receive(1, 300).empty());
}

}  // namespace
