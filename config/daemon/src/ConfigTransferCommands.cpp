// "export_config" copies the stored configuration document to the last inserted USB stick;
// "import_config" makes the daemon initialise itself from a document file on the device or
// on a USB stick. An import reads a regular file of limited size and hands it on only when
// it is a configuration document that passes the whole-document schema; a refused import
// leaves the stored document as it was.

#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "AtomicFileWriter.h"
#include "CommandRunner.h"
#include "ConfigConstants.h"
#include "ConfigDocument.h"
#include "ConfigSinkInterfaceManager.h"
#include "DaemonStatus.h"
#include "ExecHandler.h"
#include "ExecHandlers.h"
#include "FileReader.h"
#include "GlobalUtility.h"
#include "SinkPluginLoader.h"
#include "StoredDocumentMark.h"
#include "ZqLogger.h"
#include "callBack.h"

namespace {

CZqLogger execsLogger("Execs");
CZqLogger logger("ExecHandler");

const char* const kCurrent = "current";
const char* const kConfig = "config";
const std::string kSyncCommand = "/bin/sync";
const std::string kImportStagingPath = ExecHandler::IMPORT_STAGING_PATH;

// Reads the file at `path` when it is a regular file of at most IMPORT_MAX_BYTES bytes.
bool readImportFile(const std::string& path, std::string& content, std::string& why) {
    if (FileReader::read(path, content, ExecHandler::IMPORT_MAX_BYTES)) return true;
    if (errno == EFBIG)
        why = "larger than " + std::to_string(ExecHandler::IMPORT_MAX_BYTES) + " bytes";
    else if (errno == EISDIR || errno == EINVAL)
        why = "not a regular file";
    else
        why = strerror(errno);
    return false;
}

// Whether `content` is a configuration document the daemon would accept; `content` then
// names each plug-in by its real name in the plug-in folder.
bool isConfigurationDocument(std::string& content, std::string& why) {
    Json::Value document;
    if (ConfigDocument::parseRequest(content, document, why) !=
        ConfigDocument::RequestResult::Parsed)
        return false;
    if (!document.isObject()) {
        why = "not a JSON object";
        return false;
    }
    ConfigSinkInterfaceManager* sinks = ConfigSinkInterfaceManager::instance();
    if (sinks->validateConfig(ConfigDocument::styledText(document), document) !=
        RegistryStatus::Done) {
        why = "it does not pass the configuration schema";
        return false;
    }
    // Stored whole before its sinks apply it: data a sink would refuse would stay in the
    // stored document without ever reaching the device's files.
    std::string refused;
    if (sinks->validateSinkData(document, refused) != RegistryStatus::Done) {
        why = "the data of the sink " + refused + " does not pass its checks";
        return false;
    }
    // Two sinks of one plug-in would write the same system files, each from data of its own.
    const std::vector<ConfigDocument::SinkEntry> entries = ConfigDocument::sinkEntries(document);
    std::string plugin;
    if (SinkPluginLoader::sharedPlugin(entries, plugin)) {
        why = "a second sink names the plug-in " + plugin + "; one plug-in serves one sink";
        return false;
    }
    // The loader would refuse it: its domain would have no sink from then on. The plug-in
    // checked is the one stored, whatever a name outside the folder leads to later.
    bool renamed = false;
    if (!SinkPluginLoader::takeRealNames(document, plugin, renamed)) {
        why = "it names the plug-in " + plugin + ", which is not one of " +
              SinkPluginLoader::pluginFolder();
        return false;
    }
    if (renamed) content = ConfigDocument::styledText(document);
    return true;
}

/// Whether a reset under way refuses `what` ("import", "export"): the document it removes
/// stays stored, with its secrets, until the reset completes, and is neither replaced (the
/// reset's mark with it) nor copied out meanwhile. The refusal in `response` when it does.
bool refusedForPendingReset(const char* what, std::string& response) {
    const std::string reset = StoredDocumentMark::pendingReset();
    if (reset.empty()) return false;
    response = std::string("failed to ") + what + ": a " + reset +
               " reset is pending; the next start or reset_device completes it";
    execsLogger.zqError("Corvane::%sConfig %s", what, response.c_str());
    return true;
}

}  // namespace

int export_config(Json::Value params, std::string& response) {
    execsLogger.zqDebug("  ******export_config fired******");
    if (refusedForPendingReset("export", response)) return ExecStatus::Failed;
    if (!ExecHandler::pathText(params, kCurrent)) {
        execsLogger.zqError("export_config failed exporting the configuration data. "
                            "inputCommand['current'] is null");
        return ExecStatus::Failed;
    }
    if (ExecHandler().getCurrentConfig(DATA_CURRENT_CONFIG_PATH) != ExecStatus::Done) {
        response = "Failed exporting the current configuration data";
        execsLogger.zqDebug("export_config failed exporting the current configuration data");
        return ExecStatus::Failed;
    }
    response = "successfully exported the current configuration data";
    execsLogger.zqDebug("export_config successfully exported the current configuration data");
    return ExecStatus::Done;
}

int import_config(Json::Value params, std::string& response) {
    const callBack::InitializeHook initialize = callBack::Instance()->getInitializePointer();
    if (refusedForPendingReset("import", response)) return ExecStatus::Failed;
    std::string path;
    ExecHandler::pathText(params, kConfig, &path);
    if (GlobalUtility::checkPath(path)) {
        response = "initializing config from target" + path;
    } else if (GlobalUtility::checkIfUsbFileExists(path)) {
        response = "initializing config from flash device " + path;
    } else {
        response = "failed to locate file to be imported";
        execsLogger.zqError("Corvane::importConfig %s", response.c_str());
        return ExecStatus::Failed;
    }

    std::string content;
    std::string why;
    if (!readImportFile(path, content, why)) {
        response = "failed to read file to be imported";
        execsLogger.zqError("Corvane::importConfig %s: %s: %s", response.c_str(), path.c_str(),
                            why.c_str());
        return ExecStatus::Failed;
    }
    if (!isConfigurationDocument(content, why)) {
        response = "file to be imported is not a valid configuration";
        execsLogger.zqError("Corvane::importConfig %s: %s: %s", response.c_str(), path.c_str(),
                            why.c_str());
        return ExecStatus::Failed;
    }
    // The initialisation takes over the bytes that were checked, whatever happens to the
    // file meanwhile.
    if (!AtomicFileWriter::write(kImportStagingPath, content, FileAccess::Secret)) {
        response = "failed to stage file to be imported";
        execsLogger.zqError("Corvane::importConfig %s: %s", response.c_str(), path.c_str());
        return ExecStatus::Failed;
    }
    // The sinks apply the document next: should the daemon stop before the device's files
    // hold it, the mark has the next start apply the stored document again.
    if (!StoredDocumentMark::set()) {
        response = "failed to stage file to be imported";
        execsLogger.zqError("Corvane::importConfig %s: %s", response.c_str(), path.c_str());
        unlink(kImportStagingPath.c_str());
        return ExecStatus::Failed;
    }
    execsLogger.zqDebug("Corvane::importConfig %s", response.c_str());
    initialize(kImportStagingPath);
    if (unlink(kImportStagingPath.c_str()) != 0 && errno != ENOENT)
        execsLogger.zqWarn("Corvane::importConfig could not remove %s: %s",
                           kImportStagingPath.c_str(), strerror(errno));
    return ExecStatus::Done;
}

void ExecHandler::removeImportCopy() {
    if (unlink(kImportStagingPath.c_str()) == 0)
        logger.zqWarn("Removed %s, which an import cut short left", kImportStagingPath.c_str());
    else if (errno != ENOENT)
        logger.zqError("Cannot remove %s: %s", kImportStagingPath.c_str(), strerror(errno));
}

int ExecHandler::getCurrentConfig(const std::string& path) {
    logger.zqDebug("ExecHandler::getCurrentConfig path: %s", path.c_str());
    const std::string name = path == DATA_CURRENT_CONFIG_PATH ? CURRENT_CONFIG_NAME : "";
    const std::string folder = GlobalUtility::checkIfUsbExist();
    if (folder.empty()) {
        logger.zqError("ExecHandler::getCurrentConfig: There was not a usb device found");
        return ExecStatus::Failed;
    }
    const std::string fileName = getTimeStamp(name);
    if (fileName.empty()) {
        logger.zqError("ExecHandler::getCurrentConfig: could not generate a timestamp");
        return ExecStatus::Failed;
    }
    const std::string destination = folder + "/" + fileName;
    int copied = ExecStatus::Failed;
    try {
        std::thread copy([&] { copied = writeConfigFile(path, destination); });
        std::this_thread::sleep_for(EXPORT_PAUSE);
        copy.join();
    } catch (const std::exception& error) {
        logger.zqError("ExecHandler::getCurrentConfig could not start the copy: %s",
                       error.what());
        return ExecStatus::Failed;
    }
    if (copied != ExecStatus::Done) return ExecStatus::Failed;
    logger.zqInfo("%s exported to %s", name.c_str(), destination.c_str());
    return ExecStatus::Done;
}

std::string ExecHandler::getTimeStamp(const std::string& name) {
    logger.zqDebug("ExecHandler::getTimeStamp");
    const time_t now = time(nullptr);
    struct tm local;
    char formatted[80];
    if (!localtime_r(&now, &local) ||
        strftime(formatted, sizeof formatted, "%d%b%Y_%H-%M-%S", &local) == 0)
        return "";
    return std::string("BackupConfigFile_") + formatted + "_" + name;
}

int writeConfigFile(const std::string& source, const std::string& destination) {
    try {
        std::string content;
        if (!FileReader::read(source, content)) {
            logger.zqError("writeConfigFile() Unable to read %s: %s", source.c_str(),
                           strerror(errno));
            return ExecStatus::Failed;
        }
        // It holds the document's passwords and keys: a new file of root's, readable by it
        // only. Others may write on the stick: a name there never redirects the write, and
        // another user's file there is never written over.
        if (!AtomicFileWriter::writeOwnSecret(destination, content)) {
            logger.zqError("writeConfigFile() Unable to write %s: %s", destination.c_str(),
                           strerror(errno));
            return ExecStatus::Failed;
        }
        if (CommandRunner::runFixed(kSyncCommand) != 0) {
            logger.zqError("writeConfigFile() Error running a system sync");
            return ExecStatus::Failed;
        }
    } catch (const std::exception& error) {
        logger.zqError("Exception %s file on %s", error.what(), destination.c_str());
        return ExecStatus::Failed;
    }
    return ExecStatus::Done;
}
