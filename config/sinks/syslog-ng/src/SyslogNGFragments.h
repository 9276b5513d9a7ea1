#pragma once

// The texts of the two fragments the remote-logging sink writes (the syslog-ng forwarding
// rule and the logrotate block) and the checks of the values that go into them. Pure:
// nothing here touches a file.

#include <string>
#include <vector>

class SyslogNGFragments {
public:
    SyslogNGFragments() = delete;

    /// Transport modes of a destination.
    static constexpr int AUTH_UDP = 0;         ///< plain UDP
    static constexpr int AUTH_TLS = 1;         ///< TLS, the server checked against the CAs
    static constexpr int AUTH_TLS_CLIENT = 2;  ///< TLS with the device's client certificate

    /// The log statement that sends the source s_src through the filter f_server to the
    /// rule's destination, framed by line feeds.
    static const std::string LOG_STATEMENT;
    /// The rotation options that follow the file list of the logrotate fragment.
    static const std::string ROTATION_BLOCK;

    /// The one-line forwarding rule "destination d_remoteserver { ... };" for a mode of
    /// AUTH_UDP to AUTH_TLS_CLIENT; empty for any other mode. `ip` and `port` are put in
    /// as they are: check them first.
    static std::string forwardingRule(const std::string& ip, const std::string& port, int authmode);
    /// The logrotate fragment: each path on a line of its own, then ROTATION_BLOCK; empty
    /// for no path.
    static std::string logrotateText(const std::vector<std::string>& paths);

    /// Whether `port` is a port number in decimal: 1 to 65535, no sign, no leading zero.
    static bool validPort(const std::string& port);
    /// Whether `path` may stand on a line of the logrotate fragment: absolute, without
    /// blanks, control characters, quotes, backslashes or braces.
    static bool validLogPath(const std::string& path);
};
