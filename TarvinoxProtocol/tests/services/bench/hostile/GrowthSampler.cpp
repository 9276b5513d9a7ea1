/*
 * The constructor starts a polling thread that shares the peak and two flags with its owner
 * through atomics, until Stop or the cap ends it.
 */
#include "GrowthSampler.h"

#include <signal.h>

#include <algorithm>
#include <chrono>

#include "ProcessStatus.h"

namespace hostile {

GrowthSampler::GrowthSampler(pid_t pid, long beforeKiB, long capKiB)
    : _pid(pid), _beforeKiB(beforeKiB), _capKiB(capKiB), _peakKiB(beforeKiB) {
    _thread = std::thread([this] { Run(); });
}

GrowthSampler::~GrowthSampler() { Stop(); }

void GrowthSampler::Stop() {
    _stop = true;
    // The joinable test lets the destructor call Stop again after an explicit Stop.
    if (_thread.joinable()) _thread.join();
}

void GrowthSampler::Run() {
    while (!_stop) {
        const long size = zqtest::residentKiB(_pid);
        if (size > _peakKiB) _peakKiB = size;
        if (size - _beforeKiB > _capKiB) {
            kill(_pid, SIGKILL);
            _capReached = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace hostile
