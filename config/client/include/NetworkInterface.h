#pragma once

// One entry of the network domain's interface list ("networks").

#include <json/json.h>

#include <string>

class NetworkInterface {
public:
    /// Entry {"interface": name, "mode": mode, "enable": true, "onBoot": true, "revision": "v4"}.
    NetworkInterface(const char* interfaceName, const char* mode);
    NetworkInterface(const NetworkInterface& other) = default;

    /// Copies "ip", "mode", "enable", "onBoot", "subnet", "gateway", "revision" and
    /// "interface" from `v` (a key `v` lacks becomes null); returns a copy of the entry.
    Json::Value operator=(const Json::Value& v);
    /// The entry becomes the other's; returns a copy of the entry.
    Json::Value operator=(const NetworkInterface& other);

    /// `out` becomes a copy of the entry.
    void toJSON(Json::Value& out);
    /// A copy of the entry.
    Json::Value toJSON() const;
    /// Static addressing: "ip", "subnet", "gateway", and "mode" "static".
    void setStaticValues(const std::string& ip, const std::string& subnet,
                         const std::string& gateway);
    /// The entry's interface name; the empty text when it holds no text. Valid until the
    /// entry changes.
    const char* getName() const;

private:
    Json::Value _entry;
};
