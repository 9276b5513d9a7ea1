// "reset_device": back to the stored defaults ("default") or to the factory state with the
// user data removed ("factory"), then a reboot.

#include <cerrno>
#include <string>
#include <thread>

#include "AtomicFileWriter.h"
#include "CAudit.h"
#include "CommandRunner.h"
#include "ConfigConstants.h"
#include "DaemonStatus.h"
#include "ExecHandler.h"
#include "ExecHandlers.h"
#include "PathRemover.h"
#include "StoredDocumentMark.h"
#include "ZqLogger.h"
#include "callBack.h"

namespace {

CZqLogger execsLogger("Execs");
CZqLogger logger("ExecHandler");

const char* const kDefault = "default";
const char* const kFactory = "factory";
const std::string kSyncCommand = "/bin/sync";

void audit(const std::string& text) {
    CAudit::getInstance()->add(CONFIGURATION_CHANGE, text.c_str());
}

// Removes every temp copy of the stored document that a writer killed half-way left (they
// hold its passwords), and the copy an import cut short left. The reset runs on the bus
// thread, where every writer of those folders runs: none is at work there now.
void removeDocumentCopies() {
    for (const std::string& folder : {JSON_CONFIG_DIR, DATA_DIR + JSON_CONFIG_DIR})
        AtomicFileWriter::removeStaleTemps(folder, TempOwners::Any);
    ExecHandler::removeImportCopy();
}

// Removes the user data, which a factory reset removes anyway, and the leftover copies of
// the document: none of what the stored document and the device's files must agree on, so
// a cut after their removal leaves the two agreeing. True when the user data is gone.
bool removeUserData() {
    removeDocumentCopies();
    if (!PathRemover::removeEntries(DATA_LIB_DIR)) {
        logger.zqFatal("ExecHandler::resetConfigurationData failed to remove user data ");
        return false;
    }
    AtomicFileWriter::syncFolder(DATA_LIB_DIR);
    return true;
}

// Marks the reset of kind `kind` as under way. A factory reset on a data partition so full
// that not even an empty mark fits (the user's files took every inode) makes room with the
// user data first.
bool markReset(const char* kind, bool factory) {
    if (StoredDocumentMark::setReset(kind)) return true;
    if (factory && AtomicFileWriter::noRoom(errno)) {
        logger.zqWarn("ExecHandler::resetConfigurationData the data partition is full; "
                      "removing the user data first to make room");
        removeUserData();
        if (StoredDocumentMark::setReset(kind)) return true;
        logger.zqFatal("ExecHandler::resetConfigurationData cannot mark the reset as under "
                       "way; only the user data was removed");
        return false;
    }
    logger.zqFatal("ExecHandler::resetConfigurationData cannot mark the reset as under way; "
                   "nothing was reset");
    return false;
}

}  // namespace

int reset_device(Json::Value params, std::string& response) {
    const callBack::RebootHook reboot = callBack::Instance()->getRebootDevicePointer();
    execsLogger.zqDebug("  ******reset_device fired******");
    if (!ExecHandler::pathText(params, kDefault) && !ExecHandler::pathText(params, kFactory)) {
        response = "reset_device() failed because value was null";
        execsLogger.zqError("%s", response.c_str());
        return ExecStatus::Failed;
    }
    if (ExecHandler().resetConfigurationData(params) != ExecStatus::Done) {
        response = "Device failed to reset configuration data";
        audit(response);
        execsLogger.zqError("%s", response.c_str());
        return ExecStatus::Failed;
    }
    response = "Device has successfully reset configuration data";
    audit(response);
    if (CommandRunner::runFixed(kSyncCommand) != 0) {
        response = "Failed to run sync.";
        audit(response);
        execsLogger.zqError("%s", response.c_str());
        return ExecStatus::Failed;
    }
    const std::string forcing = "Sync success! Forcing a reboot.";
    audit(forcing);
    execsLogger.zqInfo("%s", forcing.c_str());
    std::this_thread::sleep_for(ExecHandler::RESET_REBOOT_PAUSE);
    reboot();
    return ExecStatus::Done;
}

int ExecHandler::resetConfigurationData(const Json::Value& params) {
    logger.zqWarn("ExecHandler::resetConfigurationData ");
    const callBack::InitializeHook initialize = callBack::Instance()->getInitializePointer();
    const callBack::ResetHook resetSinks = callBack::Instance()->getResetConfigPointer();
    const bool factoryAsked = pathText(params, kFactory);
    if (!factoryAsked && !pathText(params, kDefault)) {
        logger.zqError("ExecHandler::resetConfigurationData failed. Did you change the enum?");
        return ExecStatus::Failed;
    }
    // A factory reset that did not complete is completed as one: its mark never becomes a
    // default reset's, which would leave the user data.
    const bool factory = factoryAsked || StoredDocumentMark::pendingReset() == kFactory;
    if (factory && !factoryAsked)
        logger.zqWarn("ExecHandler::resetConfigurationData a factory reset is pending; "
                      "completing it");
    // From here until the factory document is stored, a cut leaves the device's files
    // between the two documents: the mark has the next start complete the reset.
    if (!markReset(factory ? kFactory : kDefault, factory)) return ExecStatus::Failed;
    // The user data goes first: whatever the reset writes next finds the room it held.
    // Should some of it stay, the reset goes on all the same, and fails once complete.
    const bool userDataGone = !factory || removeUserData();
    // Once marked, the reset is never undone: nothing applies the stored document again. A
    // sink that did not reset its part leaves the reset's mark, and the next start (or
    // reset) completes the reset; the device serves meanwhile with what the sinks left.
    if (resetSinks("") != 0) {
        logger.zqFatal("ExecHandler::resetConfigurationData Sinks have failed to reset their "
                       "portion of configuration");
        return ExecStatus::Failed;
    }
    // A step that fails leaves the reset's mark, and the next start completes the reset.
    if (CommandRunner::runFixed(RM_DATA_CURRENT_CONFIG_CMD) != 0) {
        logger.zqFatal(
            "ExecHandler::resetConfigurationData failed to remove current configuration");
        return ExecStatus::Failed;
    }
    removeDocumentCopies();
    initialize("");
    return userDataGone ? ExecStatus::Done : ExecStatus::Failed;
}
