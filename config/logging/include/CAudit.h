#pragma once

// Audit records of the configuration stack: who did what over which access channel,
// configuration changes, and free-form audit lines. Every record goes to syslog under the
// identity "AUDIT" with facility local7; the identity travels with each record, so records
// of the named loggers written in between never take it over.

#include <ctime>

struct ZqMutex;

/// Access channel of a record.
enum AuditPortType : int {
    PORT_HTTP = 0,
    PORT_HTTPS = 1,
    PORT_FTP = 2,
    PORT_TELNET = 3,
    PORT_SSH = 4,
    PORT_TERMINAL = 5,
    PORT_QLNK = 6,
    PORT_SFTP = 7,
};

/// What a record reports.
enum AuditActivityType : int {
    LOGIN_SUCCESS = 0,
    LOGIN_FAIL = 1,
    LOGOUT = 2,
    CONFIGURATION_CHANGE = 3,
};

/// Audit levels of the operations that take one; any other value writes at debug priority.
constexpr int AUDIT_LEVEL_FATAL = 1;
constexpr int AUDIT_LEVEL_ERROR = 2;
constexpr int AUDIT_LEVEL_WARNING = 3;
constexpr int AUDIT_LEVEL_INFO = 4;

/// Size of a record buffer: a record holds 511 characters at most.
constexpr int AUDIT_RECORD_SIZE = 512;

/// Bits of purgeAuditFiles(): which of its steps failed.
constexpr int AUDIT_PURGE_LOG_FAILED = 1;      ///< emptying the audit log folder
constexpr int AUDIT_PURGE_BACKLOG_FAILED = 2;  ///< emptying its backlog folder
constexpr int AUDIT_PURGE_TOUCH_FAILED = 4;    ///< recreating "audit.log"

class CAudit {
public:
    /// Written for a record without a user or without an address.
    static const char* const UNKNOWN_USERNAME;
    static const char* const UNKNOWN_IP_ADDRESS;

    /// The one writer of the process, created (and announced in syslog) on first use.
    static CAudit* getInstance();

    /// "[ACTIVITY] text" at notice priority; a null text is written "UNKNOWN".
    void add(AuditActivityType activity, const char* text);
    /// "[PORT://ip] user ACTIVITY" at notice priority.
    void add(const char* ip, const char* user, AuditPortType port, AuditActivityType activity);
    /// "[ip] user text" at notice priority.
    void add(const char* ip, const char* user, const char* text);
    /// "[tag] message" at the priority of `level`; nothing for a null format.
    void add(int level, const char* tag, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    /// `text` itself at the priority of `level`.
    void add(const char* text, int level);
    /// "[a:b:c] text" at the priority of `level`.
    void addDevice(unsigned short a, unsigned short b, unsigned short c, const char* text,
                   int level);

    /// printf-style records at debug, info, warning, error and emergency priority; nothing
    /// for a null format.
    void auditDebug(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void auditInfo(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void auditWarn(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void auditError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void auditFatal(const char* format, ...) __attribute__((format(printf, 2, 3)));

    /// Copies `text` into `out` (AUDIT_RECORD_SIZE bytes) with every "%" doubled, stopping
    /// at the end of the text or once 510 characters are written (511 when the last was a
    /// doubled "%"); `out` is always terminated. Returns how many characters of `text` were
    /// taken.
    static int formatMsg(const char* text, char* out);

    /// Table texts; "<UNKNOWN>" for a value outside the table.
    static const char* getPortString(int port);
    static const char* getActivityString(int activity);

    /// Empties the local audit folders (files named "*.*" in /opt/data/var/log and its
    /// backlog folder) and creates "audit.log" when missing. 0 when every step succeeded,
    /// else the OR of the AUDIT_PURGE_* bits of the steps that failed.
    int purgeAuditFiles();

    /// Free space of the audit partition in percent, -1 when it cannot be read.
    static int getFreeDiskPercentage();
    /// Warns at every call while free space is below 26 percent; otherwise reports the
    /// free space once a day.
    void purge();
    /// Whether the last purge() found free space low.
    bool isLowDiskSpace() const;

    /// Process id of the log-rotation daemon named by its pid file, 0 when it is not running.
    static int getLogrotateStatus();

    ~CAudit();
    CAudit(const CAudit&) = delete;
    CAudit& operator=(const CAudit&) = delete;

private:
    CAudit();

    ZqMutex* auditMutex;
    time_t lastDiskReport = 0;
    bool lowDiskSpace = false;
};

/// Logs a failed audit-file hash check through the audit unit's logger.
void auditFailureHandler(const char* file, const char* computed, const char* expected);
