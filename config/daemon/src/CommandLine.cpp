/*
 * Turns argv into a CommandLine value with one getopt_long pass and then collects the leftover
 * arguments; printing the usage text is left to the caller.
 */
#include "CommandLine.h"

#include <getopt.h>

#include "ZqLogger.h"

namespace {

CZqLogger logger("");

const char kUsage[] =
    "Usage: Corvane\n"
    "  -b,        --background:          Accepted and ignored (runs in the foreground)\n"
    "  -d,        --debug:               Set log level to debug\n"
    "  -f <file>, --file <file>:         Load <file> to configure the system\n"
    "  -h,        --help:                Show help\n";

}  // namespace

const char* CommandLine::usage() {
    return kUsage;
}

CommandLine CommandLine::parse(int argc, char** argv) {
    // With a null flag, getopt_long returns the last field, so --debug and -d reach the same case.
    static const option kOptions[] = {
        {"background", no_argument, nullptr, 'b'},
        {"debug", no_argument, nullptr, 'd'},
        {"help", no_argument, nullptr, 'h'},
        {"file", required_argument, nullptr, 'f'},
        {nullptr, 0, nullptr, 0},
    };
    CommandLine line;
    optind = 0;  // a full fresh scan, also when the parser ran before in this process
    for (;;) {
        const int option = getopt_long(argc, argv, "bdf:h", kOptions, nullptr);
        if (option == -1) break;
        switch (option) {
        case 'b':
            break;
        case 'd':
            line.debug = true;
            break;
        case 'f':
            line.configFile = optarg;
            logger.zqWarn("Using config file: %s", optarg);
            break;
        // Takes 'h' and the '?' returned for a bad option; later options stay unread and surplus
        // empty, but an earlier -d or -f remains set.
        default:
            line.action = Action::ShowHelp;
            return line;
        }
    }
    std::string joined;
    // By default getopt_long moves non-options behind the options, so "a -d b" sets debug and
    // leaves a and b here.
    for (int i = optind; i < argc; ++i) {
        line.surplus.emplace_back(argv[i]);
        joined += argv[i];
        joined += ' ';
    }
    if (!line.surplus.empty())
        logger.zqWarn("Ignoring non-option ARGV-elements: %s", joined.c_str());
    return line;
}
