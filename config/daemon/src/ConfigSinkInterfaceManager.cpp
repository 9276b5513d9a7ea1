#include "ConfigSinkInterfaceManager.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <unistd.h>
#include <vector>

#include "AtomicFileWriter.h"
#include "CAudit.h"
#include "ConfigConstants.h"
#include "ConfigDocument.h"
#include "DaemonStatus.h"
#include "Execs.h"
#include "SchemaCheck.h"
#include "SinkStatus.h"
#include "ZqLogger.h"
#include "callBack.h"

namespace {

CZqLogger logger("Corvane.ConfigSinkInterfaceManager");

// One warning for every unknown sink name of a change, however many there are.
void logUnknownSinks(const std::vector<std::string>& unknown) {
    if (unknown.size() == 1)
        logger.zqWarn("Did not find a %s registered sink.",
                      ConfigDocument::someNames(unknown).c_str());
    else if (unknown.size() > 1)
        logger.zqWarn("Did not find %zu registered sinks: %s", unknown.size(),
                      ConfigDocument::someNames(unknown).c_str());
}

// The most the stored document can hold once `change` is applied: its text now and the
// data of each member for a sink it holds, written as that data would stand in it. A sink
// replaces or merges its data (the certificate authorities and time servers it keeps are
// merged with the new ones), so it never keeps more than both. Members of unknown sinks and
// of sinks registered at run time are never stored.
size_t mostStoredBytes(const Json::Value& document, const Json::Value& change,
                       const std::vector<std::string>& names) {
    Json::Value added;
    for (const std::string& name : names) {
        if (!ConfigDocument::hasSinkEntry(document, name)) continue;
        const Json::Value& member = change[name];
        added[ConfigDocument::KEY_CONFIG_MANAGER][ConfigDocument::KEY_SINKS][name]
             [ConfigDocument::KEY_DATA] =
                 member.isObject() ? member.get(ConfigDocument::KEY_DATA, Json::Value())
                                   : Json::Value();
    }
    const size_t now = ConfigDocument::styledText(document).size();
    return added.isNull() ? now : now + ConfigDocument::styledText(added).size();
}

// Leaves the mark that the stored file lacks changes the device's files hold, so that the
// next start applies the stored file again and the two agree once more.
void markStoredFileBehind() {
    if (!AtomicFileWriter::write(CURRENT_CONFIG_BEHIND_PATH,
                                 CURRENT_CONFIG_PATH + " lacks changes the device's files hold\n"))
        logger.zqError("Unable to write %s: %s", CURRENT_CONFIG_BEHIND_PATH.c_str(),
                       std::strerror(errno));
}

// The stored file holds what was applied: the mark goes.
void clearStoredFileBehind() {
    if (unlink(CURRENT_CONFIG_BEHIND_PATH.c_str()) != 0 && errno != ENOENT)
        logger.zqError("Unable to remove %s: %s", CURRENT_CONFIG_BEHIND_PATH.c_str(),
                       std::strerror(errno));
}

// Each routed member is framed by a line feed on standard output, before and after.
void markStandardOutput() {
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

// Declared in this order so that the registry is destroyed before its lock.
std::mutex ConfigSinkInterfaceManager::_sinkMmutex;
std::once_flag ConfigSinkInterfaceManager::onceFlag;
std::unique_ptr<ConfigSinkInterfaceManager> ConfigSinkInterfaceManager::_instance;

ConfigSinkInterfaceManager* ConfigSinkInterfaceManager::instance() {
    std::call_once(onceFlag, [] {
        logger.zqInfo("Creating sink manager");
        _instance.reset(new ConfigSinkInterfaceManager());
    });
    logger.zqInfo("Getting  ConfigSinkInterfaceManager instance");
    return _instance.get();
}

ConfigSinkInterfaceManager::ConfigSinkInterfaceManager() {
    logger.zqLogSetLevel(ZQ_LOG_WARN);
    CAudit::getInstance();  // the audit writer announces itself once, at start-up
    callBack::Instance()->setResetConfigPointer(
        [this](std::string argument) { return resetConfig(argument); });
}

std::shared_ptr<IConfigSink> ConfigSinkInterfaceManager::find(const std::string& name) {
    std::lock_guard<std::mutex> hold(_sinkMmutex);
    const auto found = m_sinks.find(name);
    return found == m_sinks.end() ? nullptr : found->second;
}

int ConfigSinkInterfaceManager::addHandler(const std::string& name,
                                           std::shared_ptr<IConfigSink> sink,
                                           const void* plugin) {
    std::lock_guard<std::mutex> hold(_sinkMmutex);
    if (m_sinks.count(name)) {
        logger.zqInfo("Entry already exists for %s", name.c_str());
        return RegistryStatus::Failed;
    }
    m_sinks[name] = sink;
    if (plugin) m_plugins[name] = plugin;
    if (sink->preInitialize() != 0)
        logger.zqError("addHandler preInitialize() failed to complete for %s", sink->getName());
    sink->initialize();
    logger.zqInfo("addHandler config with handler %s %s v%s ", name.c_str(), sink->getName(),
                  sink->getVersion());
    return RegistryStatus::Done;
}

int ConfigSinkInterfaceManager::removeHandler(const std::string& name) {
    std::lock_guard<std::mutex> hold(_sinkMmutex);
    const auto found = m_sinks.find(name);
    if (found == m_sinks.end()) return RegistryStatus::Failed;
    logger.zqInfo("Removing handler for %s", name.c_str());
    m_sinks.erase(found);
    m_plugins.erase(name);
    return RegistryStatus::Done;
}

bool ConfigSinkInterfaceManager::usesPlugin(const void* plugin) {
    std::lock_guard<std::mutex> hold(_sinkMmutex);
    for (const auto& entry : m_plugins)
        if (entry.second == plugin) return true;
    return false;
}

int ConfigSinkInterfaceManager::removeAllHandlers() {
    std::lock_guard<std::mutex> hold(_sinkMmutex);
    for (const auto& entry : m_sinks) logger.zqInfo("Removing handler %s", entry.first.c_str());
    m_sinks.clear();
    m_plugins.clear();
    m_runTimeData = Json::Value(Json::objectValue);
    return RegistryStatus::Done;
}

int ConfigSinkInterfaceManager::isRegisteredSink(const std::string& name) {
    std::lock_guard<std::mutex> hold(_sinkMmutex);
    if (m_sinks.count(name)) {
        logger.zqInfo("Handler: %s is registered.", name.c_str());
        return RegistryStatus::Done;
    }
    logger.zqDebug("Handler: %s is not registered.", name.c_str());
    return RegistryStatus::Failed;
}

void ConfigSinkInterfaceManager::listHandlers() {
    std::map<std::string, std::shared_ptr<IConfigSink>> sinks;
    {
        std::lock_guard<std::mutex> hold(_sinkMmutex);
        sinks = m_sinks;
    }
    logger.zqInfo("ConfigSinkInterfaceManager::listHandlers: %d", static_cast<int>(sinks.size()));
    for (const auto& entry : sinks)
        logger.zqInfo("%s %s v %s", entry.first.c_str(), entry.second->getName(),
                      entry.second->getVersion());
}

int ConfigSinkInterfaceManager::resetConfig(const std::string&) {
    std::lock_guard<std::mutex> hold(_sinkMmutex);
    for (const auto& entry : m_sinks) {
        const char* name = entry.first.c_str();
        const int status = entry.second->resetConfig();
        if (status == SinkStatus::Success) {
            logger.zqDebug("Sink %s reset successful.", name);
        } else if (status == SinkStatus::Omitted) {
            logger.zqDebug("Sink %s reset has been omitted.", name);
        } else if (status == SinkStatus::Failed) {
            logger.zqError("Sink %s reset failed.", name);
            return RegistryStatus::Failed;
        } else {
            logger.zqError("Sink %s reset unhandled status code: %d", name, status);
            return RegistryStatus::Failed;
        }
    }
    return RegistryStatus::Done;
}

int ConfigSinkInterfaceManager::vGetSink(Json::Value& stored, const std::string& sink,
                                         const std::string& member, Json::Value& out) {
    logger.zqDebug("Check if member: %s is part of sink's virtual properties", member.c_str());
    const std::shared_ptr<IConfigSink> found = find(sink);
    if (!found) {
        logger.zqWarn("Did not find a %s registered sink.", sink.c_str());
        return SinkStatus::UnknownKey;
    }
    const int status = found->vGet(stored, member.c_str(), out);
    switch (status) {
    case SinkStatus::UnknownKey:
        logger.zqDebug("Virtual Member NOT found.");
        break;
    case SinkStatus::Failed:
        logger.zqError("Virtual Member found but there was an error.");
        break;
    case SinkStatus::Success:
        logger.zqInfo("Virtual Member found and queried successful.");
        break;
    case SinkStatus::Omitted:
        logger.zqDebug("Sink has chosen to omit.");
        break;
    default:
        logger.zqError("Unhandled status code for virtual Member.");
        break;
    }
    return status;
}

int ConfigSinkInterfaceManager::processConfig(Json::Value& change, Json::Value& document) {
    logger.zqInfo("CSIM routing incoming json to sinks");
    std::vector<std::string> names;
    int status = UpdateStatus::Applied;
    if (change.isObject()) {
        names = change.getMemberNames();
    } else if (!change.isNull()) {
        logger.zqError("CSIM the incoming config is not a JSON object; nothing was applied.");
        status = UpdateStatus::PartlyApplied;
    }
    if (!document.isObject()) {
        // Nothing could be stored, and writing this out would destroy the stored file.
        logger.zqError("CSIM the current config is not a JSON object; nothing was applied.");
        return names.empty() ? status : UpdateStatus::PartlyApplied;
    }

    // Start-up must always read what is written here: a change that could make the
    // document larger than that allows is refused before any sink sees it.
    const size_t most = mostStoredBytes(document, change, names);
    if (most > ConfigDocument::MAX_STORED_BYTES) {
        logger.zqError("CSIM refusing the incoming config: the current config could grow to "
                       "%zu bytes, more than %zu; nothing was applied.",
                       most, ConfigDocument::MAX_STORED_BYTES);
        return UpdateStatus::PartlyApplied;
    }

    // Each member starts from the document as the change found it.
    Json::Value working = document;
    std::vector<std::string> unknown;
    bool changed = false;
    for (const std::string& name : names) {
        const std::shared_ptr<IConfigSink> sink = find(name);
        if (!sink) {
            unknown.push_back(name);
            status = UpdateStatus::PartlyApplied;
            continue;
        }
        std::lock_guard<std::mutex> hold(_sinkMmutex);
        markStandardOutput();
        if (!routeMember(name, *sink, change[name], working, document, changed))
            status = UpdateStatus::PartlyApplied;
        markStandardOutput();
    }

    logUnknownSinks(unknown);
    if (status != UpdateStatus::Applied)
        logger.zqDebug("There was at least one issue in processing the incoming config. Only "
                       "the changes that were applied are kept.");
    logger.zqInfo("Updating current.json...");
    // A member that was applied stays in the document even when the file cannot be
    // written: the device's files hold it now, and the next write that succeeds stores it.
    // Should the daemon stop first, the mark has the next start apply the stored file again.
    if (!ConfigDocument::write(CURRENT_CONFIG_PATH, document)) {
        logger.zqError("Unable to write to config file.");
        if (changed) markStoredFileBehind();
        return UpdateStatus::Failed;
    }
    clearStoredFileBehind();
    return status;
}

bool ConfigSinkInterfaceManager::routeMember(const std::string& name, IConfigSink& sink,
                                             const Json::Value& member, Json::Value& working,
                                             Json::Value& document, bool& changed) {
    // A member without "data", or one that is not an object, reaches the schema as null.
    Json::Value data = member.isObject() ? member.get(ConfigDocument::KEY_DATA, Json::Value())
                                         : Json::Value();
    if (sink.validateConfig(ConfigDocument::compactText(data).c_str()) != 0) {
        logger.zqError("Schema Validation Error has occurred for sink: %s", name.c_str());
        return false;
    }
    // A sink registered at run time has no entry in the document: its data stays out of
    // it, since an entry without the plug-in's file and type would not pass the schema.
    const bool runTime = !ConfigDocument::hasSinkEntry(document, name);
    Json::Value runTimeWorking = runTime ? m_runTimeData.get(name, Json::Value()) : Json::Value();
    Json::Value* stored = runTime ? &runTimeWorking : ConfigDocument::sinkDataSlot(working, name);
    if (!stored) {
        logger.zqError("The current config has no place for the data of sink: %s", name.c_str());
        logger.zqError("Error has occurred for sink: %s", name.c_str());
        return false;
    }
    int result = SinkStatus::Failed;
    try {
        result = sink.processConfig(data, *stored);
    } catch (const std::exception& error) {
        logger.zqError("Sink %s failed with an exception: %s", name.c_str(), error.what());
        logger.zqError("Error has occurred for sink: %s", name.c_str());
        return false;
    }
    // A sink writes into its stored data only what it applied to the system, so what it
    // did apply is kept, also after a failure, and the stored data keeps matching the
    // device's files. The document has the shape the working copy was taken from.
    if (runTime) {
        m_runTimeData[name] = *stored;
    } else if (Json::Value* target = ConfigDocument::sinkDataSlot(document, name)) {
        if (*target != *stored) changed = true;
        *target = *stored;
    }
    if (result != 0) {
        logger.zqError("Error has occurred for sink: %s", name.c_str());
        return false;
    }
    logger.zqInfo("Success for sink: %s", name.c_str());
    CAudit::getInstance()->add(CONFIGURATION_CHANGE, name.c_str());
    return true;
}

bool ConfigSinkInterfaceManager::storedFileBehind() const {
    return access(CURRENT_CONFIG_BEHIND_PATH.c_str(), F_OK) == 0;
}

const Json::Value* ConfigSinkInterfaceManager::runTimeData(const std::string& name) const {
    return m_runTimeData.find(name.data(), name.data() + name.size());
}

int ConfigSinkInterfaceManager::validateConfig(const std::string& text, const Json::Value&) {
    using Outcome = SchemaCheckResult::Outcome;
    logger.zqInfo("ConfigSinkInterfaceManager::validateConfig Importing default schema for "
                  "ENTIRE json file");
    const SchemaCheckResult result = SchemaCheck::check(MAIN_SCHEMA_PATH, text.c_str());
    switch (result.outcome) {
    case Outcome::Valid:
        logger.zqDebug("ConfigSinkInterfaceManager::validateConfig Current config passed schema "
                       "validation.");
        return RegistryStatus::Done;
    case Outcome::SchemaMissing:
        logger.zqError("ConfigSinkInterfaceManager::validateConfig Schema file '%s' not found",
                       MAIN_SCHEMA_PATH.c_str());
        return RegistryStatus::Failed;
    case Outcome::SchemaNotJson:
        logger.zqError("ConfigSinkInterfaceManager::validateConfig Schema file '%s' is not a "
                       "valid JSON",
                       MAIN_SCHEMA_PATH.c_str());
        break;
    case Outcome::TextNotJson:
        logger.zqError("ConfigSinkInterfaceManager::validateConfig Current config is not a "
                       "valid JSON");
        break;
    case Outcome::Invalid:
        logger.zqError("ConfigSinkInterfaceManager::validateConfig Current config did not pass "
                       "schema validation.");
        logger.zqError("ConfigSinkInterfaceManager::validateConfig Current config Invalid "
                       "schema: %s",
                       result.schemaLocation.c_str());
        logger.zqError("ConfigSinkInterfaceManager::validateConfig Current config Invalid "
                       "keyword: %s",
                       result.keyword.c_str());
        logger.zqError("ConfigSinkInterfaceManager::validateConfig Current config Invalid "
                       "document: %s",
                       result.documentLocation.c_str());
        return RegistryStatus::Failed;
    }
    logger.zqError("ConfigSinkInterfaceManager::validateConfig Error(offset %u): %s",
                   static_cast<unsigned>(result.errorOffset), result.parseError.c_str());
    return RegistryStatus::Failed;
}

int ConfigSinkInterfaceManager::processExec(Json::Value command, std::string& response,
                                            int& status) {
    logger.zqInfo("CSIM routing incoming exec to commands");
    Execs* execs = Execs::Instance();
    if (execs->validateCommand(command.toStyledString().c_str()) != ExecStatus::Done) {
        logger.zqError("Schema Validation Error has occured for %s",
                       command.toStyledString().c_str());
        response = "Schema Validation Error";
        status = ExecStatus::Failed;
        return status;
    }
    if (execs->processCommand(command, response) != ExecStatus::Done) {
        logger.zqError("Failed to process Exec");
        status = ExecStatus::Failed;
        return status;
    }
    logger.zqInfo("Process Exec command");
    status = ExecStatus::Done;
    return status;
}
