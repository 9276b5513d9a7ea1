#pragma once

// The time-service domain (sink "ntp"): time servers with optional authentication keys,
// the device's own time server with its allow and deny rules, setting the clock, and the
// time daemon's status reports. Each operation sends one command entry that replaces the
// "keys" or the "server" property.

#include <sys/time.h>

#include <vector>
#include <string>

#include "BaseCfgAPI.h"

class NTPCfg : public BaseCfgAPI {
public:
    static constexpr int PARSE_FAILED = -4001;
    static constexpr int KEY_MISSING = -4002;          ///< addKeys: id or key empty
    static constexpr int BAD_KEY_ID = -4003;           ///< addKeys: id not 1-65535
    static constexpr int BAD_ENCRYPTION = -4004;       ///< addKeys: unknown method
    static constexpr int DELETE_KEY_MISSING = -4005;   ///< deleteKeys: id empty
    static constexpr int DELETE_BAD_KEY_ID = -4006;    ///< deleteKeys: id not 1-65535
    static constexpr int BAD_SERVER = -4007;           ///< addServer: no address or name
    static constexpr int KEY_ID_MISSING = -4008;       ///< addServer: key text without id
    static constexpr int KEY_NOT_ADDED = -4010;        ///< addServer: the device holds no such key
    static constexpr int SERVER_BAD_KEY_ID = -4011;    ///< addServer: id not 1-65535
    static constexpr int DELETE_BAD_SERVER = -4012;    ///< deleteServer: no address or name
    static constexpr int TIME_NOT_FORMATTED = -4013;   ///< setTime(timeval): no text
    static constexpr int TIME_NOT_CONVERTED = -4014;   ///< setTime(timeval): no UTC time
    static constexpr int BAD_DATE = -4015;             ///< setTime: no valid date and time
    static constexpr int SERVER_NOT_ENABLED = -4016;   ///< add*Client before enableServer(true)
    static constexpr int EMPTY_DESTINATION = -4017;    ///< checkAllowDenyDestination
    static constexpr int BAD_DESTINATION = -4018;      ///< checkAllowDenyDestination
    static constexpr int ALLOW_EXISTS = -4019;         ///< checkAllowDenyDestination
    static constexpr int RULE_NOT_FOUND = -4020;       ///< delete*Client
    static constexpr int RULE_IS_DENY = -4021;         ///< deleteAllowClient
    static constexpr int RULE_IS_ALLOW = -4022;        ///< deleteDenyClient

    /// Hash of an authentication key. Fixed underlying type: other values are refused.
    enum encryptionMethod : int { ENCRYPTION_NONE = 0, ENCRYPTION_MD5 = 1, ENCRYPTION_SHA1 = 2 };

    /// Registers "keys" and "server" and refreshes.
    explicit NTPCfg(cmAPI* api);
    /// Sink name "ntp", no bus client, no properties.
    NTPCfg();
    ~NTPCfg() override;

    int buildCommand(std::string& out) override;
    /// 0, or -4001 when the reply is no JSON object.
    int parseCommand(std::string reply) override;
    int refresh() override;

    /// Adds key `id` (1-65535) with the key text; a 40-character key is sent as hex.
    int addKeys(std::string id, std::string key, encryptionMethod method);
    int deleteKeys(std::string id);
    /// Adds a time server; with a key text that key is added first, with a key id alone the
    /// device must already hold that key.
    int addServer(std::string host, std::string keyId, std::string keyValue,
                  encryptionMethod method);
    int deleteServer(std::string host);
    /// Switches the device's own time server on or off.
    int enableServer(bool on);
    /// Allow and deny rules of the device's time server; a destination is an address, a
    /// network ("192.168", "10.0.0.0/8", "fe80::/64"), "0/0" or "::/0".
    int addAllowClient(std::string destination);
    int addDenyClient(std::string destination);
    int deleteAllowClient(std::string destination);
    int deleteDenyClient(std::string destination);
    /// Sets the clock to `dateTime`, given as "YYYY-MM-DD hh:mm:ss" (UTC), or as the command
    /// text "chronyc settime YYYY-MM-DD hh:mm:ss", optionally followed by
    /// " 2>&1 > /dev/null". -4015 for any other text.
    int setTime(const std::string& dateTime);
    /// Sets the clock to `tv` (UTC).
    int setTime(timeval tv);
    /// Sets the clock to the given date and time (UTC).
    int setTime(int month, int day, int year, int hour, int minute, int second);

    /// The hosts of the stored server, allow and deny entries.
    std::vector<std::string> getServerList();
    std::vector<std::string> getAllowServerList();
    std::vector<std::string> getDenyServerList();
    /// Status reports of the time daemon; empty when the device reported nothing.
    std::string getStatusTracking();
    std::string getStatusSources();
    std::string getStatusClients();

    /// Decimal digits only, value 1-65535.
    static bool isValidKeyId(std::string id);
    static bool isValidDay(int day, int month, int year);
    /// Year from 1970, a real calendar day, hour 0-23, minute and second 0-59.
    static bool isValidDate(int month, int day, int year, int hour, int minute, int second);
    /// Whether the time daemon can read `destination` as an allow or deny rule.
    static bool isValidAllowDenyDestination(std::string destination);
    /// 0 when a rule for `destination` may be added; -4017, -4018 or -4019.
    int checkAllowDenyDestination(std::string destination);
    /// Whether a rule for `destination` is stored; `isAllow` tells its kind.
    bool isAllowDenyDestinationConfigured(std::string destination, bool& isAllow);
    /// Whether an entry of the list property has `member` with the text `value`.
    bool findPropsMember(std::string property, std::string member, std::string value);

private:
    /// Replaces `property` by a list of the one entry and sends it.
    int sendCommand(const std::string& property, const Json::Value& entry);
    /// Sends the clock setting of an already checked date and time.
    int sendClockSetting(const std::string& dateTime);
    int addRule(const std::string& destination, const char* access);
    int deleteRule(const std::string& destination, bool allow);
    /// Refills `cache` with the hosts of the stored entries that match.
    std::vector<std::string> hostsOf(std::vector<std::string>& cache, const char* msgid,
                                   const char* access, const char* noneWarning);
    /// Asks the device for one status report.
    std::string statusOf(const char* key);

    std::vector<std::string> _servers;
    std::vector<std::string> _allowed;
    std::vector<std::string> _denied;
};
