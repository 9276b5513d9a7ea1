#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdint>
#include <list>
#include <memory>

#include "TimerEventSink.h"

namespace Tarvinox {

/// A periodic timer on the event loop: once started it fires every interval, measured
/// from the end of the previous expiry's handling, and tells its sinks in subscription
/// order, until cancelled or destroyed. Runs on the event loop's thread only. The clock
/// is monotonic, so setting the system time moves no expiry.
class Timer {
public:
    explicit Timer(boost::asio::io_context& ioService);
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    /// Arms the timer with an interval of `ms` milliseconds (at least 1), replacing any
    /// pending expiry, and marks it running.
    void Start(int ms);
    /// Starts the timer unless it is running; a running timer keeps its interval.
    void StartIfIdle(int ms);
    /// Stops a running timer: no sink is told of anything after this returns.
    void Cancel();
    /// Appends a sink; sinks are never removed and not owned.
    void Subscribe(TimerEventSink* sink) { _sinks.push_back(sink); }
    /// True between a start and Cancel.
    bool IsRunning() const { return _isRunning; }

    boost::asio::io_context& _ioService;
    boost::asio::steady_timer _deadlineTimer;  ///< holds the next expiry
    bool _isRunning;                           ///< started and not cancelled since
    std::list<TimerEventSink*> _sinks;         ///< told in list order

private:
    void Arm(int ms);
    /// True while the timer exists and neither Start nor Cancel came after `generation`.
    static bool IsCurrent(const std::weak_ptr<uint64_t>& state, uint64_t generation);
    /// Re-arms, then tells the sinks.
    void OnExpiry(int ms);

    /// Changes with every Start and Cancel. Expiry handlers hold it weakly: an expiry of
    /// an older generation, or of a destroyed timer, does nothing.
    std::shared_ptr<uint64_t> _generation;
};

}  // namespace Tarvinox
