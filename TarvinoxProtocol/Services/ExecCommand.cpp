/*
 * Writes and reads the "exec" message and turns it into the preset kind that its command names.
 * Reading fills the parameters from a JSON object; Transform then builds the matching preset and
 * copies parameters and parms into it. A message constructed with a command word carries that
 * command from the start and does not look for one in the text.
 */
#include "ExecCommand.h"

#include <strings.h>

#include <memory>

#include "ClearPreset.h"
#include "HoldsNul.h"
#include "JsonText.h"
#include "RecallPreset.h"
#include "StorePreset.h"

namespace Tarvinox {

const char* const ExecCommand::kPath = "path";
const char* const ExecCommand::kCommand = "command";
const char* const ExecCommand::kError = "error";

namespace {

const char* const* ExecCommandParameterNames() {
    // The list is static because the pointer to it outlives this call; the null entry ends it.
    static const char* const parameterNames[] = {ExecCommand::kPath, ExecCommand::kCommand, ExecCommand::kError,
                                                 nullptr};
    return parameterNames;
}

/// The preset kind a command names, or null.
ExecCommand* NewPreset(const char* command) {
    // Case does not matter, so "STORE" gives a StorePreset too. The caller owns the new object.
    if (strcasecmp(command, "store") == 0) return new StorePreset();
    if (strcasecmp(command, "recall") == 0) return new RecallPreset();
    if (strcasecmp(command, "clear") == 0) return new ClearPreset();
    return nullptr;
}

}  // namespace

ExecCommand::ExecCommand() : ParameterContainer(ExecCommandParameterNames()) {}

ExecCommand::ExecCommand(const char* command) : ParameterContainer(ExecCommandParameterNames()), _presetWord(true) {
    SetParameter(kCommand, command);
}

std::string ExecCommand::ToNetworkFormat(bool isCommand) const {
    Json::Value object(Json::objectValue);
    for (const char* name : {kCommand, kPath, kError}) {
        if (HasValue(*this, name)) object[name] = GetParameter(name);
    }
    ToNetworkParms(object);
    // Every kind goes out as "exec"; its "command" tells the kind.
    std::string line = isCommand ? "exec " : "@exec ";
    return line + JsonText::Compact(object);
}

bool ExecCommand::FromNetworkFormat(bool, const std::string& text, std::string& error) {
    Json::Value root;
    if (!ParseJson(text, root, error)) return false;
    if (!root.isObject()) {
        error = "JSON parameters are not an object.";
        return false;
    }
    // Lookups go through a const reference: on a const value an absent member reads as null, where
    // a non-const one would insert it.
    const Json::Value& object = root;
    // A preset's own word ("store", "recall", "clear") is its command; only "exec" names one.
    if (!_presetWord) {
        const Json::Value& command = object["command"];
        if (!command.isString() || HoldsNul(command.asString())) {
            error = "command is required.";
            return false;
        }
        SetParameter(kCommand, command.asString().c_str());
    }
    // A preset name holding a NUL is no name: the store or recall is refused as without one.
    const Json::Value& path = object["path"];
    if (path.isString() && !HoldsNul(path.asString())) SetParameter(kPath, path.asString().c_str());
    // Without "arguments" this call still happens and receives a JSON null.
    FromNetworkParms(object["arguments"]);
    return true;
}

// Returns a new message owned by the caller, or null when there is no command or it names no
// preset kind; this message stays unchanged.
Message* ExecCommand::Transform() {
    if (!HasValue(*this, kCommand)) return nullptr;
    std::unique_ptr<ExecCommand> preset(NewPreset(GetParameter(kCommand)));
    if (!preset) return nullptr;
    preset->SetIsReply(GetIsReply());
    for (const MessageParameter& parameter : GetParameters()) {
        // This also copies the command as the peer spelled it, over the one the preset was
        // constructed with.
        preset->SetParameter(parameter.ParameterName().c_str(), parameter.ParameterValue(0));
    }
    preset->SetParms(GetNamedParms());
    preset->SetParms(GetOrderedParms());
    return preset.release();
}

}  // namespace Tarvinox

Tarvinox::Message* CreateExecCommand() {
    return new Tarvinox::ExecCommand();
}
