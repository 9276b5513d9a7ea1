#include "Timer.h"

#include <boost/asio/error.hpp>

#include <algorithm>
#include <chrono>

namespace Tarvinox {

Timer::Timer(boost::asio::io_context& ioService)
    : _ioService(ioService),
      _deadlineTimer(ioService),
      _isRunning(false),
      _generation(std::make_shared<uint64_t>(0)) {}

void Timer::Start(int ms) {
    ++*_generation;
    _isRunning = true;
    Arm(std::max(ms, 1));
}

void Timer::StartIfIdle(int ms) {
    if (_isRunning) return;
    Start(ms);
}

void Timer::Cancel() {
    if (!_isRunning) return;
    ++*_generation;
    _deadlineTimer.cancel();
    _isRunning = false;
}

void Timer::Arm(int ms) {
    _deadlineTimer.expires_after(std::chrono::milliseconds(ms));
    const std::weak_ptr<uint64_t> state = _generation;
    const uint64_t generation = *_generation;
    _deadlineTimer.async_wait([this, state, generation, ms](const boost::system::error_code& error) {
        // An expiry that had already fired when the timer was cancelled, restarted or
        // destroyed still runs; it must not touch the timer then.
        if (error == boost::asio::error::operation_aborted || !IsCurrent(state, generation)) return;
        OnExpiry(ms);
    });
}

bool Timer::IsCurrent(const std::weak_ptr<uint64_t>& state, uint64_t generation) {
    const std::shared_ptr<uint64_t> current = state.lock();
    return current && *current == generation;
}

void Timer::OnExpiry(int ms) {
    Arm(ms);
    const uint64_t armed = *_generation;
    const std::weak_ptr<uint64_t> state = _generation;
    for (TimerEventSink* sink : _sinks) {
        if (!sink->OnTimeout(*this)) break;
        // A sink may have cancelled, restarted or destroyed the timer.
        if (!IsCurrent(state, armed)) break;
    }
}

}  // namespace Tarvinox
