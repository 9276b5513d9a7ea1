#pragma once

#include <map>
#include <string>
#include <vector>

namespace Tarvinox {

/// The program's executor of "exec" and its preset kinds.
class IExecCommand {
public:
    /// A command with ordered arguments (or none). `path` is null when the request has
    /// none; `reply` starts empty. True with `reply` left empty is a plain success;
    /// otherwise the text in `reply` goes back as the answer's "arguments".
    virtual bool Execute(const char* path, const std::string& command, const std::vector<std::string>& arguments,
                         std::string& reply) = 0;
    /// The same with named arguments.
    virtual bool Execute(const char* path, const std::string& command,
                         const std::map<std::string, std::string>& arguments, std::string& reply) = 0;

protected:
    ~IExecCommand() = default;
};

}  // namespace Tarvinox
