// testdevice: a device made of the protocol library alone, to be driven from outside.
// The driver with a parameter storage over a model file, small fakes of the program's
// discovery information and device state, the library's file system rooted in the
// working directory, and the library's IO thread. Runs until SIGTERM or SIGINT, or the
// console line "exit" on standard input. A test tool; never installed.
//
//   testdevice ADDRESS PORT SUBNET-MASK MODEL-FILE [DISCOVERY-OPTION...]
//
// The discovery options are DiscoverySettings'.
// The tick options (--stayalive, --keepalive) are TickSettings'.
// Prints "testdevice listening" on standard output once the sockets are bound. The log is
// off unless the environment names a level in TESTDEVICE_LOG_LEVEL (0-7; lines go to
// standard output). TESTDEVICE_VALUE_LOG names the value-change log file, when set. Exit
// status 0 after a signal or "exit", 1 when it cannot start, 2 for bad arguments.


#include <cstdlib>
#include <optional>
#include <iostream>
#include <string>
#include <thread>

#include "ConnectCommand.h"
#include "ConsoleCommands.h"
#include "DeviceStateConsole.h"
#include "DiscoveryEvents.h"
#include "DiscoverySettings.h"
#include "FakeCommandInterface.h"
#include "FakeDeviceState.h"
#include "FakeDiscoInfo.h"
#include "FakeExecCommand.h"
#include "FileTransferConsole.h"
#include "ITarvinoxDriver.h"
#include "LogRowConsole.h"
#include "StopSignals.h"
#include "TarvinoxLog.h"
#include "TestFiles.h"
#include "TickSettings.h"

TarvinoxLog g_Log;

namespace {

int Usage() {
    std::cerr << "usage: testdevice ADDRESS PORT SUBNET-MASK MODEL-FILE [--role=client|server|proxy] [--class=TEXT]"
                 " [--name=TEXT] [--guid=TEXT] [--mac=MAC] [--senddisco=ADDRESS,ATTEMPTS,INTERVAL] [--discovery]\n";
    return 2;
}

bool ReadPort(const std::string& text, uint16_t& port) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long value = std::stoul(text);
    if (value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

/// Reads console lines until "exit", which ends the program as SIGTERM does. At the end
/// of the input it stops reading; the program then waits for a signal.
void ReadConsole(testdevice::ConsoleCommands* console) {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!console->Handle(line)) {
            StopSignals::Raise();
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    uint16_t port = 0;
    testdevice::DiscoverySettings discovery;
    testdevice::TickSettings tick;
    if (argc >= 5 && !tick.Take(argc, argv, 5)) return Usage();
    if (argc < 5 || !ReadPort(argv[2], port) || !discovery.Read(argc - 5, argv + 5)) return Usage();
    const std::optional<std::string> model = zqtest::fileContent(argv[4]);
    if (!model) {
        std::cerr << "testdevice: cannot read " << argv[4] << "\n";
        return 1;
    }

    g_Log._fileLogging = false;
    g_Log._consoleEcho = false;
    if (const char* level = std::getenv("TESTDEVICE_LOG_LEVEL")) {
        g_Log._level = static_cast<unsigned int>(std::atoi(level));
        g_Log._consoleEcho = true;
    }

    // Every thread leaves SIGINT and SIGTERM to the main thread's wait.
    StopSignals stopSignals;

    Tarvinox::ITarvinoxDriver* driver = Tarvinox::CreateDriver();
    if (!driver->AddListener(argv[1], port, argv[3])) {
        Tarvinox::DestroyDriver();
        return Usage();
    }
    testdevice::FakeDiscoInfo discoInfo(discovery.className, discovery.name, discovery.guid);
    testdevice::FakeDeviceState deviceState(std::cout);
    Tarvinox::IStorage* storage = nullptr;
    try {
        storage = driver->CreateJSONStorage(*model);
    } catch (const std::exception& e) {
        std::cerr << "testdevice: unusable model: " << e.what() << "\n";
        Tarvinox::DestroyDriver();
        return 1;
    }
    if (!driver->InitDriver(&discoInfo, storage, &deviceState, driver->CreateFileSystem())) {
        std::cerr << "testdevice: InitDriver failed\n";
        Tarvinox::DestroyDriver();
        return 1;
    }

    if (const char* valueLog = std::getenv("TESTDEVICE_VALUE_LOG")) driver->SetFolderPath(valueLog);
    testdevice::FakeCommandInterface commandInterface(std::cout);
    testdevice::FakeExecCommand execCommand;
    driver->CreateCommandInterface({&commandInterface}, &commandInterface, &execCommand);
    // The library's own hooks over the common configuration under /configuration/device.
    Tarvinox::DiscoveryEvents discoveryEvents(&g_Log, true, Tarvinox::kNoConnection, Tarvinox::kNoConnection,
                                              "/configuration/device", &discoInfo, storage, driver);
    tick.Apply(*driver);
    discovery.Apply(*driver, &discoveryEvents, argv[1], port, argv[3]);

    const std::shared_ptr<std::thread> io = Tarvinox::StartDriverThread(driver);
    std::cout << "testdevice listening on " << argv[1] << " port " << port << std::endl;
    testdevice::ConsoleCommands console(std::cout);
    testdevice::DeviceStateConsole deviceStateConsole(*driver, deviceState, std::cout);
    console.AddLines([&deviceStateConsole](const std::string& line) { return deviceStateConsole.Handle(line); });
    console.AddLines([](const std::string& line) { return testdevice::ConnectCommand::Handle(line, std::cout); });
    testdevice::FileTransferConsole fileTransferConsole(*driver, deviceState, std::cout);
    console.AddLines([&fileTransferConsole](const std::string& line) { return fileTransferConsole.Handle(line); });
    testdevice::LogRowConsole logRowConsole(*driver, std::cout);
    console.AddLines([&logRowConsole](const std::string& line) { return logRowConsole.Handle(line); });
    std::thread(ReadConsole, &console).detach();

    stopSignals.Wait();
    Tarvinox::DestroyDriver();
    io->join();
    return 0;
}
