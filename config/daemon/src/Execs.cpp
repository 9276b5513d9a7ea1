/*
 * Turns a JSON command object into calls of handler functions, looked up by member name in a table
 * that the constructor fills. validateCommand checks the command's text against the exec schema,
 * while processCommand runs the parsed object. Neither calls the other, so a caller that wants the
 * check has to run validateCommand first and stop when it fails.
 */
#include "Execs.h"

#include <mutex>
#include <vector>

#include "ConfigConstants.h"
#include "DaemonStatus.h"
#include "ExecHandlers.h"
#include "SchemaCheck.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("Execs");

}  // namespace

Execs* Execs::m_pInstance = nullptr;

Execs* Execs::Instance() {
    // Threads that race for the first call wait here until one of them has built the instance and
    // its table.
    static std::once_flag created;
    std::call_once(created, [] { m_pInstance = new Execs(); });
    return m_pInstance;
}

std::string Execs::schemaPath() {
    return SCHEMA_DIR + "execSchema.json";
}

Execs::Execs() {
    logger.zqDebug("  ******Execs fired******");
    mapCommandToFunction();
}

Execs::~Execs() = default;

void Execs::mapCommandToFunction() {
    m_commandMap["ssh_debug"] = ssh_enable;
    m_commandMap["reset_device"] = reset_device;
    m_commandMap["log_level"] = log_level;
    m_commandMap["fw_upgrade"] = fw_upgrade;
    m_commandMap["import_config"] = import_config;
    m_commandMap["export_config"] = export_config;
}

// Swaps the handler of a word already in the table; an unknown word adds nothing and gives false.
bool Execs::replaceHandler(const std::string& word, ExecCommandHandler handler) {
    const auto found = m_commandMap.find(word);
    if (found == m_commandMap.end()) return false;
    found->second = handler;
    return true;
}

int Execs::validateCommand(const char* text) {
    using Outcome = SchemaCheckResult::Outcome;
    logger.zqInfo("Importing exec schema for validation");
    const SchemaCheckResult result = SchemaCheck::check(schemaPath(), text);
    switch (result.outcome) {
    case Outcome::Valid:
        logger.zqInfo("CONFIG has passed schema validator. CONTINUE...");
        return ExecStatus::Done;
    case Outcome::SchemaMissing:
        // Commands reach the device's files and its reboot: none runs unchecked.
        logger.zqError("Error opening exec sink schema file. Validation has not been performed");
        return ExecStatus::Failed;
    case Outcome::SchemaNotJson:
        logger.zqError("SINK SCHEMA has parse error- %s", result.parseError.c_str());
        return ExecStatus::Failed;
    case Outcome::TextNotJson:
        logger.zqError("CONFIG has a parse error");
        return ExecStatus::Failed;
    // The one outcome that leaves the switch: the lines below log where schema and document
    // disagree.
    case Outcome::Invalid:
        break;
    }
    logger.zqError("Invalid schema: %s\n", result.schemaLocation.c_str());
    logger.zqError("Invalid keyword: %s\n", result.keyword.c_str());
    logger.zqError("Invalid document: %s\n", result.documentLocation.c_str());
    logger.zqError("EXEC DID NOT PASS schema validator...");
    return ExecStatus::Failed;
}

// Null counts as an empty command and succeeds; an array, string or number fails. Members run in
// JsonCpp's sorted name order, not the order written: given log_level and fw_upgrade, fw_upgrade
// runs first. The handlers share one response, so a later one can overwrite an earlier one's text.
int Execs::processCommand(Json::Value command, std::string& response) {
    if (!command.isObject()) return command.isNull() ? ExecStatus::Done : ExecStatus::Failed;
    const std::vector<std::string> words = command.getMemberNames();
    for (const std::string& word : words) {
        const auto found = m_commandMap.find(word);
        if (found == m_commandMap.end()) {
            logger.zqWarn("Member: %s is unknown or unsupported. Ignored/removed.", word.c_str());
            // Ends the whole command: words sorted after this one do not run, and the effects of
            // those before it stay.
            return ExecStatus::Failed;
        }
        if (found->second(command[word], response) != 0) {
            logger.zqError("Something went wrong for this key: %s", word.c_str());
            return ExecStatus::Failed;
        }
    }
    return ExecStatus::Done;
}
