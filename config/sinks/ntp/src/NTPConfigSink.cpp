#include "NTPConfigSink.h"

#include <exception>
#include <string>

#include "AtomicFileWriter.h"
#include "ChronyEntries.h"
#include "CommandRunner.h"
#include "ConfigConstants.h"
#include "GlobalUtility.h"
#include "ManualTimeSetting.h"
#include "NTPSinkLog.h"
#include "PathRemover.h"
#include "SinkValue.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger(NTP_SINK_LOGGER);

const char* const kMsgId = "msgid";
const char* const kOperation = "operation";
const char* const kChronycParameters = "chronycp";
const char* const kCommandId = "cid";
const char* const kCommandText = "cmdp";

const char* const kManualOnCommand = "chronyc manual on 2>&1 > /dev/null";
const char* const kChronyc = "/usr/bin/chronyc";
const char* const kTrackingCommand = "/usr/bin/chronyc tracking";
const char* const kSourcesCommand = "/usr/bin/chronyc sources";
const char* const kClientsCommand = "/usr/bin/chronyc -a clients";
// The most entries "server" and "keys" each keep, as the schema allows in one change:
// entries merge into what is stored, and what is stored must pass the schema again.
constexpr Json::ArrayIndex kMaxEntries = 64;

// Sets the clock from a "chronyc" entry: only a date and time, run as an argument vector.
int setTimeManually(const Json::Value& entry) {
    if (!entry.isMember(kChronycParameters)) {
        logger.zqError("%s Command chronyc needs parameters", NTP_SINK_TAG);
        return SinkStatus::Failed;
    }
    const Json::Value& parameters = entry[kChronycParameters];
    if (!parameters.isObject() || parameters.empty()) {
        logger.zqError("%s Empty chonryc input", NTP_SINK_TAG);
        return SinkStatus::Failed;
    }
    if (SinkValue::text(parameters, kCommandId) != CHRONYC_SETTIME) {
        logger.zqError("%s Commands is not supported", NTP_SINK_TAG);
        return SinkStatus::Failed;
    }
    std::string date;
    std::string time;
    if (!ManualTimeSetting::read(SinkValue::text(parameters, kCommandText), date, time)) {
        logger.zqWarn("%s Incorrect settime value", NTP_SINK_TAG);
        return SinkStatus::Failed;
    }
    if (CommandRunner::runFixed(kManualOnCommand) != 0) {
        logger.zqError("%s Failed to enable set time command", NTP_SINK_TAG);
        return SinkStatus::Failed;
    }
    std::string output;  // chronyc's answer is not wanted on the daemon's output
    if (CommandRunner::run({kChronyc, CHRONYC_SETTIME, date, time}, output) != 0) {
        logger.zqError("%s Failed to maunually set time", NTP_SINK_TAG);
        return SinkStatus::Failed;
    }
    return SinkStatus::Success;
}

// The first "ntpserver" "chronyc" entry of a change, or null.
const Json::Value* manualTimeEntry(const Json::Value& entries) {
    for (const Json::Value& entry : entries)
        if (SinkValue::text(entry, kMsgId) == NTP_MODE_SERVER &&
            SinkValue::text(entry, kOperation) == CHRONYC)
            return &entry;
    return nullptr;
}

using Merge = bool (*)(Json::Value&, const Json::Value&);
using Line = bool (*)(const Json::Value&, std::string&);

// What the "server" and "keys" handlers share: merge the change (or, for an empty change
// or one equal to the stored entries, the stored entries themselves) into a copy of the
// stored array, write the file from the result and only then store it.
int syncProperty(Json::Value& stored, Json::Value& value, const std::string& key,
                 const std::string& path, FileAccess access, Merge merge, Line line,
                 bool manualTimeAllowed) {
    const Json::Value previous =
        stored.isObject() ? stored.get(key, Json::Value()) : Json::Value();
    Json::Value merged = previous.isArray() ? previous : Json::Value(Json::arrayValue);
    if (previous.empty() && value.empty()) {
        if (!BaseConfigSink::writeTextFile(logger, NTP_SINK_TAG, "", path, access))
            return SinkStatus::Failed;
        stored[key] = merged;
        return SinkStatus::Success;
    }
    const Json::Value& list = SinkValue::listToApply(previous, value);
    const bool fromChange = &list == &value && !(previous == value);
    if (!list.isArray()) {
        logger.zqError("%s Invalid config for %s %s", NTP_SINK_TAG, key.c_str(),
                       ChronyEntries::describe(list).c_str());
        return SinkStatus::Failed;
    }
    if (fromChange && manualTimeAllowed) {
        if (const Json::Value* entry = manualTimeEntry(list)) return setTimeManually(*entry);
    }
    bool refused = false;
    for (const Json::Value& entry : list) {
        const Json::Value before = merged;
        bool applied = merge(merged, entry);
        if (merged.size() > kMaxEntries) {
            logger.zqError("%s Refusing %s: %s keeps at most %u entries", NTP_SINK_TAG,
                           ChronyEntries::describe(entry).c_str(), key.c_str(), kMaxEntries);
            merged = before;
            applied = false;
        }
        refused = !applied || refused;
    }

    std::string text;
    for (const Json::Value& entry : merged) {
        std::string entryLine;
        if (line(entry, entryLine)) text += entryLine;
    }
    if (!BaseConfigSink::writeTextFile(logger, NTP_SINK_TAG, text, path, access))
        return SinkStatus::Failed;
    stored[key] = merged;
    // The entries that passed are written and kept; a refused one still fails the change.
    return refused ? SinkStatus::Failed : SinkStatus::Success;
}

int server(Json::Value& stored, Json::Value& value, IConfigSink*, ...) {
    return syncProperty(stored, value, KEY_SERVER, CHRONY_CONF_PATH, FileAccess::Keep,
                        ChronyEntries::syncServer, ChronyEntries::serverLine, true);
}

int keys(Json::Value& stored, Json::Value& value, IConfigSink*, ...) {
    return syncProperty(stored, value, KEY_KEYS, CHRONY_KEYS_PATH, FileAccess::Secret,
                        ChronyEntries::syncKey, ChronyEntries::keyLine, false);
}

// A report is a query: it runs within the short limit of one.
int chronycReport(const char* command, Json::Value& out) {
    try {
        out = GlobalUtility::readCommandOutput(command, CommandRunner::queryLimit());
    } catch (const std::exception& error) {
        logger.zqError("%s %s: %s", NTP_SINK_TAG, command, error.what());
        return SinkStatus::Failed;
    }
    return SinkStatus::Success;
}

int vChronyTracking(Json::Value&, Json::Value& out, IConfigSink*, ...) {
    return chronycReport(kTrackingCommand, out);
}

int vChronySources(Json::Value&, Json::Value& out, IConfigSink*, ...) {
    return chronycReport(kSourcesCommand, out);
}

int vChronyClients(Json::Value&, Json::Value& out, IConfigSink*, ...) {
    return chronycReport(kClientsCommand, out);
}

}  // namespace

NTPConfigSink::NTPConfigSink(const char* name, const char* version)
    : BaseConfigSink(name, version) {
    m_folders = {CHRONY_DIR};
    logger.zqInfo(" *** NTPConfigSink::NTPConfigSink ***");
    m_schemaPath = NTP_SCHEMA_PATH.c_str();
}

int NTPConfigSink::resetConfig() {
    logger.zqInfo("Removing %s files", CHRONY_DIR.c_str());
    // A link in place of the folder goes; the folder it names is not the sink's to empty.
    PathRemover::removeEntries(CHRONY_DIR);
    return SinkStatus::Success;
}

void NTPConfigSink::mapPropsAndFuncs() {
    m_properties[KEY_SERVER] = server;
    m_properties[KEY_KEYS] = keys;
    m_virtualProperties["cmd_chronyc_tracking"] = vChronyTracking;
    m_virtualProperties["cmd_chronyc_sources"] = vChronySources;
    m_virtualProperties["cmd_chronyc_clients"] = vChronyClients;
}

CONFIG_SINK_EXPORT IConfigSink* create() {
    return new NTPConfigSink("NTPConfigSink", "1");
}
