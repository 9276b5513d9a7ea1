#pragma once

// The one network block of the wpa_supplicant configuration for each way the wired port
// authenticates, built from the "network" value of the 802.1X domain. Pure text work.

#include <string>

#include <json/value.h>

class WpaSupplicantBlock {
public:
    WpaSupplicantBlock() = delete;

    /// How the port authenticates.
    enum class Method {
        Disabled,  ///< no 802.1X (key_mgmt NONE)
        Md5,       ///< EAP-MD5 with identity and password
        Tls,       ///< EAP-TLS with the client certificate and key
        Ttls,      ///< EAP-TTLS with identity, password and an inner method
        Peap,      ///< PEAP with identity, password and phase texts
    };

    /// The block "network={" ... "}" of `method`, each line ending in a line feed, the
    /// members of `network` written as they are (quoted ones between double quotes, so
    /// check them with quotable() first). Members that are missing read as empty texts; a
    /// TLS block without an integer "fragment_size" leaves that line out.
    static std::string text(Method method, const Json::Value& network);

    /// Whether `value` may stand between double quotes in the file: no double quote, no
    /// backslash, no control character.
    static bool quotable(const std::string& value);
};
