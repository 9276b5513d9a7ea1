// The process's one log, for programs that need no log of their own making: unit tests
// and fuzz targets link this object.
#include "TarvinoxLog.h"

TarvinoxLog g_Log;

namespace {

/// Test programs check the lines their code logs, however fast they come: none is left out
/// here. The rate itself is tested on logs the tests make.
struct EveryLine {
    EveryLine() { g_Log._linesPerSecond = 0; }
};
const EveryLine kEveryLine;

}  // namespace
