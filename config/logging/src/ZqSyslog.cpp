/*
 * Serialises syslog calls on one mutex, so that another write through these functions cannot fall
 * between openlog and closelog.
 */
#include "ZqSyslog.h"

#include <mutex>
#include <syslog.h>

namespace {

// Built at first use, so it is ready even during static initialisation.
std::mutex& syslogLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

void zqSyslogWrite(const char* identity, int options, int facility, int priority,
                   const char* text) {
    std::lock_guard<std::mutex> guard(syslogLock());
    openlog(identity, options, facility);
    syslog(facility | priority, "%s", text);
    closelog();
}

void zqSyslogWriteCurrent(int facility, int priority, const char* text) {
    std::lock_guard<std::mutex> guard(syslogLock());
    syslog(facility | priority, "%s", text);
}
