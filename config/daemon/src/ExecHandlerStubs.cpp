// Placeholders for the command handlers until each command is built: every one refuses.

#include "ExecHandlers.h"

#include "DaemonStatus.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("Execs");

// Logs the refused word and returns Failed, so Execs::processCommand stops at that word. The
// handlers below leave their response argument untouched, so the caller gets the status but no
// text explaining the refusal.
int notAvailable(const char* word) {
    logger.zqError("Command %s is not available", word);
    return ExecStatus::Failed;
}

}  // namespace

int ssh_enable(Json::Value, std::string&) {
    return notAvailable("ssh_debug");
}

int reset_device(Json::Value, std::string&) {
    return notAvailable("reset_device");
}

int log_level(Json::Value, std::string&) {
    return notAvailable("log_level");
}

int fw_upgrade(Json::Value, std::string&) {
    return notAvailable("fw_upgrade");
}

int import_config(Json::Value, std::string&) {
    return notAvailable("import_config");
}

int export_config(Json::Value, std::string&) {
    return notAvailable("export_config");
}
