#pragma once

// The entries of the time-service domain and what chrony makes of them: how a change entry
// is merged into the stored "server" or "keys" array, the line each stored entry gives in
// the chrony configuration or key file, and the checks every value passes before it goes
// into one of those files. Pure: no file is touched and no command run.
//
// A "server" entry is either an "ntpclient" entry (a time server the device uses, or a key
// file) or an "ntpserver" entry (the device's own time server switched on or off, or one of
// its allow/deny rules). Entries are matched within their own kind only: adding a time
// server never replaces an allow rule for the same address.

#include <string>

#include <json/value.h>

class ChronyEntries {
public:
    ChronyEntries() = delete;

    /// Merges one change entry into the stored "server" array (which must be an array).
    /// Entries whose values fail the checks, and operations that do not apply, leave it
    /// unchanged with an error logged. False when the entry was refused for an unsafe value.
    static bool syncServer(Json::Value& servers, const Json::Value& entry);
    /// The same for the stored "keys" array.
    static bool syncKey(Json::Value& keys, const Json::Value& entry);

    /// The configuration-file line (with its line feed) of one stored "server" entry into
    /// `line`; false, with the reason logged, when the entry gives no line.
    static bool serverLine(const Json::Value& entry, std::string& line);
    /// The key-file line of one stored "keys" entry; false when it gives none.
    static bool keyLine(const Json::Value& entry, std::string& line);

    /// One-line JSON text of an entry for log messages; a key's secret is masked.
    static std::string describe(const Json::Value& entry);

    /// A key number: decimal 1 to 65535 without leading zeros.
    static bool isKeyId(const std::string& text);
    /// A time server: an IPv4 or IPv6 address or a host name.
    static bool isServerHost(const std::string& text);
    /// An allow/deny destination: "0/0", "::/0", one to four decimal IPv4 fields or an
    /// IPv6 address, each optionally followed by "/" and a prefix length.
    static bool isDestination(const std::string& text);
    /// An absolute key-file path of letters, digits, ".", "_", "-" and "/", without "..".
    static bool isKeyFilePath(const std::string& text);
};
