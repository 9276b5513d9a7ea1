/*
 * Runs the daemon's export, import, reset and log level actions, each as a single exec call
 * instead of a stored setting. A public method pairs a fixed command with a path word and one
 * parameter, hands them to sendExec, and turns the outcome into a CfgStatus, a log line or both.
 * No configuration text is built or read here, so the build, parse and refresh hooks just answer
 * NOTHING_TO_DO.
 */
#include "DataManagementCfg.h"

#include "CfgStatus.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("DataManagementCfg");

// These words are sent as they stand, so their spelling and case must stay in step with what the
// daemon reads: export passes "ALL" while reset passes "all".
const char* const kExportCommand = "export_config";
const char* const kImportCommand = "import_config";
const char* const kResetCommand = "reset_device";
const char* const kLogLevelCommand = "log_level";
const char* const kExportPath = "current";
const char* const kExportParameter = "ALL";
const char* const kImportPath = "config";
const char* const kResetParameter = "all";
const char* const kLogLevelPath = "level";

// The word the daemon reads for a level; null for a value outside the enumeration.
const char* levelWord(DataManagementCfg::logger_level_t level) {
    // There is no default case, so a compiler can warn when an enumerator is added; a number cast
    // to the type that matches no case falls through to null.
    switch (level) {
    case DataManagementCfg::DMC_FATAL: return "fatal";
    case DataManagementCfg::DMC_ERROR: return "error";
    case DataManagementCfg::DMC_WARNING: return "warning";
    case DataManagementCfg::DMC_INFO: return "info";
    case DataManagementCfg::DMC_DEBUG: return "debug";
    }
    return nullptr;
}

}  // namespace

DataManagementCfg::DataManagementCfg(cmAPI* api) : BaseCfgAPI(api, "management") {
    logger.zqInfo("***DataManagementCfg::DataManagementCfg***");
}

DataManagementCfg::DataManagementCfg() = default;

DataManagementCfg::~DataManagementCfg() = default;

int DataManagementCfg::buildCommand(std::string&) {
    return CfgStatus::NOTHING_TO_DO;
}

int DataManagementCfg::parseCommand(std::string) {
    return CfgStatus::NOTHING_TO_DO;
}

int DataManagementCfg::refresh() {
    return CfgStatus::NOTHING_TO_DO;
}

int DataManagementCfg::exportConfig() {
    // Starting at FAILED makes a call that never fills status in count as a failure. Success needs
    // both the return value and status to be OK.
    int status = CfgStatus::FAILED;
    std::string response;
    if (sendExec(status, kExportCommand, kExportPath, kExportParameter, response) ==
            CfgStatus::OK &&
        status == CfgStatus::OK) {
        logger.zqInfo("DataManagementCfg::exportConfig(%s) succeeds: %s", kExportPath,
                      response.c_str());
        return CfgStatus::OK;
    }
    logger.zqError("DataManagementCfg::exportConfig(%s) %s", kExportPath, response.c_str());
    return CfgStatus::FAILED;
}

// The file name travels as the exec parameter while the path stays "config". Nothing here opens
// the file; the result rests on the answer alone.
int DataManagementCfg::importConfig(std::string file) {
    int status = CfgStatus::FAILED;
    std::string response;
    if (sendExec(status, kImportCommand, kImportPath, file, response) == CfgStatus::OK &&
        status == CfgStatus::OK) {
        logger.zqInfo("DataManagementCfg::importConfig(%s) succeeds: %s", file.c_str(),
                      response.c_str());
        return CfgStatus::OK;
    }
    logger.zqError("DataManagementCfg::importConfig(%s) failed because %s", file.c_str(),
                   response.c_str());
    return CfgStatus::FAILED;
}

// Nothing is returned, so the log line is the only trace of a failure here. RESET_FACTORY, for
// example, sends "reset_device", "factory" and "all".
void DataManagementCfg::reset(data_reset_t kind) {
    const char* path = resetToString(kind);
    int status = CfgStatus::FAILED;
    std::string response;
    if (sendExec(status, kResetCommand, path, kResetParameter, response) != CfgStatus::OK ||
        status != CfgStatus::OK) {
        logger.zqError("DataManagementCfg::reset(%s) failed because %s", path, response.c_str());
    }
}

int DataManagementCfg::setLogLevel(logger_level_t level) {
    const char* word = levelWord(level);
    // This check must stay ahead of sendExec, because making a string from a null pointer is
    // undefined behaviour.
    if (word == nullptr) {
        logger.zqError(
            "LogLevel is incorrect, expected: DMC_FATAL, DMC_ERROR, DMC_WARNING, DMC_INFO, "
            "DMC_DEBUG");
        return CfgStatus::FAILED;
    }
    int status = CfgStatus::FAILED;
    std::string response;
    return sendExec(status, kLogLevelCommand, kLogLevelPath, word, response);
}

const char* DataManagementCfg::ExportConfigToString(export_type_t type) {
    switch (type) {
    case EXPORT_CURRENT: return "current";
    case EXPORT_SINK: return "sink";
    }
    logger.zqError(
        "DataManagementCfg::ExportConfigToString enum was added without updating switch "
        "statement.");
    return "";
}

// The result points to a string literal, so callers may keep it and never free it.
const char* DataManagementCfg::resetToString(data_reset_t kind) {
    switch (kind) {
    case RESET_DEFAULT: return "default";
    case RESET_FACTORY: return "factory";
    }
    logger.zqError(
        "DataManagementCfg::resetToString enum was added without updating switch statement.");
    return "";
}
