#pragma once

// The one way the configuration stack runs programs.
//
// A value that came from a configuration change, a bus call or a file never goes into a
// shell line: such commands run as a program with an argument vector, where shell
// metacharacters are plain text. Only fixed command texts written into the program (the
// constants of ConfigConstants.h) run through the shell.
//
// Every command has a time limit (timeLimit(), or queryLimit() for one a query runs) and
// runs as the leader of a process group of its own. At the limit the whole group ends
// (SIGKILL), what it started and what still holds its output included, and the call returns
// TIMED_OUT; a command whose output is read and passes MAX_OUTPUT_BYTES ends the same way,
// with OUTPUT_TOO_LARGE. Its caller handles either as any failure of the command. endAll()
// ends the groups of the commands running when the process exits.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

class CommandRunner {
public:
    CommandRunner() = delete;

    /// Results besides the program's own exit status (0..255).
    static constexpr int NOT_STARTED = -1;       ///< the program could not be started
    static constexpr int ABNORMAL_END = -2;      ///< it ended by a signal or was lost
    static constexpr int TIMED_OUT = -3;         ///< it was ended at its time limit
    static constexpr int OUTPUT_TOO_LARGE = -4;  ///< it was ended past MAX_OUTPUT_BYTES

    /// The time limit of a command unless the environment sets another: long enough for
    /// an ifup waiting for DHCP and a service restart waiting for systemd's own limit.
    static constexpr std::chrono::seconds DEFAULT_LIMIT{90};
    /// The environment variable that sets another limit: whole seconds from 1 to
    /// MAX_LIMIT (tests shorten it); any other value leaves DEFAULT_LIMIT.
    static constexpr const char* LIMIT_VARIABLE = "ZQ_COMMAND_LIMIT";
    static constexpr std::chrono::seconds MAX_LIMIT{120};
    /// The limit of a command started now.
    static std::chrono::seconds timeLimit();
    /// The limit of a command that a query runs (a report of the time service): a query
    /// only reads, and the daemon answers one call at a time, so that a client polling it
    /// must not keep it busy for minutes.
    static constexpr std::chrono::seconds QUERY_LIMIT{5};
    /// The limit of such a command started now: QUERY_LIMIT, or timeLimit() when shorter.
    static std::chrono::seconds queryLimit();

    /// The most output of a command that is read: far above what any tool of the device
    /// prints.
    static constexpr size_t MAX_OUTPUT_BYTES = 1024 * 1024;

    /// Runs `argv[0]` (searched in PATH when it holds no "/") with `argv` as its arguments,
    /// no shell involved, and waits for it, at most timeLimit(). Returns its exit status,
    /// NOT_STARTED, ABNORMAL_END or TIMED_OUT (OUTPUT_TOO_LARGE where output is read).
    static int run(const std::vector<std::string>& argv);
    /// As run(), and `output` receives everything the program wrote to its standard output
    /// (until the limit: the command has not ended before every process holding its output
    /// closed it; at most MAX_OUTPUT_BYTES).
    static int run(const std::vector<std::string>& argv, std::string& output);

    /// Runs a fixed command text with "/bin/sh -c" and waits for it. Same results as run().
    static int runFixed(const std::string& command);
    /// As runFixed(), and `output` receives everything the command wrote to its standard
    /// output (at most MAX_OUTPUT_BYTES).
    static int runFixed(const std::string& command, std::string& output);
    /// As runFixed() with output, within `limit` instead of timeLimit().
    static int runFixed(const std::string& command, std::string& output,
                        std::chrono::seconds limit);

    /// Ends the process group of every command running now and of any started later (it
    /// ends at once). Async-signal-safe: for the process's exit paths and signal handlers.
    static void endAll();
};
