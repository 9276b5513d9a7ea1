#pragma once

#include <string>
#include <vector>

namespace zqtest {

/// One record as syslog(3) sent it: "<PRI>Mmm dd hh:mm:ss IDENT: TEXT".
struct SyslogRecord {
    int facility = -1;    ///< LOG_LOCAL0 etc. (already shifted, as in <syslog.h>)
    int priority = -1;    ///< LOG_WARNING etc.
    std::string identity;
    std::string text;     ///< the message after "IDENT: ", unchanged
    std::string raw;
};

/// Listens on /dev/log (sandbox only) and hands back what processes send to syslog.
class SyslogListener {
public:
    SyslogListener();
    ~SyslogListener();
    SyslogListener(const SyslogListener&) = delete;
    SyslogListener& operator=(const SyslogListener&) = delete;

    /// Records received within `timeoutMs`, stopping early once `atLeast` have arrived.
    std::vector<SyslogRecord> receive(size_t atLeast, int timeoutMs = 2000);

    /// Parses one datagram.
    static SyslogRecord parse(const std::string& datagram);

private:
    int _socket = -1;
};

}  // namespace zqtest
