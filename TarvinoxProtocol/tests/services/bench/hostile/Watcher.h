#pragma once

// The client beside the neighbours: one connection that sends one "get" or "set" of the
// device's name at a time, in turn, on its own thread until stopped, timing each answer
// and the processor time galvesk used meanwhile (which tells galvesk busy from a loaded
// machine).

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "LineClient.h"

namespace hostile {

class Watcher {
public:
    struct Figures {
        size_t answers = 0;
        double p50Ms = 0;
        double p99Ms = 0;
        /// The slowest answer, or the wait of a request never answered.
        double worstMs = 0;
        /// The processor time galvesk used during that wait.
        double worstBusyMs = 0;
        /// Empty when every request was answered; else what happened to the one that was not
        /// (the watcher sends nothing more after it).
        std::string fault;
    };

    /// Connects to galvesk, process `galvesk`, and starts; throws std::runtime_error when
    /// galvesk takes no connection.
    explicit Watcher(pid_t galvesk);
    ~Watcher();
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    uint16_t Port() const;
    /// Ends the requests.
    void Stop();
    /// The answer times (after Stop).
    Figures Result() const;

    /// How long a request may wait for its answer before the watcher gives up on it.
    static constexpr std::chrono::seconds kGiveUp{60};

private:
    void Run();
    /// Keeps the wait as the worst when it is.
    void Wait(double waitedMs, double busyMs);

    const pid_t _galvesk;
    dispatchertest::LineClient _connection;
    std::atomic<bool> _stop{false};
    std::vector<double> _latencies;
    double _worstMs = 0;
    double _worstBusyMs = 0;
    std::string _fault;
    std::thread _thread;
};

}  // namespace hostile
