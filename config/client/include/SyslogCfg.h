#pragma once

// Remote logging (sink "syslog-ng"): the address and port of one log server and the
// transport mode.

#include <string>

#include "BaseCfgAPI.h"

class SyslogCfg : public BaseCfgAPI {
public:
    static constexpr int PARSE_FAILED = -5001;
    static constexpr int BAD_SERVER = -5002;      ///< setDestination: no address or name
    static constexpr int BAD_AUTH_MODE = -5003;   ///< setDestination: mode above 2
    static constexpr int NO_CLIENT_CERT = -5004;  ///< setDestination: mode 2 without certificate
    static constexpr int NO_CLIENT_KEY = -5005;   ///< setDestination: mode 2 without key
    static constexpr int BAD_PORT = -5006;        ///< setDestination: port not 1-65535

    /// Transport to the log server. Fixed underlying type: other values are refused.
    enum AuthMode : int {
        AUTH_UDP = 0,              ///< plain UDP
        AUTH_TLS = 1,              ///< TLS, the server verified against the device's CAs
        AUTH_TLS_CLIENT_CERT = 2,  ///< TLS with the device's client key and certificate too
    };

    /// Registers "destination" and refreshes.
    explicit SyslogCfg(cmAPI* api);
    /// Sink name "syslog-ng", no bus client, no properties.
    SyslogCfg();
    ~SyslogCfg() override;

    int buildCommand(std::string& out) override;
    /// 0, or -5001 when the reply is no JSON object.
    int parseCommand(std::string reply) override;
    int refresh() override;

    /// Sends the log server: an address or server name, a port as decimal text 1-65535,
    /// and the mode. The result of sendSet, or -5002 to -5006.
    int setDestination(std::string ip, std::string port, AuthMode authmode);
    /// Sends the released destination 0.0.0.0, port 33333, plain UDP.
    int releaseDestination();
    /// Address and port of the stored destination; empty (with a warning) when none.
    std::string getIP();
    std::string getPort();

private:
    /// Replaces "destination" by a list of the one entry and sends it.
    int sendDestination(const std::string& ip, const std::string& port, int authmode);
    /// The member `key` of the first stored entry, or empty with `noneWarning` logged.
    std::string firstEntryText(const char* key, const char* noneWarning);

    std::string _ip;
    std::string _port;
};
