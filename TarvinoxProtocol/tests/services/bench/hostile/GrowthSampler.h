#pragma once

// galvesk's resident size, read every 20 ms on a thread of its own: the peak, and a stop
// that kills galvesk once it has grown past a cap, so that a pattern growing it without
// bound does not take the machine.

#include <sys/types.h>

#include <atomic>
#include <thread>

namespace hostile {

class GrowthSampler {
public:
    /// Samples `pid`, which was `beforeKiB` resident, until Stop; kills it with SIGKILL
    /// once it is more than `capKiB` above that.
    GrowthSampler(pid_t pid, long beforeKiB, long capKiB);
    ~GrowthSampler();
    GrowthSampler(const GrowthSampler&) = delete;
    GrowthSampler& operator=(const GrowthSampler&) = delete;

    void Stop();
    long PeakKiB() const { return _peakKiB.load(); }
    /// Set once the process was killed at the cap.
    const std::atomic<bool>& CapReached() const { return _capReached; }

private:
    void Run();

    const pid_t _pid;
    const long _beforeKiB;
    const long _capKiB;
    std::atomic<long> _peakKiB;
    std::atomic<bool> _capReached{false};
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

}  // namespace hostile
