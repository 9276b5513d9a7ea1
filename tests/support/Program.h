#pragma once

#include <string>
#include <vector>

namespace zqtest {

/// What a program that ran to its end left behind.
struct ProgramResult {
    int status = -1;     ///< exit status; 128 + signal when a signal ended it; -1 when it
                         ///< could not be started or was killed at the deadline
    std::string output;  ///< its standard output
    std::string errors;  ///< its standard error
};

/// Runs `argv` (argv[0] searched in PATH, no shell) with /dev/null as standard input and
/// waits at most `timeoutMs`; a program still running then is killed.
ProgramResult runProgram(const std::vector<std::string>& argv, int timeoutMs = 30000);

/// The status waitpid() reported as runProgram() gives it.
int exitStatusOf(int waitStatus);

}  // namespace zqtest
