// corvane: the configuration daemon. It serves com.velmor.video.ConfigManager on the
// system bus until it is killed or loses its bus connection; it does not fork or detach.
// Whenever it ends (a signal, a lost bus), the command it runs ends with it.

#include <csignal>
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <dbus-c++/dbus.h>

#include "CommandLine.h"
#include "CommandRunner.h"
#include "ConfigConstants.h"
#include "Corvane.h"
#include "DaemonLock.h"
#include "Privileges.h"
#include "ServiceDispatcher.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("");
ServiceDispatcher dispatcher;

const char* const BUILD_ID = "3502c17";
const char* const STARTED = "Corvane has started";

/// Exit statuses of the daemon.
struct ExitStatus {
    static constexpr int Done = 0;             ///< help shown, or the loop ended
    static constexpr int NoBus = 1;            ///< the system bus cannot be reached
    static constexpr int NameNotOwned = 2;     ///< another process owns the bus name
    static constexpr int BusLost = 3;          ///< the bus connection was lost while serving
    static constexpr int NoLock = 4;           ///< the daemon's lock cannot be taken
    static constexpr int NoServiceObject = -2;  ///< the service object could not be made
};

/// RequestName's answer when this connection became the name's primary owner.
constexpr uint32_t PRIMARY_OWNER = 1;

/// What the process's umask lets through of the modes the daemon, its sinks and the
/// programs they run create files and folders with: never write permission for group or
/// others, whatever umask the daemon was started with.
constexpr mode_t SERVICE_UMASK = 022;

// Asks the bus for the daemon's name, without flags: a running daemon keeps it.
uint32_t requestName(DBus::Connection& connection) {
    DBus::CallMessage call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "RequestName");
    DBus::MessageIter arguments = call.writer();
    arguments << DBUS_SERVICE_NAME << uint32_t{0};
    DBus::Message reply = connection.send_blocking(call);
    DBus::MessageIter answer = reply.reader();
    uint32_t result = 0;
    answer >> result;
    return result;
}

// The signals that end the daemon: each ends the commands it runs, then the daemon as the
// signal's default would (the handler is reset as it runs; the signal raised again is
// delivered once the handler returns). Async-signal-safe.
void endWithCommands(int signal) {
    CommandRunner::endAll();
    raise(signal);
}

void endCommandsOnExitSignals() {
    struct sigaction action {};
    action.sa_handler = endWithCommands;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace

void PrintHelp() {
    std::cout << CommandLine::usage() << std::endl;
}

int main(int argc, char** argv) {
    umask(SERVICE_UMASK);
    endCommandsOnExitSignals();
    // The daemon serves unprivileged; when main ends the starting id is back.
    const Privileges::Scope serviceUser(Privileges::SERVICE_USER);
    zqLogSetRootLevel(ZQ_LOG_WARN);
    const CommandLine options = CommandLine::parse(argc, argv);
    if (options.action == CommandLine::Action::ShowHelp) {
        PrintHelp();
        return ExitStatus::Done;
    }
    logger.zqWarn("ConfigManager build version: %s", BUILD_ID);

    DBus::default_dispatcher = &dispatcher;
    DaemonLock lock;
    std::unique_ptr<DBus::Connection> connection;
    {
        // The bus knows a connection by the effective user id it was made with: made as
        // root, it is the one connection the policy lets own the name, while the daemon
        // itself serves as the service user from here on (a user other programs share, so
        // none of theirs may own or queue for the name).
        const Privileges::Scope root(Privileges::ROOT);
        try {
            connection = std::make_unique<DBus::Connection>(DBus::Connection::SystemBus());
        } catch (const DBus::Error& error) {
            logger.zqError("Corvane cannot connect to the system bus: %s", error.what());
            return ExitStatus::NoBus;
        }
        // Nothing is read or written before the name is this daemon's: a second daemon must
        // leave the running one's files alone.
        try {
            if (requestName(*connection) != PRIMARY_OWNER) {
                logger.zqError("Corvane: %s is owned by another process; exiting",
                               DBUS_SERVICE_NAME.c_str());
                return ExitStatus::NameNotOwned;
            }
        } catch (const DBus::Error& error) {
            logger.zqError("Corvane cannot own %s: %s", DBUS_SERVICE_NAME.c_str(),
                           error.what());
            return ExitStatus::NameNotOwned;
        }
        // A daemon that lost its bus may still be finishing a change: no file is read or
        // written before it has exited.
        if (!lock.acquire()) return ExitStatus::NoLock;
    }

    std::shared_ptr<com::velmor::video::Corvane> service;
    try {
        service = std::make_shared<com::velmor::video::Corvane>(*connection, dispatcher);
    } catch (const std::exception& error) {
        logger.zqError("Corvane: %s", error.what());
    }
    if (!service) {
        logger.zqFatal("Error creating corvane instance");
        return ExitStatus::NoServiceObject;
    }
    if (options.debug) zqLogSetRootLevel(ZQ_LOG_DEBUG);
    try {
        service->initialize(options.configFile);
    } catch (const std::exception& error) {
        logger.zqError("Corvane::initialize failed: %s", error.what());
    }
    logger.zqWarn("%s", STARTED);
    service->broadcastMessage(STARTED);
    dispatcher.watch(*connection);
    dispatcher.enter();
    if (dispatcher.busLost()) {
        // Its name went with the connection: its supervisor starts it again, and the new
        // daemon asks for the name on the bus that is there now. Threads of a firmware
        // upgrade may still run: the process ends here, without unwinding what they use.
        logger.zqError("Corvane lost its connection to the system bus; exiting");
        CommandRunner::endAll();
        _exit(ExitStatus::BusLost);
    }
    CommandRunner::endAll();
    return ExitStatus::Done;
}
