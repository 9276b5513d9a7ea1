// brendiq: unit tests of the program's sockets and threads and of the security library,
// group by group, and the protocol compliance test of a device.
#include <csignal>

#include "TarvinoxLog.h"
#include "TestProgram.h"

/// The program's one log; its settings are never changed.
TarvinoxLog g_Log;

int main(int argc, char** argv) {
    // A peer that goes away fails a send; it never ends the program.
    std::signal(SIGPIPE, SIG_IGN);
    return RunTestProgram(argc, argv);
}
