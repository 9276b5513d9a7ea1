/*
 * Turns audit events into single text records in fixed-size buffers and sends them to syslog under
 * one identity and facility. Each add overload and each audit method formats its record, then
 * hands it to writeRecord, which uses formatMsg to decide how much of it is kept. The same class
 * empties the audit log folders, keeps a low-disk flag and looks up a daemon through its pid file,
 * reporting on these through an ordinary logger instead. The mutex covers the start record, the
 * file purge and the disk report; later records are sent without taking it.
 */
#include "CAudit.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <syslog.h>
#include <unistd.h>

#include "ZqLogger.h"
#include "ZqMutex.h"
#include "ZqSyslog.h"

const char* const CAudit::UNKNOWN_USERNAME = "<UNKNOWN_USER>";
const char* const CAudit::UNKNOWN_IP_ADDRESS = "?.?.?.?";

namespace {

// Made on first use rather than at load, so that loading libvindle allocates nothing and a
// program can still choose how the allocator works (zqMemInit) before its first use.
CZqLogger& auditLogger() {
    static CZqLogger logger("CAudit");
    return logger;
}

const char* const kIdentity = "AUDIT";
const char* const kUnknownText = "UNKNOWN";
const char* const kUnknownEntry = "<UNKNOWN>";

const char* const kAuditLogDir = "/opt/data/var/log";
const char* const kAuditBacklogDir = "/opt/data/var/log/backlog";
const char* const kAuditLogName = "audit.log";
const char* const kAuditDiskPath = "/opt/data/bin/bw";
const char* const kLogrotatePidFile = "/var/run/syslog-ng.pid";

// Percentages below this count as low: 25 does, 26 does not.
constexpr int kLowDiskPercent = 26;
// Seconds between two reports of sufficient disk space, one day.
constexpr time_t kDiskReportInterval = 86400;

// Characters formatMsg writes before it stops (one more when the last was a doubled "%").
constexpr int kEscapedLimit = AUDIT_RECORD_SIZE - 2;

// Indexed directly by the port value, so order and length must follow the enumeration from
// PORT_HTTP to PORT_SFTP; getPortString checks only those two ends.
const char* const kPortTexts[] = {"HTTP", "HTTPS", "FTP", "TELNET", "SSH", "TERMINAL", "QLNK",
                                  "SFTP"};
const char* const kActivityTexts[] = {"LOGIN_SUCCESS", "LOGIN_FAIL", "LOGOUT",
                                      "CONFIGURATION_CHANGE"};

const char* orText(const char* text, const char* fallback) {
    return text ? text : fallback;
}

int auditPriority(int level) {
    switch (level) {
    case AUDIT_LEVEL_FATAL: return LOG_EMERG;
    case AUDIT_LEVEL_ERROR: return LOG_ERR;
    case AUDIT_LEVEL_WARNING: return LOG_WARNING;
    case AUDIT_LEVEL_INFO: return LOG_INFO;
    default: return LOG_DEBUG;
    }
}

// A record reaches syslog as the escaped text prints: exactly the characters of the record
// that fit, escaped, into one record buffer. They are sent as plain text, never as a format.
void writeRecord(int priority, const char* record) {
    char escaped[AUDIT_RECORD_SIZE];
    // Only the count matters here; the escaped copy is dropped. Each percent sign uses two places,
    // so a long record with many of them is cut sooner. The count never exceeds AUDIT_RECORD_SIZE
    // - 1, which leaves room for the terminator.
    const int taken = CAudit::formatMsg(record, escaped);
    char text[AUDIT_RECORD_SIZE];
    memcpy(text, record, static_cast<size_t>(taken));
    text[taken] = '\0';
    zqSyslogWrite(kIdentity, LOG_CONS | LOG_NOWAIT, LOG_LOCAL7, priority, text);
}

// Formats a record, cut to the buffer as intended.
void compose(char (&record)[AUDIT_RECORD_SIZE], const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void compose(char (&record)[AUDIT_RECORD_SIZE], const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(record, sizeof record, format, args);
    va_end(args);
}

void writeFormatted(int priority, const char* format, va_list args) {
    if (!format) return;
    char record[AUDIT_RECORD_SIZE];
    vsnprintf(record, sizeof record, format, args);
    writeRecord(priority, record);
}

// Removes the entries a shell's "*.*" names in `folder`: names holding a dot that do not
// start with one. Folders among them are left, and make the step fail.
bool removeDottedFiles(const char* folder) {
    DIR* dir = opendir(folder);
    if (!dir) return false;
    bool removed = true;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        // "audit.log" passes this test and is removed, while ".keep" and "backlog" are skipped.
        if (name[0] == '.' || !strchr(name, '.')) continue;
        // Flag 0 makes the call refuse folders. A failure is remembered but the loop goes on, so
        // one stubborn entry does not keep the others.
        if (unlinkat(dirfd(dir), name, 0) != 0) removed = false;
    }
    closedir(dir);
    return removed;
}

// Creates the file when missing and sets its times to now.
bool touch(const char* path) {
    // Without O_TRUNC an existing file keeps its content.
    const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return false;
    // Opening an existing file does not change its times, so they are set explicitly; a null
    // pointer means the current time for both.
    const bool stamped = futimens(fd, nullptr) == 0;
    close(fd);
    return stamped;
}

}  // namespace

CAudit::CAudit() : auditMutex(zqMutexCreate()) {
    zqMutexLock(auditMutex, ZQ_WAIT_FOREVER, "audit writer");
    zqSyslogWrite(kIdentity, LOG_CONS | LOG_NOWAIT, LOG_LOCAL7, LOG_NOTICE, "Audit was started");
    zqMutexUnlock(auditMutex);
}

CAudit::~CAudit() {
    zqMutexDestroy(auditMutex);
}

CAudit* CAudit::getInstance() {
    // Initialisation of a local static runs once even when threads arrive together, so the start
    // record is written once for this instance. It is never deleted, which keeps it usable while
    // other statics are being destroyed.
    static CAudit* const instance = new CAudit();
    return instance;
}

void CAudit::add(AuditActivityType activity, const char* text) {
    char record[AUDIT_RECORD_SIZE];
    compose(record, "[%s] %s", getActivityString(activity),
             orText(text, kUnknownText));
    writeRecord(LOG_NOTICE, record);
}

void CAudit::add(const char* ip, const char* user, AuditPortType port,
                 AuditActivityType activity) {
    char record[AUDIT_RECORD_SIZE];
    compose(record, "[%s://%s] %s %s", getPortString(port),
             orText(ip, UNKNOWN_IP_ADDRESS), orText(user, UNKNOWN_USERNAME),
             getActivityString(activity));
    writeRecord(LOG_NOTICE, record);
}

void CAudit::add(const char* ip, const char* user, const char* text) {
    char record[AUDIT_RECORD_SIZE];
    compose(record, "[%s] %s %s", orText(ip, UNKNOWN_IP_ADDRESS),
             orText(user, UNKNOWN_USERNAME), orText(text, kUnknownText));
    writeRecord(LOG_NOTICE, record);
}

void CAudit::add(int level, const char* tag, const char* format, ...) {
    if (!format) return;
    char message[AUDIT_RECORD_SIZE];
    va_list args;
    va_start(args, format);
    // The caller's format is expanded first and its result passed on as a plain argument, so
    // percent signs in the finished message are not interpreted again. The tag then takes room in
    // the record, so the end of a long message can be cut a second time.
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    char record[AUDIT_RECORD_SIZE];
    compose(record, "[%s] %s", orText(tag, kUnknownText), message);
    writeRecord(auditPriority(level), record);
}

void CAudit::add(const char* text, int level) {
    writeRecord(auditPriority(level), orText(text, kUnknownText));
}

void CAudit::addDevice(unsigned short a, unsigned short b, unsigned short c, const char* text,
                       int level) {
    char record[AUDIT_RECORD_SIZE];
    compose(record, "[%u:%u:%u] %s", a, b, c, orText(text, kUnknownText));
    writeRecord(auditPriority(level), record);
}

// Each method must start its own argument list, so only the part after that is shared, in
// writeFormatted. A null format writes nothing.
#define AUDIT_AT_PRIORITY(method, priority)            \
    void CAudit::method(const char* format, ...) {     \
        va_list args;                                  \
        va_start(args, format);                        \
        writeFormatted((priority), format, args);      \
        va_end(args);                                  \
    }

AUDIT_AT_PRIORITY(auditDebug, LOG_DEBUG)
AUDIT_AT_PRIORITY(auditInfo, LOG_INFO)
AUDIT_AT_PRIORITY(auditWarn, LOG_WARNING)
AUDIT_AT_PRIORITY(auditError, LOG_ERR)
AUDIT_AT_PRIORITY(auditFatal, LOG_EMERG)

#undef AUDIT_AT_PRIORITY

int CAudit::formatMsg(const char* text, char* out) {
    // Returns the characters consumed, not those written: "50% used" gives 8 while out receives
    // the 9 characters "50%% used". The limit is tested before each step, and a step writes at
    // most two characters, so the terminator lands at index AUDIT_RECORD_SIZE - 1 at the latest.
    // Null text gives 0 and an empty out.
    int taken = 0;
    int written = 0;
    while (text && text[taken] && written < kEscapedLimit) {
        if (text[taken] == '%') out[written++] = '%';
        out[written++] = text[taken++];
    }
    out[written] = '\0';
    return taken;
}

const char* CAudit::getPortString(int port) {
    if (port < PORT_HTTP || port > PORT_SFTP) return kUnknownEntry;
    return kPortTexts[port];
}

const char* CAudit::getActivityString(int activity) {
    if (activity < LOGIN_SUCCESS || activity > CONFIGURATION_CHANGE) return kUnknownEntry;
    return kActivityTexts[activity];
}

int CAudit::purgeAuditFiles() {
    zqMutexLock(auditMutex, ZQ_WAIT_FOREVER, "audit files");
    // Every step runs whatever the earlier ones gave; the failures are collected as bits, and 0
    // means all succeeded.
    int status = 0;
    if (!removeDottedFiles(kAuditLogDir)) status |= AUDIT_PURGE_LOG_FAILED;
    if (!removeDottedFiles(kAuditBacklogDir)) status |= AUDIT_PURGE_BACKLOG_FAILED;
    const std::string logFile = std::string(kAuditLogDir) + "/" + kAuditLogName;
    // This must follow the removal, because the log's own name holds a dot and the first step
    // deletes it.
    if (!touch(logFile.c_str())) status |= AUDIT_PURGE_TOUCH_FAILED;
    auditLogger().zqDebug("Local audit files were purged.");
    zqMutexUnlock(auditMutex);
    return status;
}

int CAudit::getFreeDiskPercentage() {
    struct statvfs fs;
    // A file system reporting no blocks would lead to a division by zero below, so it counts as
    // unreadable.
    if (statvfs(kAuditDiskPath, &fs) != 0 || fs.f_blocks == 0) return -1;
    const float freeKiB = static_cast<float>(fs.f_bfree * fs.f_frsize / 1024);
    const float totalKiB = static_cast<float>(fs.f_blocks * fs.f_frsize / 1024);
    // The fraction is dropped, so 25.9 percent becomes 25 and falls under the low limit.
    return static_cast<int>(freeKiB / totalKiB * 100.0f);
}

void CAudit::purge() {
    const int percent = getFreeDiskPercentage();
    zqMutexLock(auditMutex, ZQ_WAIT_FOREVER, "disk report");
    // The -1 of a failed reading also lands here and sets the flag. This warning is repeated on
    // every call, unlike the daily report below.
    if (percent < kLowDiskPercent) {
        auditLogger().zqWarn("Audit log free disk space is at %d percent", percent);
        lowDiskSpace = true;
    } else {
        const time_t now = time(nullptr);
        if (now - lastDiskReport >= kDiskReportInterval) {
            lastDiskReport = now;
            auditLogger().zqInfo("Free disk space is at %d percent", percent);
            lowDiskSpace = false;
        }
    }
    zqMutexUnlock(auditMutex);
}

bool CAudit::isLowDiskSpace() const {
    // Gives the state left by purge and measures nothing itself.
    return lowDiskSpace;
}

int CAudit::getLogrotateStatus() {
    auditLogger().zqInfo("Checking if crond daemon that executes logrotate is online.");
    FILE* pidFile = fopen(kLogrotatePidFile, "re");
    if (!pidFile) {
        auditLogger().zqInfo("Could not open crond.pid file. Crond daemon is probably offline.");
        return 0;
    }
    int pid = 0;
    // An empty file or one that does not start with a number fails this test.
    const bool read = fscanf(pidFile, "%d", &pid) == 1;
    fclose(pidFile);
    // Signal 0 to a pid of 0 or below would probe a whole process group, not the daemon.
    if (!read || pid <= 0) {
        auditLogger().zqInfo(
            "A PID could not be read from crond.pid file. Crond daemon is probably offline. ");
        return 0;
    }
    // Signal 0 delivers nothing; it only checks that the process exists and may be signalled.
    if (kill(pid, 0) == 0) {
        auditLogger().zqInfo("Found crond process %d.", pid);
        return pid;
    }
    // Saved at once, since the logging calls below may change errno.
    const int error = errno;
    if (error == ESRCH) {
        auditLogger().zqInfo("Cannot find crond process %d that was read from crond.pid file.", pid);
        return 0;
    }
    // Lack of permission still proves that the process exists, so the pid is returned; of the
    // errors, only ESRCH gives 0.
    if (error == EPERM) {
        auditLogger().zqInfo(
            "Found crond process %d but we do not have permission to send a signal to it.", pid);
    } else {
        auditLogger().zqInfo("Found process %d but errno %d occurred.", pid, error);
    }
    return pid;
}

void auditFailureHandler(const char* file, const char* computed, const char* expected) {
    // Null texts are replaced because passing null to %s is undefined. The message goes to the
    // logger and not through writeRecord, so it is no audit record.
    auditLogger().zqError("Audit failure: File: %s Computed hash: %s Expected Hash: %s",
                        orText(file, kUnknownText), orText(computed, kUnknownText),
                        orText(expected, kUnknownText));
}
