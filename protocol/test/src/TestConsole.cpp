#include "TestConsole.h"

#include <iostream>
#include <string>

uint32_t g_uAll = 0;
uint32_t g_uPrompt = 0;
uint32_t g_uSeries = 0;
uint32_t g_uIPAddr = 0;
uint16_t g_usIPPort = 0;
void (*g_runUnitTest)(UnitTest test) = RunUnitTest;

namespace {

/// One line of standard input; end of input or an error gives an empty line, and the
/// stream is ready for the next question.
std::string ReadAnswer() {
    std::string line;
    std::getline(std::cin, line);
    std::cin.clear();
    return line;
}

}  // namespace

void RunUnitTest(UnitTest test) {
    test();
}

void QueryTestRun(const char* question, UnitTest test) {
    if (g_uAll == 0) {
        std::cout << question << " (y/N) ";
        const std::string answer = ReadAnswer();
        if (answer != "y" && answer != "Y") return;
    }
    g_runUnitTest(test);
}

void Prompt() {
    if (g_uPrompt == 0) return;
    std::cout << "Press ENTER to continue. ";
    ReadAnswer();
}

void WriteRule() {
    std::cout << std::string(72, '-') << '\n';
}
