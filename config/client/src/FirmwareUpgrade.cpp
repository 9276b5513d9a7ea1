/*
 * Drives a firmware upgrade through exec calls that share one command and differ in their path
 * word: one starts the upgrade from a file, one turns progress reports on, one swaps partitions.
 * Progress then arrives through the callback subscribed on the API object, not through a return
 * value.
 */
#include "FirmwareUpgrade.h"

#include "CfgStatus.h"
#include "ConfigConstants.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("FirmwareUpgradeLog");

const char* const kUpgradeCommand = "fw_upgrade";
const char* const kStartPath = "startUpgrade";
const char* const kProgressPath = "fwUpgradeProgress";
const char* const kSwapPath = "swap";
const char* const kProgressFilter = "FirmwareUpdateStatus";

// The partitions the swap answers with.
const char* const kFirstPartition = "1";
const char* const kSecondPartition = "2";

}  // namespace

FirmwareUpgrade::FirmwareUpgrade(cmAPI* api) : BaseCfgAPI(api, KEY_UPGRADE) {
    logger.zqInfo("***FirmwareUpgrade::FirmwareUpgrade***");
}

FirmwareUpgrade::FirmwareUpgrade() : BaseCfgAPI(KEY_UPGRADE) {}

FirmwareUpgrade::~FirmwareUpgrade() = default;

int FirmwareUpgrade::buildCommand(std::string&) {
    return CfgStatus::NOTHING_TO_DO;
}

int FirmwareUpgrade::parseCommand(std::string) {
    return CfgStatus::NOTHING_TO_DO;
}

int FirmwareUpgrade::refresh() {
    return CfgStatus::NOTHING_TO_DO;
}

int FirmwareUpgrade::start(std::string file) {
    // An empty name is turned down before anything is sent, with its own code so the caller can
    // tell it from a failed call.
    if (file.empty()) {
        logger.zqError("FileName is empty");
        return EMPTY_FILE_NAME;
    }
    int status = CfgStatus::FAILED;
    std::string response;
    if (sendExec(status, kUpgradeCommand, kStartPath, file, response) != CfgStatus::OK) {
        logger.zqError("Unable to successfully send exec command: %s", response.c_str());
        // Returns status, not a fixed FAILED, so a code filled in by the call reaches the caller;
        // if none was, the initial FAILED does.
        return status;
    }
    if (status == CfgStatus::OK) logger.zqInfo("FW uprade Started file: %s", file.c_str());
    return status;
}

void FirmwareUpgrade::setUpdateCallback(cmAPICallback callback) {
    if (callback == nullptr) {
        logger.zqError("Function Call back is NULL");
        return;
    }
    int status = CfgStatus::FAILED;
    std::string response;
    // Reporting is requested before the callback is subscribed, so when the request fails the
    // callback is not registered. The subscription uses _api directly, which must therefore point
    // to a live object.
    if (sendExec(status, kUpgradeCommand, kProgressPath, "", response) != CfgStatus::OK) {
        logger.zqError("Unable to successfully send exec command setUpdateCallback(): %s",
                       response.c_str());
        return;
    }
    if (status == CfgStatus::OK) logger.zqInfo("FW Progress Started");
    if (_api->eventSubscription(KEY_FW_UPGRADE_UID, kProgressFilter, callback) != CfgStatus::OK) {
        logger.zqError("Unable to successfully subscribe to firmware upgrade status: %s",
                       response.c_str());
    }
}

int FirmwareUpgrade::swap() {
    int status = CfgStatus::FAILED;
    std::string response;
    // Stays FAILED unless the call succeeds and the response is exactly "1" or "2". A response of
    // "2" gives 2, while "2\n" or an empty text leaves FAILED.
    int result = CfgStatus::FAILED;
    if (sendExec(status, kUpgradeCommand, kSwapPath, "", response) == CfgStatus::OK) {
        // The daemon answers status 0 with the selected partition as its response text.
        if (response == kFirstPartition) result = 1;
        if (response == kSecondPartition) result = 2;
    }
    logger.zqInfo("FW Upgrade Swap return: %d", result);
    return result;
}
