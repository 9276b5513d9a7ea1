#pragma once

// The one way the configuration stack runs programs.
//
// A value that came from a configuration change, a bus call or a file never goes into a
// shell line: such commands run as a program with an argument vector, where shell
// metacharacters are plain text. Only fixed command texts written into the program (the
// constants of ConfigConstants.h) run through the shell.

#include <string>
#include <vector>

class CommandRunner {
public:
    CommandRunner() = delete;

    /// Results besides the program's own exit status (0..255).
    static constexpr int NOT_STARTED = -1;   ///< the program could not be started
    static constexpr int ABNORMAL_END = -2;  ///< it ended by a signal or was lost

    /// Runs `argv[0]` (searched in PATH when it holds no "/") with `argv` as its arguments,
    /// no shell involved, and waits for it. Returns its exit status, NOT_STARTED or
    /// ABNORMAL_END.
    static int run(const std::vector<std::string>& argv);
    /// As run(), and `output` receives everything the program wrote to its standard output.
    static int run(const std::vector<std::string>& argv, std::string& output);

    /// Runs a fixed command text with "/bin/sh -c" and waits for it. Same results as run().
    static int runFixed(const std::string& command);
    /// As runFixed(), and `output` receives everything the command wrote to its standard
    /// output.
    static int runFixed(const std::string& command, std::string& output);
};
