/*
 * Both overloads ignore the path, command and arguments and overwrite the reply with the same
 * text, so nothing is run and no call reports failure.
 */
#include "FakeExecCommand.h"

namespace testdevice {

namespace {

const char* const kAnswer = "command completed";

}  // namespace

bool FakeExecCommand::Execute(const char*, const std::string&, const std::vector<std::string>&, std::string& reply) {
    reply = kAnswer;
    return true;
}

bool FakeExecCommand::Execute(const char*, const std::string&, const std::map<std::string, std::string>&,
                              std::string& reply) {
    reply = kAnswer;
    return true;
}

}  // namespace testdevice
