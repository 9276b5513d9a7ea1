/*
 * Gives sink plug-ins their common behaviour: preparing folders, checking texts against a schema,
 * writing files and handing the members of a change to handler functions. A derived sink's
 * mapPropsAndFuncs fills two tables of handlers keyed by member name; processConfig and get search
 * one, vGet the other. Until the tables are filled, which initialize does here, each lookup
 * misses. Handlers get the stored data, a value and the sink itself. processConfig sums up their
 * answers as success or failure, while the queries hand an answer back unchanged.
 */
#include "BaseConfigSink.h"

#include <string>
#include <vector>

#include "FolderCreator.h"
#include "SchemaCheck.h"
#include "ZqLogger.h"

namespace {

// One logger for the base copies of every plug-in in the process.
CZqLogger& logger() {
    static CZqLogger instance("BaseConfigSinkLogger");
    return instance;
}

}  // namespace

// Name and version are kept as pointers, not copied, so the texts must outlive the sink.
BaseConfigSink::BaseConfigSink(const char* name, const char* version)
    : m_name(name), m_version(version) {
    // The logger is shared, so constructing one sink also resets the level for the sinks that
    // already exist.
    logger().zqLogSetLevel(ZQ_LOG_WARN);
}

BaseConfigSink::~BaseConfigSink() = default;

// Goes on after a folder that cannot be created, so that the remaining folders and files are still
// handled; the failure is remembered and returned at the end.
int BaseConfigSink::preInitialize() {
    int status = 0;
    for (const std::string& folder : m_folders) {
        if (!FolderCreator::create(folder)) {
            logger().zqError("BaseConfigSink::preInitialize cannot create %s", folder.c_str());
            status = SinkStatus::Failed;
            // Without the folder there is nothing to clean up in it.
            continue;
        }
        AtomicFileWriter::removeStaleTemps(folder, TempOwners::Any);
    }
    // A copy of such a file left half-written may hold what the file holds (a password).
    for (const std::string& file : m_files) {
        // The path is split at its last slash, so an entry must contain one: "/etc/app/key.conf"
        // gives the folder "/etc/app" and the name "key.conf".
        const size_t slash = file.rfind('/');
        AtomicFileWriter::removeStaleTemps(file.substr(0, slash), {file.substr(slash + 1)},
                                           TempOwners::Any);
    }
    return status;
}

int BaseConfigSink::initialize() {
    logger().zqInfo(" *** %s::initialize fired ***", m_name ? m_name : "");
    mapPropsAndFuncs();
    // Omitted tells the caller that the derived sink registered no handler at all, neither for
    // properties nor for virtual properties.
    return m_properties.empty() && m_virtualProperties.empty() ? SinkStatus::Omitted
                                                                : SinkStatus::Success;
}

int BaseConfigSink::exportConfig(Json::Value&) {
    return SinkStatus::Omitted;
}

int BaseConfigSink::resetConfig() {
    return SinkStatus::Omitted;
}

// Both failures are logged to the caller's logger with its tag in front. The empty path is caught
// first so that it gets a message of its own.
bool BaseConfigSink::writeTextFile(CZqLogger& log, const char* tag, const std::string& text,
                                   const std::string& path, FileAccess access) {
    if (path.empty()) {
        log.zqError("%s Empty file name directive", tag);
        return false;
    }
    if (!AtomicFileWriter::write(path, text, access)) {
        log.zqError("%s Can't open file %s", tag, path.c_str());
        return false;
    }
    return true;
}

// Returns 0 for a valid text and -1 for the other outcomes. The two parse failures leave the
// switch to share the closing message, since they alone carry an offset and a parser text.
int BaseConfigSink::validateConfig(const char* text) {
    using Outcome = SchemaCheckResult::Outcome;
    const char* name = m_name ? m_name : "";
    const std::string schemaPath = m_schemaPath ? m_schemaPath : "";

    logger().zqInfo("BaseConfigSink::validateConfig Importing default schema for sink %s for "
                    "validation",
                    name);
    const SchemaCheckResult result = SchemaCheck::check(schemaPath, text);
    switch (result.outcome) {
    case Outcome::Valid:
        logger().zqDebug("BaseConfigSink::validateConfig Input JSON is valid.");
        return 0;
    case Outcome::SchemaMissing:
        logger().zqError("BaseConfigSink::validateConfig %s's Schema file '%s' not found", name,
                         schemaPath.c_str());
        return -1;
    case Outcome::SchemaNotJson:
        logger().zqError("BaseConfigSink::validateConfig Schema file '%s' is not a valid JSON",
                         schemaPath.c_str());
        break;
    case Outcome::TextNotJson:
        logger().zqError("BaseConfigSink::validateConfig Input is not a valid JSON");
        break;
    case Outcome::Invalid:
        logger().zqError("BaseConfigSink::validateConfigInput JSON is invalid.");
        logger().zqError("BaseConfigSink::validateConfig Invalid schema: %s",
                         result.schemaLocation.c_str());
        logger().zqError("BaseConfigSink::validateConfig Invalid keyword: %s",
                         result.keyword.c_str());
        logger().zqError("BaseConfigSink::validateConfig Invalid document: %s",
                         result.documentLocation.c_str());
        return -1;
    }
    logger().zqError("BaseConfigSink::validateConfig Error(offset %u): %s",
                     static_cast<unsigned>(result.errorOffset), result.parseError.c_str());
    return -1;
}

int BaseConfigSink::processConfig(Json::Value& change, Json::Value& stored) {
    // A null, a list or a plain value has no members to apply, and counts as success.
    if (!change.isObject()) return 0;
    // Taken before the loop: members removed below do not disturb it.
    const std::vector<std::string> names = change.getMemberNames();
    bool failed = false;
    for (const std::string& name : names) {
        const auto handler = m_properties.find(name);
        if (handler == m_properties.end()) {
            logger().zqWarn("Member: %s is unknown or unsupported. Ignored/removed.",
                            name.c_str());
            change.removeMember(name);
            continue;
        }
        // The handler gets a reference into the caller's change, so what it alters there stays
        // altered. Only a negative answer is a failure: Omitted, being 1, passes as success.
        if (handler->second(stored, change[name], this) < 0) {
            logger().zqError("Something went wrong for this key: %s", name.c_str());
            failed = true;
        }
    }
    // A refused member must not read as applied: the daemon reports the change as failed,
    // and keeps in the stored data only what the handlers wrote there.
    return failed ? SinkStatus::Failed : SinkStatus::Success;
}

int BaseConfigSink::vGet(Json::Value& stored, const char* member, Json::Value& out) {
    return query(m_virtualProperties, stored, member, out,
                 "Member: %s is not part of sink's virtual properties.",
                 "Querying virtual property: %s");
}

int BaseConfigSink::get(Json::Value& stored, const char* member, Json::Value& out) {
    // Uses the same handlers as processConfig, with out in the place of the changed value, so a
    // property handler cannot tell from its arguments whether it is being queried.
    return query(m_properties, stored, member, out, "Member: %s is not part of sink's properties.",
                 "Querying property: %s");
}

// Both formats must take exactly one string, the member name. An unknown name leaves out
// untouched.
int BaseConfigSink::query(const HandlerTable& table, Json::Value& stored, const char* member,
                          Json::Value& out, const char* missingFormat, const char* queryFormat) {
    // A null name is looked up as the empty text, because a std::string must not be built from a
    // null pointer.
    const std::string name = member ? member : "";
    const auto handler = table.find(name);
    if (handler == table.end()) {
        logger().zqDebug(missingFormat, name.c_str());
        return SinkStatus::UnknownKey;
    }
    logger().zqInfo(queryFormat, name.c_str());
    return handler->second(stored, out, this);
}

const char* BaseConfigSink::getName() const {
    return m_name;
}

const char* BaseConfigSink::getSchemaPath() const {
    return m_schemaPath;
}

const char* BaseConfigSink::getVersion() const {
    return m_version;
}
