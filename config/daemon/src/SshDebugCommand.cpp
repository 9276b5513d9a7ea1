// "ssh_debug": "start" installs the caller's public key as the only authorised key and
// starts the SSH socket; "stop" removes the key and stops the socket, or with "reboot"
// reboots at once.

#include <string>

#include "AtomicFileWriter.h"
#include "CommandRunner.h"
#include "ConfigConstants.h"
#include "DaemonStatus.h"
#include "ExecHandler.h"
#include "ExecHandlers.h"
#include "ZqLogger.h"
#include "callBack.h"

namespace {

// The command function logs under "Execs", the ExecHandler methods under "ExecHandler".
CZqLogger execsLogger("Execs");
CZqLogger logger("ExecHandler");

const char* const kStart = "start";
const char* const kStop = "stop";
const std::string kRebootMode = "reboot";
// Both command lines are constant: neither the caller's key nor the mode becomes part of them.
const std::string kStartSocketCommand = "/bin/systemctl start dropbear.socket";
const std::string kStopSocketCommand = "/bin/systemctl stop dropbear.socket";

}  // namespace

int ssh_enable(Json::Value params, std::string& response) {
    execsLogger.zqDebug("  ******ssh_enable fired******");
    ExecHandler handler;
    std::string text;
    // "start" is looked up first, so parameters holding both words start SSH and "stop" is not
    // looked at. `text` receives the public key here and the stop mode in the other branch.
    if (ExecHandler::pathText(params, kStart, &text)) {
        if (handler.initializeSSH(text, response) != ExecStatus::Done) {
            execsLogger.zqError("initializeSSH failure %s", response.c_str());
            return ExecStatus::Failed;
        }
    } else if (ExecHandler::pathText(params, kStop, &text)) {
        if (handler.disableDropbearSSH(text, response) != ExecStatus::Done) {
            execsLogger.zqError("disableDropbearSSH failure %s", response.c_str());
            return ExecStatus::Failed;
        }
    } else {
        response = "ssh_enable() failed because value was null";
        execsLogger.zqError("%s", response.c_str());
        return ExecStatus::Failed;
    }
    execsLogger.zqDebug("initializeSSH success %s", response.c_str());
    return ExecStatus::Done;
}

// The key is written before the socket starts, so the first connection already finds it. If the
// write fails, the socket is not touched. response is set on each way out, which lets ssh_enable()
// log it after success and failure alike.
int ExecHandler::initializeSSH(const std::string& key, std::string& response) {
    logger.zqDebug("ExecHandler::initializeSSH");
    if (writePublicKey(key) != ExecStatus::Done) {
        response = "Unable to write SSH key";
        return ExecStatus::Failed;
    }
    if (enableDropbearSSH() != ExecStatus::Done) {
        response = "SSH failed to start";
        return ExecStatus::Failed;
    }
    response = "SSH debug mode enabled";
    return ExecStatus::Done;
}

int ExecHandler::writePublicKey(const std::string& key) {
    logger.zqDebug("ExecHandler::writePublicKey");
    // The key becomes the whole content of the file, so a second "start" replaces the earlier key
    // and does not add to it.
    if (!AtomicFileWriter::write(SSH_AUTHORIZED_KEY_PATH, key, FileAccess::Secret)) {
        logger.zqError("Error, unable to open %s ", SSH_AUTHORIZED_KEY_PATH.c_str());
        return ExecStatus::Failed;
    }
    return ExecStatus::Done;
}

int ExecHandler::enableDropbearSSH() {
    logger.zqDebug(" ****sshEnable**** ");
    // A result of 0 counts as success, here and in removeSSHKey().
    if (CommandRunner::runFixed(kStartSocketCommand) != 0) {
        logger.zqError("ExecHandler::sshEnable failed to start ssh service");
        return ExecStatus::Failed;
    }
    return ExecStatus::Done;
}

int ExecHandler::disableDropbearSSH(const std::string& mode, std::string& response) {
    logger.zqDebug("ExecHandler::disableDropbearSSH");
    const callBack::RebootHook reboot = callBack::Instance()->getRebootDevicePointer();
    // The comparison is exact. "reboot" calls the hook and returns without running the removal or
    // setting response; any other text, "Reboot" included, takes the removal path below.
    if (mode == kRebootMode) {
        reboot();
        return ExecStatus::Done;
    }
    if (removeSSHKey() != ExecStatus::Done) {
        response = "Failed to remove ssh public key";
        return ExecStatus::Failed;
    }
    // Stopping the socket ends the listening for new connections, not the sessions already open,
    // hence the advice to reboot.
    response = "Removed the ssh public key - device should be rebooted to kill active ssh sessions";
    return ExecStatus::Done;
}

// The key goes first and the socket is stopped second. Should the removal fail, the stop command
// is not run, and the caller gets Failed for either step; only the log tells which one it was.
int ExecHandler::removeSSHKey() {
    logger.zqDebug("ExecHandler::removeSSHKey");
    if (CommandRunner::runFixed(RM_SSH_KEY_CMD) != 0) {
        logger.zqError("Failed to remove ssh key");
        return ExecStatus::Failed;
    }
    if (CommandRunner::runFixed(kStopSocketCommand) != 0) {
        logger.zqError("Failed to stop service dropbear.socket");
        return ExecStatus::Failed;
    }
    return ExecStatus::Done;
}
