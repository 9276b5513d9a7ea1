// galvesk: a protocol device that serves its descriptor's parameter model, with a console
// on standard input. Exit status 0 after "exit", "quit", SIGINT or SIGTERM; 255 when it
// cannot start.
#include "Galvesk.h"
#include "ITarvinoxDriver.h"
#include "StopSignals.h"
#include "TarvinoxLog.h"
#include "TarvinoxStatus.h"

TarvinoxLog g_Log;

int main(int argc, char** argv) {
    // Before any thread starts, so that only the console's wait takes them.
    StopSignals stopSignals;
    Galvesk galvesk;
    if (galvesk.Initialize(argc, argv) == kTarvinoxFailure) {
        Tarvinox::DestroyDriver();
        return -1;
    }
    galvesk.RunConsole(stopSignals);
    galvesk.Finalize();
    return 0;
}
