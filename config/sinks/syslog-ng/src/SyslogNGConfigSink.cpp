/*
 * Turns a changed list into stored JSON and then into a fragment file. The base class gets the two
 * handlers through mapPropsAndFuncs; each handler copies the stored member, picks the list to
 * apply, checks it, merges it with syncJson and writes the file from what is now stored, not from
 * the change. The copy matters because a write can fail after the merge: refuse then puts the old
 * value back. A refusal by the checks comes before the merge and leaves both the stored data and
 * the file as they were.
 */
#include "SyslogNGConfigSink.h"

#include <cstdio>
#include <vector>

#include "ConfigConstants.h"
#include "GlobalUtility.h"
#include "SinkValue.h"
#include "SyslogNGFragments.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("SyslogNGConfigSinkLogger");

const char* const kTag = "<SYSLOG_NG SINK>";
const std::string kSchemaPath = SCHEMA_DIR + "syslogNGSchema.json";
const std::string kLogrotate = "logrotate";

// Replaces a fragment file by `text`: false, logged, when it could not be written.
bool writeFragment(const std::string& text, const std::string& path) {
    return BaseConfigSink::writeTextFile(logger, kTag, text, path);
}

// Null, an empty array or an empty object.
bool isEmpty(const Json::Value& value) {
    return value.isNull() || ((value.isArray() || value.isObject()) && value.empty());
}

// Empties the stored list `name` when it exists.
void emptyStored(Json::Value& stored, const std::string& name) {
    if (SinkValue::member(stored, name).isArray()) stored[name] = Json::Value(Json::arrayValue);
}

// Whether every entry of a destination list can go into the forwarding rule.
bool checkDestinations(const Json::Value& list) {
    if (isEmpty(list)) return true;
    if (!list.isArray()) {
        logger.zqError("%s Refused destination: not a list", kTag);
        return false;
    }
    for (const Json::Value& entry : list) {
        // A null entry passes: it is stored as it is and adds no rule to the fragment.
        if (entry.isNull()) continue;
        // isObject comes first because jsoncpp's [] with a name raises an error on a number or
        // string, such as the entry 5. On a const object a missing member reads as null, fails
        // isString and is refused.
        if (!entry.isObject() || !entry["ip"].isString() ||
            !SinkValue::isPlain(entry["ip"].asString()) ||
            !GlobalUtility::validateIPServerName(entry["ip"].asString())) {
            logger.zqError("%s Refused destination: ip must be an address or host name", kTag);
            return false;
        }
        if (!entry["port"].isString() || !SyslogNGFragments::validPort(entry["port"].asString())) {
            logger.zqError(
                "%s Refused destination: port must be a decimal number from 1 to "
                "65535",
                kTag);
            return false;
        }
        // Just the type is checked here. Mode 3 gets through, is stored, and is then turned down
        // in writeDestinations, which is why the caller has to roll back.
        if (!entry["authmode"].isInt()) {
            logger.zqError("%s Refused destination: authmode must be an integer", kTag);
            return false;
        }
    }
    return true;
}

// Whether every entry of a logrotate list can stand on a line of the fragment.
bool checkLogPaths(const Json::Value& list) {
    if (isEmpty(list)) return true;
    bool valid = list.isArray();
    // Stops at the first bad entry. Unlike a null destination, a null path is refused, since it is
    // not a string.
    for (Json::ArrayIndex i = 0; valid && i < list.size(); ++i)
        valid = list[i].isString() && SyslogNGFragments::validLogPath(list[i].asString());
    if (!valid)
        logger.zqError(
            "%s Refused logrotate: paths must be absolute, without blanks, quotes, "
            "braces or control characters",
            kTag);
    return valid;
}

// Whether the files the mode needs are in place; each missing one is logged.
bool credentialsPresent(int authmode) {
    if (authmode == SyslogNGFragments::AUTH_UDP) return true;
    if (GlobalUtility::checkIfPathExists(CERTS_DIR, "Syslog-ng ca-dir") != GlobalUtility::FOUND) {
        logger.zqError("%s Validate ca-dir does not exist", kTag);
        return false;
    }
    // Mode 1 is done with the CA folder. Mode 2 goes on to the key and then the certificate, and
    // the first one absent ends the check: with both gone, the key is the one logged.
    if (authmode != SyslogNGFragments::AUTH_TLS_CLIENT) return true;
    if (GlobalUtility::checkIfFileExists(SYSLOG_CLIENT_KEY_PATH, "Syslog-ng key-file") !=
        GlobalUtility::FOUND) {
        logger.zqError("%s Validate key-file does not exist", kTag);
        return false;
    }
    if (GlobalUtility::checkIfFileExists(SYSLOG_CLIENT_CERT_PATH, "Syslog-ng cert-file") !=
        GlobalUtility::FOUND) {
        logger.zqError("%s Validate cert-file does not exist", kTag);
        return false;
    }
    return true;
}

// Writes the forwarding rule of the stored destinations. False when a destination could
// not be written (its authentication mode unknown, its files missing, or the write failed):
// syslog-ng then still forwards as before.
bool writeDestinations(const Json::Value& destinations) {
    std::string text;
    bool written = true;
    for (const Json::Value& entry : destinations) {
        if (entry.isNull()) {
            // The write stands left of && so that it runs even when an earlier entry failed; the
            // other way round it would be skipped.
            written = writeFragment(text, SYSLOG_NG_CONF_PATH) && written;
            continue;
        }
        const int authmode = entry["authmode"].asInt();
        if (authmode < SyslogNGFragments::AUTH_UDP ||
            authmode > SyslogNGFragments::AUTH_TLS_CLIENT) {
            logger.zqError("%s undefined authenthication mode %d", kTag, authmode);
            written = false;
            continue;
        }
        if (!credentialsPresent(authmode)) {
            text.clear();
            written = false;
            continue;
        }
        text += SyslogNGFragments::forwardingRule(entry["ip"].asString(), entry["port"].asString(),
                                                  authmode);
        text += SyslogNGFragments::LOG_STATEMENT;
        written = writeFragment(text, SYSLOG_NG_CONF_PATH) && written;
    }
    return written;
}

// Puts `previous` back as the stored member `name` after a change that did not reach its
// file, so that the stored data tells what the system does.
int refuse(Json::Value& stored, const std::string& name, const Json::Value& previous) {
    // Without a stored member syncJson has changed nothing, and assigning here would create the
    // member.
    if (!SinkValue::member(stored, name).isNull()) stored[name] = previous;
    return SinkStatus::Failed;
}

}  // namespace

SyslogNGConfigSink::SyslogNGConfigSink(const char* name, const char* version)
    : BaseConfigSink(name, version) {
    // writeFragment does not create these folders: with one missing, the write to it fails and so
    // does the change.
    m_folders = {SYSLOG_NG_DIR, LOGROTATE_DIR};
    logger.zqInfo(" *** SyslogNGConfigSink::SyslogNGConfigSink ***");
    m_schemaPath = kSchemaPath.c_str();
}

int SyslogNGConfigSink::resetConfig() {
    logger.zqInfo("%s Removing file %s", kTag, SYSLOG_NG_CONF_PATH.c_str());
    // The result is ignored, so a file that is already gone still counts as Success.
    std::remove(SYSLOG_NG_CONF_PATH.c_str());
    return SinkStatus::Success;
}

void SyslogNGConfigSink::mapPropsAndFuncs() {
    m_properties[KEY_DESTINATION] = destination;
    m_properties[kLogrotate] = logrotate;
}

void syncJson(Json::Value& stored, const Json::Value& entry, const std::string& name) {
    // A member that is absent or null is left so: the change is not stored, and the handlers,
    // which write from the stored data, then produce an empty fragment.
    if (SinkValue::member(stored, name).isNull()) return;
    if (name == KEY_DESTINATION) {
        stored[name] = Json::Value(Json::arrayValue);
        const Json::Value& ip = entry.isObject() ? entry["ip"] : Json::Value::nullSingleton();
        if (!(ip.isString() && ip.asString() == SYSLOG_ANY_ADDRESS)) stored[name].append(entry);
    } else if (name == kLogrotate) {
        stored[name] = entry;
    }
}

int destination(Json::Value& stored, Json::Value& value, IConfigSink*, ...) {
    // A copy, not a reference: syncJson overwrites the member below, and refuse needs the old
    // value.
    const Json::Value previous = SinkValue::member(stored, KEY_DESTINATION);
    if (isEmpty(previous) && isEmpty(value)) {
        emptyStored(stored, KEY_DESTINATION);
        if (!writeFragment("", SYSLOG_NG_CONF_PATH))
            return refuse(stored, KEY_DESTINATION, previous);
        return 0;
    }
    // When the change is empty and a server is stored, this is the stored list, which is then
    // checked and written again. Being a copy, it is not disturbed while the loop below replaces
    // the stored member.
    const Json::Value list = SinkValue::listToApply(previous, value);
    if (!checkDestinations(list)) return SinkStatus::Failed;
    for (const Json::Value& entry : list) syncJson(stored, entry, KEY_DESTINATION);

    const Json::Value& destinations = SinkValue::member(stored, KEY_DESTINATION);
    const bool written = isEmpty(destinations) ? writeFragment("", SYSLOG_NG_CONF_PATH)
                                               : writeDestinations(destinations);
    return written ? 0 : refuse(stored, KEY_DESTINATION, previous);
}

int logrotate(Json::Value& stored, Json::Value& value, IConfigSink*, ...) {
    const Json::Value previous = SinkValue::member(stored, kLogrotate);
    // With nothing stored and nothing sent the file is still written, so old text in it goes.
    if (isEmpty(previous) && isEmpty(value)) {
        emptyStored(stored, kLogrotate);
        if (!writeFragment("", LOGROTATE_SYSLOG_NG_PATH))
            return refuse(stored, kLogrotate, previous);
        return 0;
    }
    const Json::Value list = SinkValue::listToApply(previous, value);
    if (!checkLogPaths(list)) return SinkStatus::Failed;
    syncJson(stored, list, kLogrotate);

    const Json::Value& paths = SinkValue::member(stored, kLogrotate);
    std::vector<std::string> lines;
    if (paths.isArray())
        for (const Json::Value& path : paths) lines.push_back(path.asString());
    if (!writeFragment(SyslogNGFragments::logrotateText(lines), LOGROTATE_SYSLOG_NG_PATH))
        return refuse(stored, kLogrotate, previous);
    return 0;
}

CONFIG_SINK_EXPORT IConfigSink* create() {
    // The object is handed over to the caller; nothing here frees it.
    return new SyslogNGConfigSink("SyslogNGConfigSink", "1");
}
