/*
 * Runs the daemon as a child process and judges its state from two sides: its log on standard
 * error and the owner of its bus name. start() needs both signs, and stop() returns after the name
 * is free or its wait has run out, so that daemons started one after another do not meet on the
 * bus.
 */
#include "DaemonProcess.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "DaemonBus.h"

namespace zqtest {

namespace {

std::vector<std::string> commandLine(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), DaemonProcess::PROGRAM);
    return arguments;
}

}  // namespace

DaemonProcess::DaemonProcess(std::vector<std::string> arguments)
    : _process(commandLine(std::move(arguments))) {}

DaemonProcess::~DaemonProcess() {
    stop();
}

bool DaemonProcess::start(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    _process.launch();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        // Checked first, so a daemon that died early ends the wait at once instead of using up the
        // timeout.
        if (!running()) return false;
        if (logged(STARTED) && DaemonBus::nameOwned()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    return false;
}

// The wait is skipped when nothing was running, and its result is ignored: after 10 s this returns
// even if the name is still owned.
void DaemonProcess::stop() {
    // The bus frees the name once it sees the connection closed.
    if (_process.stop()) DaemonBus::waitForName(false, 10000);
}

long DaemonProcess::effectiveUser() const {
    if (pid() <= 0) return -1;
    std::ifstream status("/proc/" + std::to_string(pid()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // "Uid:\treal\teffective\tsaved\tfilesystem"
        if (line.compare(0, 4, "Uid:") != 0) continue;
        // For "Uid:\t0\t998\t998\t998" the text after the label is read as 0, then 998, and 998 is
        // returned.
        std::istringstream fields(line.substr(4));
        long real = -1, effective = -1;
        fields >> real >> effective;
        return effective;
    }
    return -1;
}

bool DaemonProcess::logged(const std::string& text) const {
    return log().find(text) != std::string::npos;
}

}  // namespace zqtest
