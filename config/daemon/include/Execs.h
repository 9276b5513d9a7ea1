#pragma once

// The exec command table: validates a command object against the command schema
// (execSchema.json) and runs the handler of its command word.

#include <map>
#include <string>

#include <json/value.h>

/// Handler of one command word: takes the command's inner object {path: parameter} and the
/// response text, returns 0 on success and any other value on failure.
typedef int (*ExecCommandHandler)(Json::Value command, std::string& response);

class Execs {
public:
    /// The one table of the process, created on the first call.
    static Execs* Instance();
    /// Path of the command schema.
    static std::string schemaPath();

    virtual ~Execs();
    Execs(const Execs&) = delete;
    Execs& operator=(const Execs&) = delete;

    /// Checks the command text against the command schema, read afresh: ExecStatus::Done
    /// when it passes; Failed when it does not, when it is not JSON, and when the schema is
    /// missing or broken (commands are never run unchecked).
    int validateCommand(const char* text);
    /// Runs the handler of each command word of `command` (exact, case-sensitive lookup).
    /// ExecStatus::Failed for a word the table does not hold or a handler that returned
    /// other than 0 (later words are not run); Done otherwise.
    int processCommand(Json::Value command, std::string& response);
    /// Fills the table; called once, by the constructor.
    void mapCommandToFunction();

private:
    /// The tests' way in: replaceHandler is theirs only.
    friend class ExecsTestSeam;

    Execs();
    /// Replaces the handler of a word the table holds; false for any other word.
    bool replaceHandler(const std::string& word, ExecCommandHandler handler);

    static Execs* m_pInstance;

    std::map<std::string, ExecCommandHandler> m_commandMap;
};
