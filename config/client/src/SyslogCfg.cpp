/*
 * Sets, clears and reads the remote syslog destination, kept as a JSON array under
 * KEY_DESTINATION. setDestination() checks its arguments and then shares sendDestination() with
 * releaseDestination(), which supplies fixed values. The address and port getters read the first
 * array entry anew on each call, so they follow whatever _properties currently holds.
 */
#include "SyslogCfg.h"

#include "CfgStatus.h"
#include "ConfigConstants.h"
#include "GlobalUtility.h"
#include "JsonText.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("SyslogCfgFAPI");

const char* const kTag = SYSLOG_FAPI_TAG.c_str();
const char* const kSink = "syslog-ng";
const char* const kAuthMode = "authmode";
const char* const kIp = "ip";
const char* const kPort = "port";
const char* const kKeyLabel = "Syslog-ng key-file";
const char* const kCertLabel = "Syslog-ng cert-file";

constexpr unsigned long kMinPort = 1;
constexpr unsigned long kMaxPort = 65535;

}  // namespace

SyslogCfg::SyslogCfg(cmAPI* api) : BaseCfgAPI(api, kSink) {
    // The key is created before refresh() so that it exists, as null, even if the first load
    // fails.
    _properties[KEY_DESTINATION] = Json::Value();
    logger.zqInfo("***SyslogCfg::SyslogCfg***");
    if (refresh() != CfgStatus::REFRESHED) logger.zqError("%s Error during initialization", kTag);
}

SyslogCfg::SyslogCfg() : BaseCfgAPI(kSink) {}

SyslogCfg::~SyslogCfg() = default;

int SyslogCfg::buildCommand(std::string& out) {
    return buildSetFromProps(out);
}

int SyslogCfg::parseCommand(std::string reply) {
    if (parse(reply) != CfgStatus::OK) {
        logger.zqError("%s parseCommand error - failed to parse.", kTag);
        return PARSE_FAILED;
    }
    return CfgStatus::OK;
}

int SyslogCfg::refresh() {
    return BaseCfgAPI::refresh();
}

int SyslogCfg::setDestination(std::string ip, std::string port, AuthMode authmode) {
    if (!GlobalUtility::validateIPServerName(ip)) {
        logger.zqError("%s Incorrect hostname or IP", kTag);
        return BAD_SERVER;
    }
    // The port goes into the log daemon's configuration as it is: only a port number may.
    if (!GlobalUtility::isDecimalInRange(port, kMinPort, kMaxPort)) {
        logger.zqError("%s Incorrect port (1-65535 only)", kTag);
        return BAD_PORT;
    }
    // The cast lets one comparison cover both ends: -1 becomes a huge unsigned number and is
    // refused like a value that is too large. It relies on AUTH_TLS_CLIENT_CERT being the highest
    // mode; one added above it would be refused here.
    if (static_cast<unsigned>(authmode) > AUTH_TLS_CLIENT_CERT) {
        logger.zqError("%s Incorrect authentication mode", kTag);
        return BAD_AUTH_MODE;
    }
    if (authmode == AUTH_TLS_CLIENT_CERT) {
        // Just this mode needs files of the client's own. The key is looked for first, so
        // NO_CLIENT_KEY is returned when both are missing.
        if (GlobalUtility::checkIfFileExists(SYSLOG_CLIENT_KEY_PATH, kKeyLabel) !=
            GlobalUtility::FOUND) {
            return NO_CLIENT_KEY;
        }
        if (GlobalUtility::checkIfFileExists(SYSLOG_CLIENT_CERT_PATH, kCertLabel) !=
            GlobalUtility::FOUND) {
            return NO_CLIENT_CERT;
        }
    }
    return sendDestination(ip, port, authmode);
}

int SyslogCfg::releaseDestination() {
    // Releasing overwrites the destination with a default entry and does not empty the array, so
    // firstEntryText() still finds an entry afterwards.
    return sendDestination(SYSLOG_ANY_ADDRESS, SYSLOG_DEFAULT_PORT, AUTH_UDP);
}

std::string SyslogCfg::getIP() {
    _ip = firstEntryText(kIp, "No syslog server configured");
    return _ip;
}

std::string SyslogCfg::getPort() {
    _port = firstEntryText(kPort, "No syslog server port configured");
    return _port;
}

// Checks nothing itself; setDestination() has to validate beforehand.
int SyslogCfg::sendDestination(const std::string& ip, const std::string& port, int authmode) {
    Json::Value entry;
    entry[kAuthMode] = authmode;
    entry[kIp] = ip;
    entry[kPort] = port;
    // A new array is built each time, so the request holds exactly one destination and earlier
    // ones are not kept.
    Json::Value destination(Json::arrayValue);
    destination.append(entry);
    _properties[KEY_DESTINATION] = destination;
    return sendSet();
}

std::string SyslogCfg::firstEntryText(const char* key, const char* noneWarning) {
    const Json::Value& destination = _properties[KEY_DESTINATION];
    // Covers the null set by the constructor as well as an empty array; either way there is no
    // first entry to read.
    if (!destination.isArray() || destination.empty()) {
        logger.zqWarn("%s %s", kTag, noneWarning);
        return "";
    }
    return jsonText(jsonMember(destination[0], key));
}
