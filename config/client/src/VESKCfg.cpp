/*
 * Gives access to the device's descriptive texts and switches its SSH debugging on or off. The
 * texts live in two property sets: name, location, venue and description are writable, while
 * serial number and version are virtual properties with getters alone. A text setter stores its
 * value and sends it at once, whereas the SSH calls bypass the properties and go out as exec
 * commands.
 */
#include "VESKCfg.h"

#include "CfgStatus.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("VESKCfg");

const char* const kSink = "vesk";
const char* const kName = "name";
const char* const kLocation = "location";
const char* const kVenue = "venue";
const char* const kDescription = "description";
const char* const kSerialNumber = "serialnumber";
const char* const kVersion = "version";
const char* const kSshCommand = "ssh_debug";
const char* const kSshStart = "start";
const char* const kSshStop = "stop";

}  // namespace

const char* rebootStatus(VESKCfg::reboot_device_t mode) {
    switch (mode) {
    case VESKCfg::NO_REBOOT: return "no_reboot";
    case VESKCfg::REBOOT: return "reboot";
    }
    return "Error - Added enum without updating switch statement";
}

VESKCfg::VESKCfg(cmAPI* api) : BaseCfgAPI(api, kSink) {
    logger.zqInfo("***VESKCfg::VESKCfg***");
    // The split decides how a value is read back: propertyText() serves the names in this list,
    // virtualPropertyText() those in the next. A new property must be registered in the set that
    // its getter uses.
    for (const char* key : {kName, kLocation, kVenue, kDescription}) _properties[key] = Json::Value();
    for (const char* key : {kSerialNumber, kVersion}) _virtualProperties[key] = Json::Value();
    if (refresh() != CfgStatus::REFRESHED) logger.zqError("Error during initialization");
}

VESKCfg::VESKCfg() : BaseCfgAPI(kSink) {}

VESKCfg::~VESKCfg() = default;

int VESKCfg::buildCommand(std::string& out) {
    return buildSetFromProps(out);
}

int VESKCfg::parseCommand(std::string reply) {
    // Every parse result other than OK is reduced to PARSE_FAILED, so the caller cannot tell the
    // causes apart.
    return parse(reply) == CfgStatus::OK ? CfgStatus::OK : PARSE_FAILED;
}

int VESKCfg::refresh() {
    return BaseCfgAPI::refresh();
}

std::string VESKCfg::getDeviceName() {
    return propertyText(kName);
}

std::string VESKCfg::getDeviceLocation() {
    return propertyText(kLocation);
}

std::string VESKCfg::getVenueName() {
    return propertyText(kVenue);
}

std::string VESKCfg::getDeviceDescription() {
    return propertyText(kDescription);
}

std::string VESKCfg::getSerialNumber() {
    return virtualPropertyText(kSerialNumber);
}

std::string VESKCfg::getVersion() {
    return virtualPropertyText(kVersion);
}

void VESKCfg::setDeviceName(std::string value) {
    setPropValue(value, kName);
}

void VESKCfg::setDeviceLocation(std::string value) {
    setPropValue(value, kLocation);
}

void VESKCfg::setVenueName(std::string value) {
    setPropValue(value, kVenue);
}

void VESKCfg::setDeviceDescription(std::string value) {
    setPropValue(value, kDescription);
}

int VESKCfg::setPropValue(std::string value, std::string key) {
    // The key is not compared with the known names, so an unknown one would be added to the set.
    // The status returned below is discarded by the four named setters.
    _properties[key] = Json::Value(value);
    return sendSet();
}

int VESKCfg::enableSSH(std::string key) {
    int status = CfgStatus::FAILED;
    std::string response;
    // A line feed is added to the key, so "abc" goes out as "abc\n"; callers pass it without one.
    // The status and response stay local, and the return value is all the caller gets.
    return sendExec(status, kSshCommand, kSshStart, key + "\n", response);
}

int VESKCfg::disableSSH(reboot_device_t mode) {
    int status = CfgStatus::FAILED;
    std::string response;
    // The reboot choice travels as the word "reboot" or "no_reboot" in the place where enableSSH()
    // sends the key.
    return sendExec(status, kSshCommand, kSshStop, rebootStatus(mode), response);
}
