#pragma once

// The daemon's command line: -b/--background (no effect), -d/--debug, -f/--file <file>,
// -h/--help. Any option the parser does not accept (an unknown one, or -f without its
// file) asks for the usage text, like -h.

#include <string>
#include <vector>

class CommandLine {
public:
    /// What the daemon does with the command line.
    enum class Action {
        Run,       ///< start serving
        ShowHelp,  ///< print the usage text and end with status 0
    };

    /// Reads argv with the long-option parser (which reports a bad option on standard
    /// error itself). Logs "Using config file: %s" for each -f and, when the daemon is to
    /// run, "Ignoring non-option ARGV-elements: %s" for arguments left after the options.
    static CommandLine parse(int argc, char** argv);

    /// The usage text, without the line feed that printing it adds.
    static const char* usage();

    Action action = Action::Run;
    std::string configFile;  ///< the last -f file; empty without -f
    bool debug = false;
    std::vector<std::string> surplus;  ///< arguments that are not options, in order
};
