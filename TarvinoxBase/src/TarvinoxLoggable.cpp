/*
 * Ties an object to the process-wide log and two error numbers, which Init and Reset both zero.
 */
#include "TarvinoxLoggable.h"

TarvinoxLoggable::TarvinoxLoggable() : _log(&g_Log) {
    Init();
}

TarvinoxLoggable::~TarvinoxLoggable() {
    Reset();
}

TarvinoxLoggable& TarvinoxLoggable::Init() {
    _lastError = 0;
    _lastSystemError = 0;
    return *this;
}

TarvinoxLoggable& TarvinoxLoggable::Reset() {
    return Init();
}

void TarvinoxLoggable::SetSyslogSupport(bool on) {
    _log->_syslog = on;
    // Logged after the switch, so this line already follows the new setting.
    LogWithDetail(_log, TarvinoxLog::kInfo, "TQD030I syslogsupport set to", on ? "1" : "0");
}
