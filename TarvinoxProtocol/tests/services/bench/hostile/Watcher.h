#pragma once

// The client beside the neighbours: one connection that sends one "get" or "set" of the
// device's name at a time, in turn, on its own thread until stopped, timing each answer.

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
        /// Empty when every request was answered; else what happened to the one that was not
        /// (the watcher sends nothing more after it).
        std::string fault;
    };

    /// Connects and starts; throws std::runtime_error when galvesk takes no connection.
    Watcher();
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

    dispatchertest::LineClient _connection;
    std::atomic<bool> _stop{false};
    std::vector<double> _latencies;
    double _failedWaitMs = 0;
    std::string _fault;
    std::thread _thread;
};

}  // namespace hostile
