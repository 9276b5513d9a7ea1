#pragma once

#include "TarvinoxLog.h"

/// Gives an object the process's log and a record of its last failure. Derived
/// constructors point _log at g_Log.
class TarvinoxLoggable {
public:
    TarvinoxLoggable();
    ~TarvinoxLoggable();

    /// Clears the failure record; _log is left alone. Returns this object.
    TarvinoxLoggable& Init();
    TarvinoxLoggable& Reset();

    /// Switches the log's syslog route on or off and, from the info level up, writes
    /// "TQD030I syslogsupport set to (1)" (or "(0)").
    void SetSyslogSupport(bool on);

    int _lastError;        ///< message number of the last failure the object recorded
    int _lastSystemError;  ///< the system error number that went with it
    TarvinoxLog* _log;     ///< the log the object writes through
};
