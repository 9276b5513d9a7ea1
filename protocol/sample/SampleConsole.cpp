/*
 * Each read is preceded by its own prompt, so the read that finds the input ended prompts too.
 */
#include "SampleConsole.h"

#include <string>

const char* const SampleConsole::kExitLine = "exit";

bool SampleConsole::ReadUntilExit(std::istream& in, std::ostream& out) {
    std::string line;
    for (;;) {
        out << ":" << std::flush;
        if (!std::getline(in, line)) return false;
        if (line == kExitLine) return true;
    }
}
