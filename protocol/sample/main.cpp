// tollaver: the sample device of the control protocol. It serves the model file named on
// its command line as a device on the address and port given, takes part in discovery,
// and stops on the console line "exit", on SIGINT or on SIGTERM. When its standard input
// ends it keeps serving until a signal comes. What peers put keeps the device's default
// disk rule: a tenth of the disk free, the working directory within 256 MiB.
#include <iostream>
#include <thread>

#include "DiskRoom.h"
#include "SampleConsole.h"
#include "StopSignals.h"
#include "TarvinoxLog.h"
#include "TarvinoxSample.h"

TarvinoxLog g_Log;

int main(int argc, char** argv) {
    std::cout << "Tarvinox Sample Application" << std::endl;
    if (argc != 9) {
        std::cout << "Usage: tollaver <name> <guid> <mac> <subnet> <gateway> <ip> <port> <file>" << std::endl;
        return -1;
    }
    // Before the IO thread starts, so that no thread but this one takes the signals.
    StopSignals stopSignals;
    // What peers put keeps galvesk's default reserve and total for the working directory.
    DiskRoom::Device().KeepDefaults();
    Tarvinox::TarvinoxSample sample;
    if (!sample.Run(argv[1], argv[2], argv[3], argv[4], argv[5], argv[6], argv[7], argv[8])) return -1;

    // The console touches nothing of the device; left blocked in its read at the end.
    std::thread([]() {
        if (SampleConsole::ReadUntilExit(std::cin, std::cout)) StopSignals::Raise();
    }).detach();
    stopSignals.Wait();
    return 0;
}
