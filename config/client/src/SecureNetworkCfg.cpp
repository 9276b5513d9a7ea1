/*
 * Turns 802.1X choices into one JSON object under KEY_NETWORK and reads the stored one back. Each
 * set method checks its input first, builds a fresh object and passes it to sendNetwork(), which
 * replaces the old one and sends it. In the other direction, refresh() reloads the properties and
 * getSecureNetworkConfig() copies them into the members that the getters return. The getters
 * therefore show the state of the last such copy, not the content of _properties.
 */
#include "SecureNetworkCfg.h"

#include "CfgStatus.h"
#include "ConfigConstants.h"
#include "GlobalUtility.h"
#include "JsonText.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("SecureNetworkCfg");

const char* const kSink = "8021x";
const char* const kKeyMgmt = "key_mgmt";
const char* const kEap = "eap";
const char* const kIdentity = "identity";
const char* const kPassword = "password";
const char* const kCaCert = "ca_cert";
const char* const kClientCert = "client_cert";
const char* const kPrivateKey = "private_key";
const char* const kPhase1 = "phase1";
const char* const kPhase2 = "phase2";
const char* const kFragmentSize = "fragment_size";
const char* const kCaLabel = "Certificate authority";
const char* const kClientCertLabel = "Client certificate";
const char* const kClientKeyLabel = "Client private key";
// EAP-TLS needs no password; the credential check gets this stand-in.
const char* const kTlsPassword = "unused-by-tls";

// A member's text when it is a JSON string, else the empty text.
std::string stringMember(const Json::Value& settings, const char* key) {
    const Json::Value& member = jsonMember(settings, key);
    return member.isString() ? member.asString() : "";
}

// Supplies the three keys shared by the EAP methods; the caller adds whatever its own method
// needs, such as a password or certificate paths.
Json::Value eapSettings(const std::string& eap, const std::string& identity) {
    Json::Value settings;
    settings[kKeyMgmt] = KEY_MGMT_IEEE8021X;
    settings[kEap] = eap;
    settings[kIdentity] = identity;
    return settings;
}

}  // namespace

SecureNetworkCfg::SecureNetworkCfg(cmAPI* api) : BaseCfgAPI(api, kSink), _fragmentSize(0) {
    // The key has to be in place before refresh() runs below, because getSecureNetworkConfig()
    // reads it.
    _properties[KEY_NETWORK] = Json::Value();
    logger.zqInfo("***SecureNetworkCfg::SecureNetworkCfg***");
    // Inside a constructor this call resolves to this class's refresh(), even if a derived class
    // overrides it. A failure is just logged: the object still exists, with empty texts and
    // fragment size 0.
    if (refresh() != CfgStatus::REFRESHED) logger.zqError("Error during initialization");
}

// Loads nothing, so the getters return empty texts and 0 until a refresh() succeeds.
SecureNetworkCfg::SecureNetworkCfg() : BaseCfgAPI(kSink), _fragmentSize(0) {}

SecureNetworkCfg::~SecureNetworkCfg() = default;

int SecureNetworkCfg::buildCommand(std::string& out) {
    return buildSetFromProps(out);
}

int SecureNetworkCfg::parseCommand(std::string reply) {
    if (parse(reply) != CfgStatus::OK) {
        logger.zqError("SecureNetworkCfg::parseCommand error - failed to parse.");
        return PARSE_FAILED;
    }
    return CfgStatus::OK;
}

int SecureNetworkCfg::refresh() {
    // On failure the members are left alone, so the getters go on returning the values of the last
    // successful load.
    if (BaseCfgAPI::refresh() != CfgStatus::REFRESHED) return REFRESH_FAILED;
    getSecureNetworkConfig();
    return CfgStatus::REFRESHED;
}

int SecureNetworkCfg::getSecureNetworkConfig() {
    const Json::Value& settings = _properties[KEY_NETWORK];
    _keyManagement = stringMember(settings, kKeyMgmt);
    _eap = stringMember(settings, kEap);
    _identity = stringMember(settings, kIdentity);
    _password = stringMember(settings, kPassword);
    _caCert = stringMember(settings, kCaCert);
    _clientCert = stringMember(settings, kClientCert);
    _privateKey = stringMember(settings, kPrivateKey);
    _phase1 = stringMember(settings, kPhase1);
    _phase2 = stringMember(settings, kPhase2);
    const Json::Value& fragment = jsonMember(settings, kFragmentSize);
    // 0 stands for "no usable size": a missing key gives 0, and so does a size stored as text,
    // such as "1400".
    _fragmentSize = fragment.isInt() ? fragment.asInt() : 0;
    return CfgStatus::OK;
}

int SecureNetworkCfg::disableDOT1X() {
    Json::Value settings;
    // The object holds this one key, so the identity, password and certificate paths of an earlier
    // setup are not part of what is sent.
    settings[kKeyMgmt] = KEY_MGMT_NONE;
    return sendNetwork(settings);
}

int SecureNetworkCfg::setMD5(std::string identity, std::string password) {
    // The check comes before anything is built, so a refused call leaves _properties as it was.
    // The other EAP setters keep the same order, and their separate return codes tell the caller
    // which check failed.
    if (validateCredentials(identity, password) != 0) return MD5_CREDENTIALS;
    Json::Value settings = eapSettings(EAP_MD5, identity);
    settings[kPassword] = password;
    return sendNetwork(settings);
}

int SecureNetworkCfg::setTTLS(std::string identity, std::string password,
                              dot1x_ttls_phase2_t phase2) {
    if (validateCredentials(identity, password) != 0) return TTLS_CREDENTIALS;
    // The request carries the path and not the certificate itself, so the file must already be in
    // place when this runs.
    if (validateFilePath(CA_BUNDLE_PATH, kCaLabel) != 0) return TTLS_CA;
    Json::Value settings = eapSettings(EAP_TTLS, identity);
    settings[kPhase2] = TTLSPhase2ToString(phase2);
    settings[kPassword] = password;
    settings[kCaCert] = CA_BUNDLE_PATH;
    return sendNetwork(settings);
}

int SecureNetworkCfg::setPEAP(std::string identity, std::string password) {
    if (validateCredentials(identity, password) != 0) return PEAP_CREDENTIALS;
    if (validateFilePath(CA_BUNDLE_PATH, kCaLabel) != 0) return PEAP_CA;
    Json::Value settings = eapSettings(EAP_PEAP, identity);
    settings[kPassword] = password;
    settings[kCaCert] = CA_BUNDLE_PATH;
    settings[kPhase1] = PEAP_LABEL_0;
    settings[kPhase2] = AUTH_MSCHAPV2;
    return sendNetwork(settings);
}

int SecureNetworkCfg::setTLS(std::string identity, int fragmentSize) {
    if (validateCredentials(identity, kTlsPassword) != 0) return TLS_IDENTITY;
    // Evaluation stops at the first missing file. If both the CA bundle and the client key are
    // absent, the log names just the CA bundle; TLS_FILES covers all three cases.
    if (validateFilePath(CA_BUNDLE_PATH, kCaLabel) != 0 ||
        validateFilePath(DOT1X_CLIENT_CERT_PATH, kClientCertLabel) != 0 ||
        validateFilePath(DOT1X_CLIENT_KEY_PATH, kClientKeyLabel) != 0) {
        return TLS_FILES;
    }
    Json::Value settings = eapSettings(EAP_TLS, identity);
    settings[kCaCert] = CA_BUNDLE_PATH;
    settings[kClientCert] = DOT1X_CLIENT_CERT_PATH;
    settings[kPrivateKey] = DOT1X_CLIENT_KEY_PATH;
    // Both limits are accepted. A size outside them, such as 0, does not end the call: the key is
    // left out, an error is logged and the rest is still sent.
    if (fragmentSize >= 1 && fragmentSize <= MAX_FRAGMENT_SIZE) {
        settings[kFragmentSize] = fragmentSize;
    } else {
        logger.zqError("Error - please enter fragment size greater than 0 or less than %d",
                       MAX_FRAGMENT_SIZE + 1);
    }
    return sendNetwork(settings);
}

int SecureNetworkCfg::validateCredentials(std::string user, std::string password) {
    // Tests for emptiness alone, so a single blank passes. With both texts empty, just the
    // username is reported.
    if (user.empty()) {
        logger.zqError("Username should not be empty.");
        return -1;
    }
    if (password.empty()) {
        logger.zqError("Password should not be empty.");
        return -1;
    }
    return 0;
}

int SecureNetworkCfg::validateFilePath(std::string path, std::string label) {
    // Any result other than FOUND counts as missing. The label serves to name the file in messages
    // and has no influence on the result.
    if (GlobalUtility::checkIfFileExists(path, label) == GlobalUtility::FOUND) return 0;
    logger.zqError("%s was not found at %s.", label.c_str(), path.c_str());
    return -1;
}

const char* SecureNetworkCfg::TTLSPhase2ToString(dot1x_ttls_phase2_t phase2) {
    // The returned pointers belong to the string constants, so the caller must not free them. MD5
    // uses the EAP method's name, while the other two have phase 2 constants of their own.
    switch (phase2) {
    case TTLS_PHASE2_MD5: return EAP_MD5.c_str();
    case TTLS_PHASE2_PAP: return PHASE2_PAP.c_str();
    case TTLS_PHASE2_MSCHAPV2: return PHASE2_MSCHAPV2.c_str();
    }
    return "TTLSPhase2ToString - default reached, something went very wrong.";
}

std::string SecureNetworkCfg::getKeyManagement() const {
    return _keyManagement;
}

std::string SecureNetworkCfg::getEAP() const {
    return _eap;
}

std::string SecureNetworkCfg::getIdentity() const {
    return _identity;
}

std::string SecureNetworkCfg::getPassword() const {
    return _password;
}

std::string SecureNetworkCfg::getCACert() const {
    return _caCert;
}

std::string SecureNetworkCfg::getClientCert() const {
    return _clientCert;
}

std::string SecureNetworkCfg::getPrivateKey() const {
    return _privateKey;
}

std::string SecureNetworkCfg::getPhase1() const {
    return _phase1;
}

std::string SecureNetworkCfg::getPhase2() const {
    return _phase2;
}

int SecureNetworkCfg::getFragmentSize() const {
    return _fragmentSize;
}

int SecureNetworkCfg::sendNetwork(const Json::Value& settings) {
    // Replaces the whole object instead of merging into it. After a change from PEAP to TLS, for
    // example, no password or phase2 key is left over from the earlier method.
    _properties[KEY_NETWORK] = settings;
    return sendSet();
}
