// Run by ProcessLog.ProgramWithItsOwnLogExitsCleanly: a program with its own g_Log that
// logs through it from library objects, then returns to a normal exit. The lines go to
// the pre-start file in the current folder.
#include <string>

#include "NetworkInfo.h"
#include "TarvinoxLog.h"

int main() {
    g_Log._consoleEcho = false;
    g_Log._level = TarvinoxLog::kDebug;
    Tarvinox::NetworkInfo info;
    info.SetIPAddress(std::string("not an address"));
    g_Log.Write("TQ0000I child done");
    return 0;
}
