/*
 * Takes changes to the device's identity texts into the configuration document and answers two
 * values on request. processConfig() hands each member of a change to veskSet(), which checks the
 * value and writes it into the stored object. mapPropsAndFuncs() enters that same handler for
 * single properties, and serialNumber() and version() as getters, in two maps that come from the
 * base class. The functions here share no state but the logger, and create() is the exported entry
 * point that makes the sink.
 */
#include "VESKConfigSink.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "ConfigConstants.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("VESKConfigSink");

const char* const kSerialNumber = "Serial Number: 1.3.2";
const char* const kVersionFile = "/proc/version";
/// The first line of the version file is read into a buffer of this size.
constexpr int kVersionLineSize = 200;

// Change handler of every identity member. This sink's own dispatch calls it with a fourth
// argument, the member name as a const char*.
int veskSet(Json::Value& stored, Json::Value& value, IConfigSink* sink, ...) {
    va_list rest;
    va_start(rest, sink);
    // va_arg checks no type, so the caller must pass a plain const char*; processConfig()
    // therefore passes name.c_str() and not the std::string.
    const char* name = va_arg(rest, const char*);
    va_end(rest);
    // For JsonCpp, null, [] and {} are empty but the text "" is not, so {"name": ""} gets past
    // this check and clears the name.
    if (value.empty()) {
        logger.zqWarn("VESK input config is empty.");
        return SinkStatus::Failed;
    }
    stored[name] = value;
    return SinkStatus::Success;
}

int serialNumber(Json::Value&, Json::Value& out, IConfigSink*, ...) {
    out = kSerialNumber;
    return SinkStatus::Success;
}

int version(Json::Value&, Json::Value& out, IConfigSink*, ...) {
    // The "e" sets close-on-exec, so a program started meanwhile does not inherit the descriptor.
    FILE* file = std::fopen(kVersionFile, "re");
    if (!file) {
        logger.zqWarn("Error opening version file");
        return SinkStatus::Failed;
    }
    char line[kVersionLineSize];
    // fgets stops after the first newline, which stays in the answer, or after 199 characters.
    if (std::fgets(line, sizeof line, file)) out = line;
    std::fclose(file);
    return SinkStatus::Success;
}

}  // namespace

VESKConfigSink::VESKConfigSink(const char* name, const char* version)
    : BaseConfigSink(name, version) {
    logger.zqInfo(" *** VESKConfigSink::VESKConfigSink ***");
    m_schemaPath = VESK_SCHEMA_PATH.c_str();
}

int VESKConfigSink::processConfig(Json::Value& change, Json::Value& stored) {
    logger.zqInfo("*** VESKConfigSink::processConfig ***");
    // getMemberNames() may not be called on a text or a number, so anything but an object ends
    // here as a success that stores nothing.
    if (!change.isObject()) return SinkStatus::Success;
    bool failed = false;
    // A refused member does not end the loop: {"location": null, "name": "new"} logs location,
    // still stores name and returns Failed.
    for (const std::string& name : change.getMemberNames()) {
        if (veskSet(stored, change[name], this, name.c_str()) != SinkStatus::Success) {
            logger.zqError("Something went wrong for this key: %s", name.c_str());
            failed = true;
        }
    }
    return failed ? SinkStatus::Failed : SinkStatus::Success;
}

int VESKConfigSink::get(Json::Value&, const char*, Json::Value&) {
    return SinkStatus::Omitted;
}

void VESKConfigSink::mapPropsAndFuncs() {
    for (const char* name : {"name", "location", "venue", "description"})
        m_properties[name] = veskSet;
    m_virtualProperties["serialnumber"] = serialNumber;
    m_virtualProperties["version"] = version;
}

CONFIG_SINK_EXPORT IConfigSink* create() {
    return new VESKConfigSink("VESKConfigSink", "1");
}
