#include "ConfigSinkInterfaceManager.h"

#include <cstddef>
#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "CAudit.h"
#include "ConfigConstants.h"
#include "ConfigDocument.h"
#include "DaemonStatus.h"
#include "Execs.h"
#include "SchemaCheck.h"
#include "SinkStatus.h"
#include "StoredDocumentMark.h"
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
    // The next start or reset completes a reset under way: until then no change applies or
    // stores the document it resets, nor replaces or removes its mark.
    const std::string reset = StoredDocumentMark::pendingReset();
    if (!reset.empty()) {
        logger.zqError("CSIM refusing the incoming config: a %s reset is pending, which the "
                       "next start or reset_device completes; nothing was applied.",
                       reset.c_str());
        return UpdateStatus::Failed;
    }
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

    std::vector<std::pair<std::string, std::shared_ptr<IConfigSink>>> routed;
    std::vector<std::string> unknown;
    for (const std::string& name : names) {
        if (std::shared_ptr<IConfigSink> sink = find(name))
            routed.emplace_back(name, std::move(sink));
        else
            unknown.push_back(name);
    }
    logUnknownSinks(unknown);
    if (!unknown.empty()) status = UpdateStatus::PartlyApplied;

    // The sinks write the device's files before current.json is written: the mark goes
    // first, so that a power cut in between has the next start apply current.json again.
    // Without it nothing may change.
    const bool wasMarked = StoredDocumentMark::present();
    if (!routed.empty() && !StoredDocumentMark::set()) {
        logger.zqError("CSIM refusing the incoming config: the mark that the device's files "
                       "are changing cannot be written; nothing was applied.");
        return UpdateStatus::Failed;
    }

    // Each member starts from the document as the change found it.
    Json::Value working = document;
    std::vector<Replaced> replaced;
    for (const auto& entry : routed) {
        std::lock_guard<std::mutex> hold(_sinkMmutex);
        markStandardOutput();
        if (!routeMember(entry.first, entry.second, change[entry.first], working, document,
                         replaced))
            status = UpdateStatus::PartlyApplied;
        markStandardOutput();
    }
    bool changed = false;
    for (const Replaced& item : replaced) changed = changed || !item.runTime;

    // Start-up must always read what is written here. The sinks add members of their own
    // to what they apply (the certificate sink the names it reads out of each certificate),
    // so only the document they leave tells the size. A change that leaves it too large is
    // refused as a whole, now that the device's files hold it: the sinks apply their data
    // as it was once more and nothing is stored. A change that does not make the document
    // larger is never refused for its size, so a document that grew too large under an
    // earlier rule can still shrink and change.
    const std::string text = ConfigDocument::styledText(document);
    if (text.size() > ConfigDocument::MAX_STORED_BYTES) {
        const size_t before = sizeBefore(document, replaced);
        if (text.size() > before) {
            logger.zqError("CSIM refusing the incoming config: the current config would be %zu "
                           "bytes, more than the %zu allowed and the %zu it holds now; the "
                           "sinks apply their data as it was again.",
                           text.size(), ConfigDocument::MAX_STORED_BYTES, before);
            // The mark stays when a sink could not put its files back, and when
            // current.json lacked what the device's files held already.
            if (putBack(replaced, document) && !wasMarked) StoredDocumentMark::clear();
            return UpdateStatus::PartlyApplied;
        }
    }

    if (status != UpdateStatus::Applied)
        logger.zqDebug("There was at least one issue in processing the incoming config. Only "
                       "the changes that were applied are kept.");
    logger.zqInfo("Updating current.json...");
    // A member that was applied stays in the document even when the file cannot be
    // written: the device's files hold it now, and the next write that succeeds stores it.
    // Until then the mark stays, and a start applies the stored file again.
    if (!ConfigDocument::writeText(CURRENT_CONFIG_PATH, text)) {
        logger.zqError("Unable to write to config file.");
        if (!changed && !wasMarked) StoredDocumentMark::clear();
        return UpdateStatus::Failed;
    }
    StoredDocumentMark::clear();
    return status;
}

size_t ConfigSinkInterfaceManager::sizeBefore(const Json::Value& document,
                                              const std::vector<Replaced>& replaced) {
    Json::Value before = document;
    for (const Replaced& item : replaced)
        if (!item.runTime)
            if (Json::Value* slot = ConfigDocument::sinkDataSlot(before, item.name))
                *slot = item.previous;
    return ConfigDocument::styledText(before).size();
}

bool ConfigSinkInterfaceManager::putBack(const std::vector<Replaced>& replaced,
                                         Json::Value& document) {
    bool restored = true;
    for (const Replaced& item : replaced) {
        // Applied over itself, as start-up applies the stored document.
        Json::Value data = item.previous;
        Json::Value stored = item.previous;
        int result = SinkStatus::Failed;
        {
            std::lock_guard<std::mutex> hold(_sinkMmutex);
            try {
                result = item.sink->processConfig(data, stored);
            } catch (const std::exception& error) {
                logger.zqError("Sink %s failed with an exception: %s", item.name.c_str(),
                               error.what());
            }
        }
        if (result != 0) {
            logger.zqError("Sink %s could not apply its data as it was again", item.name.c_str());
            restored = false;
        }
        if (item.runTime)
            m_runTimeData[item.name] = item.previous;
        else if (Json::Value* slot = ConfigDocument::sinkDataSlot(document, item.name))
            *slot = item.previous;
    }
    return restored;
}

bool ConfigSinkInterfaceManager::routeMember(const std::string& name,
                                             const std::shared_ptr<IConfigSink>& sink,
                                             const Json::Value& member, Json::Value& working,
                                             Json::Value& document,
                                             std::vector<Replaced>& replaced) {
    // A member without "data", or one that is not an object, reaches the schema as null.
    Json::Value data = member.isObject() ? member.get(ConfigDocument::KEY_DATA, Json::Value())
                                         : Json::Value();
    if (sink->validateConfig(ConfigDocument::compactText(data).c_str()) != 0) {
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
        result = sink->processConfig(data, *stored);
    } catch (const std::exception& error) {
        logger.zqError("Sink %s failed with an exception: %s", name.c_str(), error.what());
        logger.zqError("Error has occurred for sink: %s", name.c_str());
        return false;
    }
    // A sink writes into its stored data only what it applied to the system, so what it
    // did apply is kept, also after a failure, and the stored data keeps matching the
    // device's files. The document has the shape the working copy was taken from.
    Json::Value* target = runTime ? &m_runTimeData[name]
                                  : ConfigDocument::sinkDataSlot(document, name);
    if (target) {
        if (*target != *stored) replaced.push_back({name, sink, *target, runTime});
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
    return StoredDocumentMark::present();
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

int ConfigSinkInterfaceManager::validateSinkData(const Json::Value& document,
                                                 std::string& refused) {
    for (const ConfigDocument::SinkEntry& entry : ConfigDocument::sinkEntries(document)) {
        const std::shared_ptr<IConfigSink> sink = find(entry.name);
        const Json::Value* data = ConfigDocument::sinkData(document, entry.name);
        if (!sink || !data) continue;
        int status = SinkStatus::Failed;
        {
            std::lock_guard<std::mutex> hold(_sinkMmutex);
            status = sink->validateConfig(ConfigDocument::compactText(*data).c_str());
        }
        if (status != 0) {
            logger.zqError("The data of sink %s does not pass its checks", entry.name.c_str());
            refused = entry.name;
            return RegistryStatus::Failed;
        }
    }
    return RegistryStatus::Done;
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
