/*
 * Exercises the upkeep side of CAudit against the real file system: purging log folders, measuring
 * free disk space, finding the logrotate daemon through its pid file, and logging a hash mismatch.
 * The paths are fixed, so the tests wipe and rebuild folders under /opt/data, and one mounts a
 * small tmpfs there, which needs the privilege to mount. Results are checked twice, by return
 * value or files left behind and by the log lines that LogCapture collects.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "CAudit.h"
#include "LogCapture.h"
#include "TestFiles.h"
#include "ZqLogger.h"

namespace {

namespace fs = std::filesystem;
using zqtest::exists;
using zqtest::LogCapture;
using zqtest::LogLine;
using zqtest::writeFile;

// Captures the audit unit's diagnostics instead of sending them to syslog.
class CAuditMaintenance : public ::testing::Test {
protected:
    // The framework builds a new fixture for each test, so the capture is in place before the test
    // body and ends after it.
    LogCapture log{"CAudit"};
};

const std::string kLogDir = "/opt/data/var/log";
const std::string kBacklogDir = kLogDir + "/backlog";

// The four names cover both sides of the match: audit.log and messages.1 have a dot inside, keep
// has none, and .hidden.log starts with one. The file in the backlog folder shows that this folder
// is purged as well.
TEST_F(CAuditMaintenance, PurgeRemovesDottedFilesAndRecreatesTheAuditLog) {
    fs::remove_all("/opt/data/var");
    fs::create_directories(kBacklogDir);
    for (const char* name : {"audit.log", "messages.1", "keep", ".hidden.log"})
        writeFile(kLogDir + "/" + name, "old");
    writeFile(kBacklogDir + "/audit.log.2", "older");

    EXPECT_EQ(CAudit::getInstance()->purgeAuditFiles(), 0);
    EXPECT_FALSE(exists(kLogDir + "/messages.1"));
    EXPECT_FALSE(exists(kBacklogDir + "/audit.log.2"));
    EXPECT_TRUE(exists(kLogDir + "/keep")) << "a name without a dot is not matched";
    EXPECT_TRUE(exists(kLogDir + "/.hidden.log")) << "hidden names are not matched";
    struct stat st;
    // The old audit.log held three bytes, so a size of zero proves that it was made anew and not
    // just left in place.
    ASSERT_EQ(stat((kLogDir + "/audit.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_DEBUG, "Local audit files were purged."));
}

// The result is a set of flags, one for each failed step, and a failed step does not stop the
// later ones. At first the log folder exists, so audit.log can still be created; once the whole
// tree is gone, the touch step fails too.
TEST_F(CAuditMaintenance, PurgeReportsEachFailedStep) {
    fs::remove_all("/opt/data/var");
    fs::create_directories(kLogDir + "/old.d");
    writeFile(kLogDir + "/a.log", "x");
    EXPECT_EQ(CAudit::getInstance()->purgeAuditFiles(),
              AUDIT_PURGE_LOG_FAILED | AUDIT_PURGE_BACKLOG_FAILED)
        << "a folder matching the pattern and a missing backlog folder fail their steps";
    EXPECT_FALSE(exists(kLogDir + "/a.log")) << "the other files go all the same";
    EXPECT_TRUE(exists(kLogDir + "/audit.log"));

    fs::remove_all("/opt/data/var");
    EXPECT_EQ(CAudit::getInstance()->purgeAuditFiles(),
              AUDIT_PURGE_LOG_FAILED | AUDIT_PURGE_BACKLOG_FAILED | AUDIT_PURGE_TOUCH_FAILED);
}

// The steps build on each other: no partition gives -1, an almost empty one gives a single info
// line for two purges, and a filled one gives a warning for each purge.
TEST_F(CAuditMaintenance, FreeSpaceIsReportedOncePerDayAndWarnedAtEveryCall) {
    fs::remove_all("/opt/data/bin");
    EXPECT_EQ(CAudit::getFreeDiskPercentage(), -1) << "the audit partition is missing";

    fs::create_directories("/opt/data/bin");
    ASSERT_EQ(mount("tmpfs", "/opt/data/bin", "tmpfs", 0, "size=1m"), 0);
    fs::create_directory("/opt/data/bin/bw");
    const int healthy = CAudit::getFreeDiskPercentage();
    EXPECT_GE(healthy, 90);

    CAudit* audit = CAudit::getInstance();
    audit->purge();
    audit->purge();
    int reports = 0;
    // Counts only the exact text at info level, so other lines logged by purge do not disturb the
    // result.
    for (const LogLine& p : LogCapture::lines())
        if (p.text == "Free disk space is at " + std::to_string(healthy) + " percent" &&
            p.level == ZQ_LOG_INFO)
            ++reports;
    EXPECT_EQ(reports, 1) << "the first healthy check reports, the next within a day does not";
    EXPECT_FALSE(audit->isLowDiskSpace());

    // Writing 900 KiB into the 1 MiB file system leaves about 124 of 1024 KiB, roughly 12 percent,
    // well under the 26 checked below.
    writeFile("/opt/data/bin/bw/fill", std::string(900 * 1024, '0'));
    const int low = CAudit::getFreeDiskPercentage();
    EXPECT_LT(low, 26);
    // Drops the earlier lines, so that the count of two below covers just the next two purges.
    LogCapture::clear();
    audit->purge();
    audit->purge();
    const std::string warning =
        "Audit log free disk space is at " + std::to_string(low) + " percent";
    ASSERT_EQ(LogCapture::lines().size(), 2u);
    for (const LogLine& p : LogCapture::lines()) {
        EXPECT_EQ(p.text, warning);
        EXPECT_EQ(p.level, ZQ_LOG_WARN);
    }
    EXPECT_TRUE(audit->isLowDiskSpace());
    EXPECT_EQ(umount("/opt/data/bin"), 0);
}

struct PidCase {
    const char* name;
    std::string content;  // empty: no pid file
    bool running;         // whether the result is the pid written
    std::string message;
};

TEST_F(CAuditMaintenance, LogrotateStatusFollowsThePidFile) {
    const std::string pidFile = "/var/run/syslog-ng.pid";
    // The child ends at once through _exit, which skips the exit handlers and stream flushing it
    // inherited from the test program. Waiting for it reaps it; until then its pid would still
    // name a process.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string self = std::to_string(getpid());
    const std::string dead = std::to_string(gone);
    const std::vector<PidCase> cases = {
        {"no pid file", "", false,
         "Could not open crond.pid file. Crond daemon is probably offline."},
        {"text instead of a pid", "syslog-ng\n", false,
         "A PID could not be read from crond.pid file. Crond daemon is probably offline. "},
        {"pid zero", "0\n", false,
         "A PID could not be read from crond.pid file. Crond daemon is probably offline. "},
        {"negative pid", "-1\n", false,
         "A PID could not be read from crond.pid file. Crond daemon is probably offline. "},
        {"running process", self + "\n", true, "Found crond process " + self + "."},
        {"ended process", dead + "\n", false,
         "Cannot find crond process " + dead + " that was read from crond.pid file."},
    };
    for (const PidCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case wrote, so the case with empty content really runs without
        // a pid file.
        unlink(pidFile.c_str());
        if (!c.content.empty()) writeFile(pidFile, c.content);
        LogCapture::clear();
        const int result = CAudit::getLogrotateStatus();
        EXPECT_EQ(result, c.running ? getpid() : 0);
        EXPECT_TRUE(LogCapture::contains(
            ZQ_LOG_INFO, "Checking if crond daemon that executes logrotate is online."));
        EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, c.message)) << c.message;
    }
    unlink(pidFile.c_str());
}

TEST_F(CAuditMaintenance, FailureHandlerLogsTheHashes) {
    auditFailureHandler("/opt/x.bin", "abc", "def");
    EXPECT_TRUE(LogCapture::contains(
        ZQ_LOG_ERROR, "Audit failure: File: /opt/x.bin Computed hash: abc Expected Hash: def"));
}

}  // namespace
