/*
 * Checks what CAudit sends to syslog by receiving the records with a SyslogListener and comparing
 * identity, facility, priority and text. Creating the writer sends a record of its own, so the
 * tests that write from this process call audit() before they start to listen; otherwise that
 * record would upset their counts. The start record itself is observed from a child process, whose
 * writer is created while the parent listens. The last two tests add a CZqLogger as a second
 * syslog user in the same process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <syslog.h>
#include <thread>
#include <vector>

#include "CAudit.h"
#include "SyslogListener.h"
#include "ZqLogger.h"

// Handed to posix_spawn, so the child inherits the variable set just before the call.
extern char** environ;

namespace {

using zqtest::SyslogListener;
using zqtest::SyslogRecord;

CAudit* audit() {
    return CAudit::getInstance();
}

// Started as a separate process by AnnouncesItselfWhenCreated, so that the writer is
// created while the parent listens.
TEST(CAuditChild, CreatesTheWriter) {
    // A normal run of the test program reaches this test too, and must not count it as a check of
    // its own.
    if (!std::getenv("ZQ_AUDIT_CHILD")) GTEST_SKIP() << "only run as a child";
    audit();
}

// Runs this same executable again through /proc/self/exe, with a filter that selects only the
// child test. The listener exists before the spawn, so the start record cannot be missed.
TEST(CAuditSyslog, AnnouncesItselfWhenCreated) {
    SyslogListener listener;
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=CAuditChild.*";
    char* argv[] = {self.data(), filter.data(), nullptr};
    // Has to precede the spawn, which copies the environment. It is removed again afterwards, so
    // that CreatesTheWriter still skips itself in the parent.
    setenv("ZQ_AUDIT_CHILD", "1", 1);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ), 0);
    unsetenv("ZQ_AUDIT_CHILD");
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    bool found = false;
    // Asks for more than one record and passes over other texts, so further output from the child
    // does no harm.
    for (const SyslogRecord& r : listener.receive(10, 500)) {
        if (r.text != "Audit was started") continue;
        found = true;
        EXPECT_EQ(r.identity, "AUDIT");
        EXPECT_EQ(r.facility, LOG_LOCAL7);
        EXPECT_EQ(r.priority, LOG_NOTICE);
    }
    EXPECT_TRUE(found);
}

// The write is stored as a function, so a case sends its record only when the loop reaches it,
// with the listener already open.
struct RecordCase {
    const char* name;
    std::function<void()> write;
    std::string text;
    int priority;
};

// The level numbers map to syslog priorities as the cases show: 1 to LOG_EMERG, 2 to LOG_ERR, 3 to
// LOG_WARNING, 4 to LOG_INFO, and 9 to LOG_DEBUG. Plain text keeps its percent signs, while a
// format is expanded, so "e 50%%" arrives as "e 50%".
TEST(CAuditSyslog, EachOperationWritesItsRecordAtItsPriority) {
    audit();
    // Longer than a record can hold. Plain text is cut to 510 characters; with the tag, "[tag] "
    // takes 6 of them and leaves 504 for the text. Of 400 percent signs 255 arrive, because each
    // takes two characters while escaped: 255 * 2 = 510.
    const std::string longText(600, 'x');
    const std::vector<RecordCase> cases = {
        {"configuration change", [] { audit()->add(CONFIGURATION_CHANGE, "network"); },
         "[CONFIGURATION_CHANGE] network", LOG_NOTICE},
        {"activity without text", [] { audit()->add(LOGOUT, nullptr); }, "[LOGOUT] UNKNOWN",
         LOG_NOTICE},
        {"unknown activity", [] { audit()->add(static_cast<AuditActivityType>(9), "x"); },
         "[<UNKNOWN>] x", LOG_NOTICE},
        {"login without address and user",
         [] { audit()->add(nullptr, nullptr, PORT_SSH, LOGIN_SUCCESS); },
         "[SSH://?.?.?.?] <UNKNOWN_USER> LOGIN_SUCCESS", LOG_NOTICE},
        {"unknown port",
         [] { audit()->add("10.0.0.5", "admin", static_cast<AuditPortType>(8), LOGIN_FAIL); },
         "[<UNKNOWN>://10.0.0.5] admin LOGIN_FAIL", LOG_NOTICE},
        {"address, user and text", [] { audit()->add("10.0.0.5", nullptr, "changed time"); },
         "[10.0.0.5] <UNKNOWN_USER> changed time", LOG_NOTICE},
        {"tagged format at error", [] { audit()->add(2, "sink", "applied %d of %s", 3, "x"); },
         "[sink] applied 3 of x", LOG_ERR},
        {"tagged format without tag", [] { audit()->add(4, nullptr, "%s", "t"); },
         "[UNKNOWN] t", LOG_INFO},
        {"text at fatal", [] { audit()->add("stop", 1); }, "stop", LOG_EMERG},
        {"text at warning", [] { audit()->add("careful", 3); }, "careful", LOG_WARNING},
        {"text at level 9 is debug", [] { audit()->add("nine", 9); }, "nine", LOG_DEBUG},
        {"percent written once", [] { audit()->add("100% sure %s %d", 4); }, "100% sure %s %d",
         LOG_INFO},
        {"device record", [] { audit()->addDevice(1, 2, 65535, "door", 4); },
         "[1:2:65535] door", LOG_INFO},
        {"debug", [] { audit()->auditDebug("d %d", 1); }, "d 1", LOG_DEBUG},
        {"info", [] { audit()->auditInfo("i %s", "x"); }, "i x", LOG_INFO},
        {"warn", [] { audit()->auditWarn("w"); }, "w", LOG_WARNING},
        {"error", [] { audit()->auditError("e 50%%"); }, "e 50%", LOG_ERR},
        {"fatal", [] { audit()->auditFatal("f"); }, "f", LOG_EMERG},
        {"long text cut", [&] { audit()->add(longText.c_str(), 4); }, std::string(510, 'x'),
         LOG_INFO},
        {"long tagged message cut",
         [&] { audit()->add(4, "tag", "%s", longText.c_str()); },
         ("[tag] " + longText).substr(0, 510), LOG_INFO},
        {"long percent text cut where its escape fills the buffer",
         [] { audit()->add(std::string(400, '%').c_str(), 4); }, std::string(255, '%'),
         LOG_INFO},
    };
    SyslogListener listener;
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.write();
        // Reading after each write ties the record to its case and keeps the listener's queue
        // short.
        const auto records = listener.receive(1);
        // Stops the test here when nothing arrived, since the checks below index the first record.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].identity, "AUDIT");
        EXPECT_EQ(records[0].facility, LOG_LOCAL7);
        EXPECT_EQ(records[0].priority, c.priority);
        EXPECT_EQ(records[0].text, c.text);
    }
}

TEST(CAuditSyslog, NullFormatsWriteNothing) {
    audit();
    const char* none = nullptr;
    SyslogListener listener;
    // A null format is what this test is about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
    audit()->add(4, "tag", none);
    audit()->auditDebug(none);
    audit()->auditInfo(none);
    audit()->auditWarn(none);
    audit()->auditError(none);
    audit()->auditFatal(none);
#pragma GCC diagnostic pop
    // Waits for a record that must not come; an empty result covers all six calls above.
    EXPECT_TRUE(listener.receive(1, 300).empty());
}

TEST(CAuditSyslog, LoggerAndAuditRecordsKeepTheirOwnIdentities) {
    audit();
    CZqLogger logger("AuditNeighbour");
    logger.zqLogSetLevel(ZQ_LOG_DEBUG);
    SyslogListener listener;
    for (int i = 0; i < 2; ++i) {
        logger.zqWarn("logger %d", i);
        audit()->add(CONFIGURATION_CHANGE, "time");
    }
    const auto records = listener.receive(4);
    ASSERT_EQ(records.size(), 4u);
    // Records arrive in pairs, the logger's first, so i / 2 is the loop number of the write: the
    // record at index 2 must read "logger 1". The logger's text ends in a newline, the audit text
    // does not.
    for (size_t i = 0; i < records.size(); i += 2) {
        EXPECT_EQ(records[i].identity, "ZqLogger");
        EXPECT_EQ(records[i].facility, LOG_LOCAL0);
        EXPECT_EQ(records[i].text, "[Warn] - logger " + std::to_string(i / 2) + "\n");
        EXPECT_EQ(records[i + 1].identity, "AUDIT");
        EXPECT_EQ(records[i + 1].facility, LOG_LOCAL7);
        EXPECT_EQ(records[i + 1].priority, LOG_NOTICE);
        EXPECT_EQ(records[i + 1].text, "[CONFIGURATION_CHANGE] time");
    }
}

// Two threads write 40 records each, in an order that is not fixed. Each record is therefore
// judged by its identity, which must agree with its text and facility; a mix-up between the
// writers would break that match.
TEST(CAuditSyslog, IdentitiesHoldWhenThreadsWriteAtOnce) {
    audit();
    CZqLogger logger("AuditNeighbourThreads");
    logger.zqLogSetLevel(ZQ_LOG_DEBUG);
    constexpr int kEach = 40;
    SyslogListener listener;
    std::thread loggerThread([&] {
        for (int i = 0; i < kEach; ++i) logger.zqError("from the logger");
    });
    std::thread auditThread([] {
        for (int i = 0; i < kEach; ++i) audit()->add(LOGIN_SUCCESS, "from the audit");
    });
    // The socket queue is short: read while the threads write.
    const auto records = listener.receive(2 * kEach, 5000);
    // Both joins come before the assertion, because a failed one returns at once, and destroying a
    // thread that is still joinable ends the process.
    loggerThread.join();
    auditThread.join();
    ASSERT_EQ(records.size(), 2u * kEach);
    for (const SyslogRecord& r : records) {
        if (r.identity == "AUDIT") {
            EXPECT_EQ(r.text, "[LOGIN_SUCCESS] from the audit");
            EXPECT_EQ(r.facility, LOG_LOCAL7);
        } else {
            EXPECT_EQ(r.identity, "ZqLogger");
            EXPECT_EQ(r.text, "[Error] - from the logger\n");
            EXPECT_EQ(r.facility, LOG_LOCAL0);
        }
    }
}

}  // namespace
