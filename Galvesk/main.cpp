// galvesk: a protocol device that serves its descriptor's parameter model, with a console
// on standard input. Exit status 0 after "exit", "quit", SIGINT or SIGTERM; 255 when it
// cannot start.
#include "Galvesk.h"
#include "ITarvinoxDriver.h"
#include "TarvinoxLog.h"
#include "TarvinoxStatus.h"

TarvinoxLog g_Log;

int main(int argc, char** argv) {
    Galvesk::HoldStopSignals();
    Galvesk galvesk;
    if (galvesk.Initialize(argc, argv) == kTarvinoxFailure) {
        Tarvinox::DestroyDriver();
        return -1;
    }
    galvesk.RunConsole();
    galvesk.Finalize();
    return 0;
}
