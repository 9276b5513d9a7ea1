/*
 * Drives the test program from its command line. After a banner with facts about the build, it
 * either passes three parameters to the wire protocol test or turns option words into global flags
 * and runs the test groups. Every path returns 0, so the exit status says nothing about failed
 * checks or rejected arguments.
 */
#include "TestProgram.h"

#include <climits>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <string>

#include "TarvinoxVersion.h"
#include "TestConsole.h"
#include "TestGroups.h"

// Texts the build chooses: the revision pair of the "Git:" line and the build host.
#ifndef BRENDIQ_REVISION
#define BRENDIQ_REVISION ""
#endif
#ifndef BRENDIQ_REVISION_DETAIL
#define BRENDIQ_REVISION_DETAIL ""
#endif
#ifndef BRENDIQ_BUILD_HOST
#define BRENDIQ_BUILD_HOST ""
#endif

namespace {

// The choice is made by the compiler's target macros, so it names the processor built for.
const char* ProcessorFamily() {
#if defined(__x86_64__) || defined(__i386__)
    return "Intel/AMD";
#elif defined(__arm__) || defined(__aarch64__)
    return "ARM";
#else
    return "unknown";
#endif
}

void WriteSize(const char* label, size_t size) {
    // setw affects only the next item written, which is the size, so one-digit and two-digit
    // values line up.
    std::cout << label << std::setw(2) << size << " Bytes" << '\n';
}

void WriteBanner() {
    std::cout << "Tarvinox Unit Test Suite Version " << TarvinoxVersionText() << '\n';
    std::cout << "Git:  " << BRENDIQ_REVISION << " (" << BRENDIQ_REVISION_DETAIL << ")" << '\n';
    std::cout << "Host: " << BRENDIQ_BUILD_HOST << '\n' << '\n';
    WriteRule();
    std::cout << "Build: " << sizeof(void*) * CHAR_BIT << "-bit " << "UNIX/Linux" << " on "
              << ProcessorFamily() << '\n'
              << '\n';
    WriteSize("sizeof( char )      ", sizeof(char));
    WriteSize("sizeof( int )       ", sizeof(int));
    WriteSize("sizeof( short )     ", sizeof(short));
    WriteSize("sizeof( long )      ", sizeof(long));
    WriteSize("sizeof( long long ) ", sizeof(long long));
    std::cout << '\n';
}

/// An option word: the flag it sets and the line that confirms it.
struct Option {
    const char* word;
    // Points at the global itself, which also serves to detect a repeated word.
    uint32_t* flag;
    const char* confirmation;
};

const Option kOptions[] = {
    {"all", &g_uAll, "ALL:    All test groups will be run."},
    {"prompt", &g_uPrompt, "PROMPT: User will be prompted to press a key between tests."},
    {"series", &g_uSeries, "SERIES: Pseudo-number algorithm will be tested for series-length."},
};

/// Sets the flag of each argument and confirms it; false when any was a duplicate or
/// unknown.
bool ReadOptions(int argc, char** argv) {
    // A bad argument does not stop the loop, so one run reports them all. For "all all" the first
    // word sets g_uAll to 1, and the second finds it non-zero and counts as a duplicate.
    bool valid = true;
    for (int i = 1; i < argc; ++i) {
        const Option* option = nullptr;
        for (const Option& candidate : kOptions) {
            // The whole word must match, in lower case.
            if (std::strcmp(argv[i], candidate.word) == 0) option = &candidate;
        }
        if (option == nullptr) {
            std::cout << "Invalid argument entered: " << argv[i] << '\n';
            valid = false;
        } else if (*option->flag != 0) {
            std::cout << "Duplicate argument entered: " << argv[i] << '\n';
            valid = false;
        } else {
            *option->flag = 1;
            std::cout << option->confirmation << '\n';
        }
    }
    return valid;
}

}  // namespace

int RunTestProgram(int argc, char** argv) {
    WriteBanner();
    // Recognised only as the first argument; in a later place the word reaches ReadOptions and is
    // rejected as invalid.
    if (argc > 1 && std::strcmp(argv[1], "compliance") == 0) {
        // Five counts the program name, the word itself and the three parameters; further
        // arguments are ignored.
        if (argc < 5) {
            std::cout << "Compliance testing requires subject-name, IP and port parameters."
                      << '\n';
        } else {
            TestWireProtocol(argv[2], argv[3], argv[4]);
        }
        return 0;
    }
    WriteRule();
    std::cout << "Options:" << '\n' << '\n';
    if (argc <= 1) {
        std::cout << "No command line options specified." << '\n' << '\n';
    } else {
        const bool valid = ReadOptions(argc, argv);
        std::cout << '\n';
        // One bad option ends the run before any group starts, even if other options were
        // accepted.
        if (!valid) return 0;
    }
    RunTestGroups();
    return 0;
}
