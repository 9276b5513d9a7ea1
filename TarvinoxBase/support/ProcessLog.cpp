// The process's one log, for programs that need no log of their own making: unit tests
// and fuzz targets link this object.
#include "TarvinoxLog.h"

TarvinoxLog g_Log;
