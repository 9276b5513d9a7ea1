#include "Corvane.h"

#include <exception>
#include <set>
#include <utility>
#include <vector>

#include <dbus/dbus.h>

#include <lua.hpp>

#include "AtomicFileWriter.h"
#include "CommandRunner.h"
#include "ConfigConstants.h"
#include "ConfigDocument.h"
#include "ConfigSinkInterfaceManager.h"
#include "DaemonStatus.h"
#include "DispatcherQueue.h"
#include "ExecHandler.h"
#include "FileChecksum.h"
#include "FileReader.h"
#include "FolderCreator.h"
#include "MethodCallFilter.h"
#include "Privileges.h"
#include "SinkPluginLoader.h"
#include "SinkStatus.h"
#include "StoredDocumentMark.h"
#include "ZqLogger.h"
#include "callBack.h"

namespace com {
namespace velmor {
namespace video {

namespace {

CZqLogger logger("Corvane");

const std::string REBOOT_CMD = "/sbin/reboot -f";
const std::string UPDATE_BROADCAST = " ***** Corvane::updateConfig ***** Broadcast";
const char* const KEY_MODE = "mode";
const char* const MODE_STATIC = "static";
// Where the import stages the file it checks.
const char* const RUN_DIR = "/var/run";

// The largest reply get sends: well under the bus's own limit on a message (32 MiB on the
// system bus), and twice the largest document a change may leave.
constexpr size_t MAX_REPLY_BYTES = 2 * ConfigDocument::MAX_STORED_BYTES;
// The most sink and key names one get may hold: real requests name one sink and a few of
// its keys, and each key may cost the sink a command.
constexpr size_t MAX_NAMES_PER_REQUEST = 256;
const char* const TOO_MANY_NAMES = "The request names too many sinks and keys";
const char* const REPLY_TOO_LARGE = "The reply would be larger than the daemon sends";
// The error's texts are not copied: they must outlive the reply.
const char* const REPORT_FAILED = "com.velmor.video.ConfigManager.Error.ReportFailed";
const char* const REPORT_FAILED_TEXT = "A sink could not report a value asked for";
const char* const PLUGIN_IN_USE = "com.velmor.video.ConfigManager.Error.PluginInUse";
const char* const PLUGIN_IN_USE_TEXT =
    "The plug-in serves a registered sink already; one plug-in serves one sink";

// The sink names and key names of a get request.
size_t namesIn(const Json::Value& request) {
    size_t names = 0;
    for (const Json::Value& sink : request) {
        ++names;
        const Json::Value& keys =
            sink.isObject() ? sink[ConfigDocument::KEY_DATA] : Json::Value::nullSingleton();
        if (keys.isArray()) names += keys.size();
    }
    return names;
}

}  // namespace

Corvane::Corvane(DBus::Connection& connection, DBus::BusDispatcher& dispatcher)
    : DBus::ObjectAdaptor(connection, DBUS_OBJECT_PATH.c_str()),
      m_sinkManager(ConfigSinkInterfaceManager::instance()),
      m_queue(std::make_unique<DispatcherQueue>(dispatcher)),
      m_callFilter(std::make_unique<MethodCallFilter>(
          connection, DBUS_OBJECT_PATH,
          [this](const std::string& name) { return find_interface(name); })) {
    logger.zqLogSetLevel(ZQ_LOG_WARN);
    m_luaState = luaL_newstate();
    callBack* hooks = callBack::Instance();
    hooks->setBroadcastPointer([this](std::string message) { broadcast(message); });
    // A command that initialises the daemon (a reset, an import) answers its caller and
    // reboots by itself where it must: a reboot inside its initialisation would end it before
    // its audit records, its sync and its reply.
    hooks->setInitializePointer(
        [this](std::string file) { initializeAnew(file, RecoveryReboot::LeftToCaller); });
    hooks->setRebootDevicePointer([this] { rebootDevice(); });
    hooks->setReplyLaterPointer([this] { return replyLater(); });
}

callBack::ExecAnswer Corvane::replyLater() {
    DBus::CallMessage call;
    if (!m_callFilter->defer(call)) return {};
    return [this, call](const std::string& response, int status) {
        m_queue->post([this, call, response, status] {
            m_callFilter->answer(call, [&](DBus::MessageIter& out) {
                out << response;
                out << static_cast<int32_t>(status);
            });
        });
    };
}

Corvane::~Corvane() {
    if (m_luaState) lua_close(m_luaState);
}

std::string Corvane::getVersion() {
    return VERSION;
}

int32_t Corvane::updateConfig(const std::string& _tree) {
    const Privileges::RootCall root;
    logger.zqDebug("Corvane::updateConfig");
    Json::Value change;
    std::string errors;
    switch (ConfigDocument::parseRequest(_tree, change, errors)) {
    case ConfigDocument::RequestResult::Parsed:
        break;
    case ConfigDocument::RequestResult::HoldsNul:
        logger.zqError("Corvane::updateConfig refused: %s; nothing was applied", errors.c_str());
        return UpdateStatus::PartlyApplied;
    case ConfigDocument::RequestResult::TooLarge:
    case ConfigDocument::RequestResult::NotJson:
        logger.zqError("Corvane::updateConfig() Failed to parse incoming config from dbus: %s",
                       errors.c_str());
        return UpdateStatus::Failed;
    }
    int status = UpdateStatus::Failed;
    try {
        status = m_sinkManager->processConfig(change, m_config);
    } catch (const std::exception& error) {
        logger.zqError("Corvane::updateConfig failed: %s", error.what());
    }
    broadcastMessage(UPDATE_BROADCAST);
    return status;
}

std::string Corvane::get(const std::string& _tree) {
    const Privileges::RootCall root;
    logger.zqDebug("Corvane::get");
    Json::Value request;
    std::string errors;
    if (ConfigDocument::parseRequest(_tree, request, errors) !=
        ConfigDocument::RequestResult::Parsed) {
        logger.zqError("Corvane::get error parsing incoming config: %s", errors.c_str());
        return "";
    }
    if (!request.isObject()) {
        logger.zqError("Corvane::get the request is not a JSON object");
        return "";
    }
    logger.zqDebug("Corvane::get successfully parsed");
    const size_t names = namesIn(request);
    if (names > MAX_NAMES_PER_REQUEST) {
        logger.zqError("Corvane::get refused: the request holds %zu sink and key names, more "
                       "than %zu",
                       names, MAX_NAMES_PER_REQUEST);
        throw DBus::Error(DBUS_ERROR_LIMITS_EXCEEDED, TOO_MANY_NAMES);
    }
    Json::Value reply;
    std::vector<std::string> unregistered;
    try {
        for (const std::string& sink : request.getMemberNames())
            if (!collectValues(sink, request[sink], reply)) unregistered.push_back(sink);
    } catch (const DBus::Error&) {
        throw;
    } catch (const std::exception& error) {
        logger.zqError("Corvane::get failed: %s", error.what());
        return "";
    }
    if (unregistered.size() == 1)
        logger.zqError("Sink: %s is unregistered.",
                       ConfigDocument::someNames(unregistered).c_str());
    else if (unregistered.size() > 1)
        logger.zqError("Sinks unregistered: %zu: %s", unregistered.size(),
                       ConfigDocument::someNames(unregistered).c_str());
    std::string text = reply.toStyledString();
    // A reply past the bus's limit would cost the daemon its connection.
    if (text.size() > MAX_REPLY_BYTES) {
        logger.zqError("Corvane::get refused: the reply would be %zu bytes, more than %zu",
                       text.size(), MAX_REPLY_BYTES);
        throw DBus::Error(DBUS_ERROR_LIMITS_EXCEEDED, REPLY_TOO_LARGE);
    }
    return text;
}

bool Corvane::collectValues(const std::string& sink, const Json::Value& request,
                            Json::Value& reply) {
    const Json::Value* stored = ConfigDocument::sinkData(m_config, sink);
    if (!stored) stored = m_sinkManager->runTimeData(sink);
    if (m_sinkManager->isRegisteredSink(sink) != RegistryStatus::Done || !stored) return false;
    const Json::Value& keys =
        request.isObject() ? request[ConfigDocument::KEY_DATA] : Json::Value::nullSingleton();
    if (!keys.isArray()) {
        logger.zqError("Corvane::get the request for sink %s holds no array of key names",
                       sink.c_str());
        return true;
    }
    // The sink sees a copy, made once per sink: a query never changes the stored document.
    Json::Value data = *stored;
    size_t ignored = 0;
    std::set<std::string> asked;
    for (const Json::Value& key : keys) {
        if (!key.isString()) {
            ++ignored;
            continue;
        }
        const std::string name = key.asString();
        // The reply holds each key once: the sink is asked once.
        if (!asked.insert(name).second) continue;
        Json::Value live;
        const int status = m_sinkManager->vGetSink(data, sink, name, live);
        if (status == SinkStatus::Failed) {
            // Neither a value nor its absence: the caller learns that the report failed.
            logger.zqError("Corvane::get the sink %s could not report %s", sink.c_str(),
                           name.c_str());
            throw DBus::Error(REPORT_FAILED, REPORT_FAILED_TEXT);
        }
        if (status == SinkStatus::Success) {
            reply[name] = live;
        } else if (stored->isObject() && stored->isMember(name)) {
            reply[name] = (*stored)[name];
        }
    }
    if (ignored == 1)
        logger.zqError("Corvane::get ignoring a key name of sink %s that is not a text",
                       sink.c_str());
    else if (ignored > 1)
        logger.zqError("Corvane::get ignoring %zu key names of sink %s that are not texts",
                       ignored, sink.c_str());
    return true;
}

void Corvane::exec(const std::string& _cmd, const std::string& _path, const std::string& _params,
                   std::string& _response, int32_t& _status) {
    const Privileges::RootCall root;
    logger.zqDebug("Corvane::exec _cmd: %s, _path: %s, _params: %s", _cmd.c_str(), _path.c_str(),
                   _params.c_str());
    _response.clear();
    _status = ExecStatus::Failed;
    if (_cmd.empty() || _path.empty()) {
        logger.zqError("Corvane::exec Command and path cannot be empty");
        _response = "Command and path cannot be empty";
        return;
    }
    // Bounded as every change and request is, before the schema check or a handler copies
    // the texts, writes them to a file or echoes them back.
    const size_t size = _cmd.size() + _path.size() + _params.size();
    if (size > ConfigDocument::MAX_TEXT_BYTES) {
        logger.zqError("Corvane::exec refused: the command holds %zu bytes, more than %zu",
                       size, ConfigDocument::MAX_TEXT_BYTES);
        _response = "Command, path and parameter cannot be larger than " +
                    std::to_string(ConfigDocument::MAX_TEXT_BYTES) + " bytes together";
        return;
    }
    Json::Value command;
    command[_cmd][_path] = _params;
    int status = ExecStatus::Failed;
    try {
        m_sinkManager->processExec(command, _response, status);
    } catch (const std::exception& error) {
        logger.zqError("Corvane::exec failed: %s", error.what());
        status = ExecStatus::Failed;
    }
    _status = status;
}

std::string Corvane::checksum(const std::string& _config) {
    const Privileges::RootCall root;
    logger.zqDebug("Corvane::checksum");
    uint32_t crc = 0;
    std::string why;
    if (!FileChecksum::ofFile(_config, crc, why)) {
        logger.zqError("Corvane::Checksum Failed to open file %s", _config.c_str());
        logger.zqError("Corvane::Checksum %s: %s", _config.c_str(), why.c_str());
        crc = 0;
    }
    return std::to_string(crc);
}

void Corvane::registerHandler(const std::string& _tree, const std::string& _filename) {
    bool registered = true;
    try {
        registered = SinkPluginLoader::registerHandlerFromBus(_tree, _filename);
    } catch (const std::exception& error) {
        logger.zqError("Corvane::registerHandler failed: %s", error.what());
    }
    if (!registered) throw DBus::Error(PLUGIN_IN_USE, PLUGIN_IN_USE_TEXT);
}

void Corvane::broadcast(const std::string& message) {
    m_queue->post([this, message] { broadcastMessage(message); });
}

void Corvane::heartbeat() {
    logger.zqInfo("** Heartbeat ** ");
}

void Corvane::rebootDevice() {
    const Privileges::Scope root(Privileges::ROOT);
    logger.zqWarn("Rebooting the device....");
    if (CommandRunner::runFixed(REBOOT_CMD) != 0)
        logger.zqError("Corvane::rebootDevice() was not accepted");
}

bool Corvane::setCurrentConfig(const std::string& file) {
    logger.zqDebug("Corvane::setCurrentConfig");
    std::string content;
    if (!FileReader::read(file, content)) {
        logger.zqError("Corvane::setCurrentConfig cannot read %s; %s is kept", file.c_str(),
                       CURRENT_CONFIG_PATH.c_str());
        return false;
    }
    // A document taken in names plug-ins of the plug-in folder only: the loader refuses any
    // other, and the domain would be left without a sink for good. What is stored is each
    // plug-in's real name there, never a name outside that led to it.
    Json::Value document;
    std::string errors;
    std::string plugin;
    bool renamed = false;
    if (ConfigDocument::parse(content, document, errors)) {
        if (!SinkPluginLoader::takeRealNames(document, plugin, renamed)) {
            logger.zqError("Corvane::setCurrentConfig %s names the plug-in %s, which is not one of "
                           "%s; %s is kept",
                           file.c_str(), plugin.c_str(), SinkPluginLoader::pluginFolder(),
                           CURRENT_CONFIG_PATH.c_str());
            return false;
        }
        if (renamed) content = ConfigDocument::styledText(document);
    }
    // The new document is applied to the device's files next: should the daemon stop
    // before they hold it, the mark has the next start apply it again.
    if (!StoredDocumentMark::set()) {
        logger.zqError("Corvane::setCurrentConfig cannot mark %s as changing; it is kept as it "
                       "was",
                       CURRENT_CONFIG_PATH.c_str());
        return false;
    }
    if (!AtomicFileWriter::write(CURRENT_CONFIG_PATH, content, FileAccess::Secret)) {
        logger.zqError("Corvane::setCurrentConfig cannot write %s; it is kept as it was",
                       CURRENT_CONFIG_PATH.c_str());
        return false;
    }
    m_configApplied = false;
    return true;
}

void Corvane::initialize(const std::string& file) {
    removeStaleTemps();
    {
        const Privileges::Scope root(Privileges::ROOT);
        StoredDocumentMark::holdRoom();
    }
    const std::string reset = StoredDocumentMark::pendingReset();
    if (!reset.empty()) {
        completeReset(reset);
        if (file.empty()) return;
        // The reset's mark stays until the reset completes, at a later start or reset.
        if (!StoredDocumentMark::pendingReset().empty()) {
            logger.zqError("Corvane::Initialize %s is not taken: the %s reset is not complete",
                           file.c_str(), reset.c_str());
            return;
        }
    }
    initializeAnew(file, RecoveryReboot::Now);
}

void Corvane::completeReset(const std::string& kind) {
    const Privileges::Scope root(Privileges::ROOT);
    logger.zqWarn("Corvane::Initialize a %s reset was cut short; completing it", kind.c_str());
    std::string errors;
    m_configFile = CURRENT_CONFIG_PATH;
    const ConfigDocument::LoadResult loaded = ConfigDocument::load(m_configFile, m_config, errors);
    if (loaded == ConfigDocument::LoadResult::Loaded && documentValid())
        registerSinks();
    else
        serveWithoutDocument();
    Json::Value params;
    params[kind] = "";
    if (ExecHandler().resetConfigurationData(params) != ExecStatus::Done)
        logger.zqError("Corvane::Initialize the %s reset could not be completed; the next start "
                       "or reset completes it",
                       kind.c_str());
}

void Corvane::initializeAnew(const std::string& file, RecoveryReboot reboot) {
    m_retriedUnreadable = false;
    m_retriedUnparsable = false;
    initialize(file, reboot);
}

void Corvane::removeStaleTemps() {
    const Privileges::Scope root(Privileges::ROOT);
    const std::string sshKeyFolder =
        SSH_AUTHORIZED_KEY_PATH.substr(0, SSH_AUTHORIZED_KEY_PATH.rfind('/'));
    // Nothing of this process writes yet: a temp file of its own number was left by an
    // earlier process that had it (a daemon of an earlier boot, most likely).
    for (const std::string& folder :
         {JSON_CONFIG_DIR, DATA_DIR + JSON_CONFIG_DIR, sshKeyFolder, std::string(RUN_DIR)})
        AtomicFileWriter::removeStaleTemps(folder, TempOwners::Any);
    // An import cut short leaves the copy it checked, which holds a whole document.
    ExecHandler::removeImportCopy();
}

void Corvane::initialize(const std::string& file, RecoveryReboot reboot) {
    const Privileges::Scope root(Privileges::ROOT);
    logger.zqDebug("Corvane::initialize");
    if (!FolderCreator::create(DATA_LOG_DIR))
        logger.zqError("Corvane::initialize creating %s failed", DATA_LOG_DIR.c_str());
    if (!FolderCreator::create(DATA_DIR + JSON_CONFIG_DIR))
        logger.zqError("Corvane::initialize creating %s failed", MKDIR_DATA_JSON_CMD.c_str());
    if (!file.empty()) setCurrentConfig(file);

    m_configFile = CURRENT_CONFIG_PATH;
    std::string errors;
    switch (ConfigDocument::load(m_configFile, m_config, errors)) {
    case ConfigDocument::LoadResult::Unreadable:
        logger.zqError("Corvane::Initialize Error opening current config file");
        recoverUnreadable(reboot);
        return;
    case ConfigDocument::LoadResult::TooLarge:
        // Not ours to throw away: the factory document would take the user's settings.
        logger.zqError("Corvane::Initialize %s is larger than %zu bytes; it is kept as it is, "
                       "and the daemon serves without it",
                       m_configFile.c_str(), ConfigDocument::MAX_READ_BYTES);
        serveWithoutDocument();
        return;
    case ConfigDocument::LoadResult::NotRegular:
        // Neither read nor replaced: a recovery could not write over it either.
        logger.zqError("Corvane::Initialize %s is not a regular file; it is kept as it is, and "
                       "the daemon serves without it",
                       m_configFile.c_str());
        serveWithoutDocument();
        return;
    case ConfigDocument::LoadResult::NotJson:
        logger.zqError("Error parsing config file: %s", errors.c_str());
        recoverUnparsable(reboot);
        return;
    case ConfigDocument::LoadResult::Loaded:
        break;
    }
    applyLoadedDocument(errors);
}

void Corvane::applyLoadedDocument(const std::string& errors) {
    logger.zqDebug("Corvane::Initialize Default Config parsed successfully");
    logger.zqInfo("File: %s, Errors: %s", m_configFile.c_str(), errors.c_str());
    logger.zqInfo("Version %s", ConfigDocument::version(m_config).c_str());
    if (!documentValid()) return;
    registerSinks();
    // A change or a document whose application was cut short, or that the stored file
    // could not take, may be on the device's files but not in the document just loaded:
    // applying the document again makes them agree.
    if (!m_configApplied) {
        logger.zqWarn("Corvane::Initialize Setting up initial configs!!!");
    } else if (m_sinkManager->storedFileBehind()) {
        logger.zqWarn("Corvane::Initialize %s is behind the device's files; applying it again",
                      m_configFile.c_str());
        m_configApplied = false;
    }
    if (!m_configApplied) {
        // Validation passed, so both members are objects.
        const Json::Value& document = m_config;
        Json::Value sinks = document[ConfigDocument::KEY_CONFIG_MANAGER][ConfigDocument::KEY_SINKS];
        m_sinkManager->processConfig(sinks, m_config);
        m_configApplied = true;
    }
    pushStaticDns();
    m_sinkManager->listHandlers();
}

bool Corvane::documentValid() {
    if (m_sinkManager->validateConfig(ConfigDocument::styledText(m_config), m_config) ==
        RegistryStatus::Done)
        return true;
    logger.zqError("Corvane::Initialize Current config did not pass validation.");
    return false;
}

void Corvane::registerSinks() {
    m_sinkManager->removeAllHandlers();
    for (const ConfigDocument::SinkEntry& entry : ConfigDocument::sinkEntries(m_config))
        SinkPluginLoader::registerHandler(entry.type.c_str(), entry.name.c_str(),
                                          entry.filename.c_str());
}

void Corvane::pushStaticDns() {
    const Json::Value& document = m_config;  // validated: both members are objects
    const Json::Value& sinks = document[ConfigDocument::KEY_CONFIG_MANAGER][ConfigDocument::KEY_SINKS];
    if (!sinks.isMember(KEY_NETWORK)) {
        logger.zqWarn("Corvane::Initialize No network sink configured");
        return;
    }
    const Json::Value* network = ConfigDocument::sinkData(m_config, KEY_NETWORK);
    const Json::Value& dns =
        network && network->isObject() ? (*network)[KEY_SYSTEM_DNS] : Json::Value::nullSingleton();
    if (!dns.isObject()) {
        logger.zqWarn("Corvane::Initialize No default interface configured");
        return;
    }
    const Json::Value& mode = dns[KEY_MODE];
    if (!mode.isString() || mode.asString() != MODE_STATIC) return;
    Json::Value request;
    request[KEY_NETWORK][ConfigDocument::KEY_DATA][KEY_SYSTEM_DNS] = dns;
    logger.zqInfo("Corvane::Initialize Forcing a set DNS on Corvane startup");
    m_sinkManager->processConfig(request, m_config);
}

void Corvane::recoverUnreadable(RecoveryReboot reboot) {
    if (std::exchange(m_retriedUnreadable, true)) return;
    logger.zqWarn("Corvane::Initialize Trying default config file...");
    // Without a readable factory document there is nothing to restart with: a reboot
    // would only meet the same missing file again.
    if (!setCurrentConfig(DEFAULT_CONFIG_PATH)) {
        logger.zqError("Corvane::Initialize No readable config; serving without it");
        serveWithoutDocument();
        return;
    }
    initialize("", reboot);
    // A document that still cannot be read would meet this recovery again after the reboot.
    std::string restored;
    if (!FileReader::read(CURRENT_CONFIG_PATH, restored)) {
        logger.zqError("Corvane::Initialize %s cannot be read after the recovery; not rebooting",
                       CURRENT_CONFIG_PATH.c_str());
        return;
    }
    if (reboot == RecoveryReboot::LeftToCaller) {
        logger.zqWarn("Corvane::Initialize Factory config restored; the command that asked "
                      "for the initialisation reboots the device");
        return;
    }
    rebootDevice();
}

void Corvane::recoverUnparsable(RecoveryReboot reboot) {
    if (std::exchange(m_retriedUnparsable, true)) return;
    logger.zqWarn("Auto-correcting itself... Using default config to override current config");
    if (!setCurrentConfig(DEFAULT_CONFIG_PATH)) {
        logger.zqError("Corvane::Initialize No readable default config; %s is kept",
                       CURRENT_CONFIG_PATH.c_str());
        return;
    }
    initialize("", reboot);
}

void Corvane::serveWithoutDocument() {
    m_config = Json::Value();
    m_sinkManager->removeAllHandlers();
}

}  // namespace video
}  // namespace velmor
}  // namespace com
