// For fuzz targets of code that logs through g_Log: it writes nothing, anywhere, so that
// the refusals the inputs provoke cost no time.
#include <cstdint>

#include "TarvinoxLog.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_Log._level = TarvinoxLog::kSilent;
    g_Log._consoleEcho = false;
    g_Log._fileLogging = false;
    return 0;
}
