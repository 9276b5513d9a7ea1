#pragma once

#include <map>
#include <string>
#include <vector>

#include "IExecCommand.h"

namespace testdevice {

/// The test device's executor of "exec": every command succeeds with the answer
/// "command completed".
class FakeExecCommand : public Tarvinox::IExecCommand {
public:
    bool Execute(const char* path, const std::string& command, const std::vector<std::string>& arguments,
                 std::string& reply) override;
    bool Execute(const char* path, const std::string& command, const std::map<std::string, std::string>& arguments,
                 std::string& reply) override;
};

}  // namespace testdevice
