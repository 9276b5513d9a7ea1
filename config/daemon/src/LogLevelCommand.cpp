// "log_level": sets the level of every logger of the daemon at run time.

#include <cctype>
#include <string>
#include <utility>

#include "DaemonStatus.h"
#include "ExecHandler.h"
#include "ExecHandlers.h"
#include "ZqLogger.h"
#include "callBack.h"

namespace {

CZqLogger execsLogger("Execs");
CZqLogger logger("ExecHandler");

const char* const kLevel = "level";

// In the order in which a level word is compared.
const std::pair<const char*, int> kLevels[] = {
    {"ERROR", ZQ_LOG_ERROR}, {"WARNING", ZQ_LOG_WARN}, {"INFO", ZQ_LOG_INFO},
    {"DEBUG", ZQ_LOG_DEBUG}, {"FATAL", ZQ_LOG_FATAL},
};

}  // namespace

// When pathText() finds no level, the command fails and leaves response as the caller passed it. A
// level that setLogLevel() does not know is reported in response, spelled as it was received.
int log_level(Json::Value params, std::string& response) {
    execsLogger.zqDebug("  ******log_level fired******");
    std::string level;
    if (!ExecHandler::pathText(params, kLevel, &level)) return ExecStatus::Failed;
    if (ExecHandler().setLogLevel(level) != ExecStatus::Done) {
        response = "Error: Could not set Log Level to " + level;
        return ExecStatus::Failed;
    }
    response = "Log Level Set to " + level;
    return ExecStatus::Done;
}

int ExecHandler::setLogLevel(const std::string& level) {
    logger.zqDebug("ConfigManagerStubImpl::setLogLevel");
    std::string upper = level;
    // toupper() is undefined for negative values other than EOF, and a char above 127 is negative
    // where char is signed, hence the cast to unsigned char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& known : kLevels) {
        // The whole word must match: "warning" becomes "WARNING" and is found, while "warn"
        // becomes "WARN", matches no entry and ends at the error below.
        if (upper != known.first) continue;
        const std::string text = "ExecHandler::setLogLevel setting log level to: " + upper;
        logger.zqWarn("%s", text.c_str());
        zqLogSetRootLevel(known.second);
        // Broadcast only once the level is set, so an unknown word announces nothing.
        callBack::Instance()->getBroadcastPointer()(text);
        return ExecStatus::Done;
    }
    logger.zqError("Unable to set log level to %s", upper.c_str());
    return ExecStatus::Failed;
}
