#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "ChildProcess.h"

namespace zqtest {

/// The installed configuration daemon, run by a sandbox test, with its log lines (which it
/// copies to standard error) at hand. The object kills the daemon when it goes and waits
/// until the bus name is free again, so the next test can start its own.
///
///     DaemonProcess daemon({"-d"});
///     ASSERT_TRUE(daemon.start()) << daemon.log();
///     BusReply version = DaemonBus::call("getVersion");
class DaemonProcess {
public:
    static constexpr const char* PROGRAM = "/usr/bin/corvane";
    /// The text the daemon logs (and broadcasts) once it serves.
    static constexpr const char* STARTED = "Corvane has started";
    /// Long enough for a sanitizer build to load its sinks.
    static constexpr int TIMEOUT_MS = 60000;

    /// The daemon with these command-line arguments (after the program name).
    explicit DaemonProcess(std::vector<std::string> arguments = {});
    ~DaemonProcess();
    DaemonProcess(const DaemonProcess&) = delete;
    DaemonProcess& operator=(const DaemonProcess&) = delete;

    /// Starts it and waits until it owns its bus name and has logged STARTED. False when
    /// it ended first or the deadline passed (it is then stopped).
    bool start(int timeoutMs = TIMEOUT_MS);
    /// Starts it and returns at once.
    void launch() { _process.launch(); }
    /// Waits until it ends: its exit status (128 + signal), or -1 past the deadline.
    int wait(int timeoutMs = TIMEOUT_MS) { return _process.wait(timeoutMs); }
    /// Kills it and waits until its bus name is free. Nothing happens when it is not
    /// running.
    void stop();

    /// Whether the process has not ended.
    bool running() { return _process.running(); }
    pid_t pid() const { return _process.pid(); }
    /// Its effective user id from /proc, or -1 when it is not running.
    long effectiveUser() const;

    /// What it wrote to standard output so far.
    std::string output() const { return _process.output(); }
    /// Its log so far (standard error).
    std::string log() const { return _process.errors(); }
    /// Whether its log holds `text`.
    bool logged(const std::string& text) const;

private:
    ChildProcess _process;
};

}  // namespace zqtest
