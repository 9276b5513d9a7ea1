// For the fuzz targets of the protocol side: the code under test says nothing, anywhere,
// so that the refusals the inputs provoke cost no time and libFuzzer's own report stays
// readable. g_Log is off, and so is the console stream on which some refusals are printed.
#include <cstdint>
#include <iostream>

#include "TarvinoxLog.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_Log._level = TarvinoxLog::kSilent;
    g_Log._consoleEcho = false;
    g_Log._fileLogging = false;
    std::cout.setstate(std::ios::badbit);
    return 0;
}
