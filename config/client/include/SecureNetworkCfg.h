#pragma once

// IEEE 802.1X port authentication of the wired interface (sink "8021x"): one of four EAP
// methods with its credentials, or 802.1X off. Each setter replaces the whole "network"
// object.

#include <string>

#include "BaseCfgAPI.h"

class SecureNetworkCfg : public BaseCfgAPI {
public:
    static constexpr int REFRESH_FAILED = -2001;
    static constexpr int PARSE_FAILED = -2002;
    static constexpr int MD5_CREDENTIALS = -2003;    ///< setMD5: identity or password empty
    static constexpr int TLS_IDENTITY = -2004;       ///< setTLS: identity empty
    static constexpr int TLS_FILES = -2005;          ///< setTLS: CA bundle, client cert or key missing
    static constexpr int TTLS_CREDENTIALS = -2006;   ///< setTTLS: identity or password empty
    static constexpr int TTLS_CA = -2007;            ///< setTTLS: CA bundle missing
    static constexpr int PEAP_CREDENTIALS = -2008;   ///< setPEAP: identity or password empty
    static constexpr int PEAP_CA = -2009;            ///< setPEAP: CA bundle missing

    /// Largest fragment size setTLS sends.
    static constexpr int MAX_FRAGMENT_SIZE = 1343;

    /// Inner method of TTLS. Fixed underlying type: another value is sent as the
    /// diagnostic text of TTLSPhase2ToString.
    enum dot1x_ttls_phase2_t : int { TTLS_PHASE2_MD5 = 0, TTLS_PHASE2_PAP = 1, TTLS_PHASE2_MSCHAPV2 = 2 };

    /// Registers "network" and refreshes.
    explicit SecureNetworkCfg(cmAPI* api);
    /// Sink name "8021x", no bus client, no properties.
    SecureNetworkCfg();
    ~SecureNetworkCfg() override;

    int buildCommand(std::string& out) override;
    /// 0, or -2002 when the reply is no JSON object.
    int parseCommand(std::string reply) override;
    /// The base refresh, then the caches. 6, or -2001.
    int refresh() override;

    /// Fills the caches from "network". Always 0.
    int getSecureNetworkConfig();
    /// Switches 802.1X off.
    int disableDOT1X();
    int setMD5(std::string identity, std::string password);
    int setTTLS(std::string identity, std::string password, dot1x_ttls_phase2_t phase2);
    int setPEAP(std::string identity, std::string password);
    /// EAP-TLS with the device's client certificate; a fragment size outside 1-1343 is
    /// logged and left out.
    int setTLS(std::string identity, int fragmentSize);
    /// 0, or -1 (with a log line) when user or password is empty.
    int validateCredentials(std::string user, std::string password);
    /// 0 when the file at `path` can be read, else -1 (with a log line naming `label`).
    int validateFilePath(std::string path, std::string label);
    /// "MD5", "PAP", "MSCHAPv2", or a diagnostic text for another value.
    const char* TTLSPhase2ToString(dot1x_ttls_phase2_t phase2);

    /// The stored values as the last refresh left them.
    std::string getKeyManagement() const;
    std::string getEAP() const;
    std::string getIdentity() const;
    std::string getPassword() const;
    std::string getCACert() const;
    std::string getClientCert() const;
    std::string getPrivateKey() const;
    std::string getPhase1() const;
    std::string getPhase2() const;
    int getFragmentSize() const;

private:
    /// Replaces "network" by `settings` and sends it.
    int sendNetwork(const Json::Value& settings);

    std::string _keyManagement;
    std::string _eap;
    std::string _identity;
    std::string _password;
    std::string _caCert;
    std::string _clientCert;
    std::string _privateKey;
    std::string _phase1;
    std::string _phase2;
    int _fragmentSize;
};
