/*
 * Measures how quickly galvesk answers one steady client while other load runs. Run, on its own
 * thread, sends a request, waits for the reply and records the wait, until Stop is called or a
 * request fails. The figures are written without a lock, so Result must come after Stop, which
 * joins the thread.
 */
#include "Watcher.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "GalveskPeers.h"

namespace hostile {

namespace {

using Clock = std::chrono::steady_clock;

/// The processor time `pid` has used, in milliseconds (user and system, all threads); 0
/// when it cannot be read.
double ProcessorMs(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(file, text);
    // The process name stands in parentheses and may itself hold spaces or ")", so the fields are
    // counted from the last one.
    const size_t end = text.rfind(')');
    if (end == std::string::npos) return 0;
    // The fields after the name, from the state on; utime and stime are the 12th and 13th.
    std::istringstream fields(text.substr(end + 1));
    std::string skipped;
    for (int i = 0; i < 11; ++i) fields >> skipped;
    long long user = 0;
    long long system = 0;
    fields >> user >> system;
    // The times are in clock ticks: at 100 ticks per second, 120 user and 30 system give 1500 ms.
    return static_cast<double>(user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double Percentile(const std::vector<double>& sorted, double share) {
    if (sorted.empty()) return 0;
    // With 10 samples, a share of 0.50 picks index 5 and 0.99 picks index 9; the min keeps a share
    // of 1 inside the vector.
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(share * static_cast<double>(sorted.size())))];
}

}  // namespace

Watcher::Watcher(pid_t galvesk) : _galvesk(galvesk), _connection(kAddress, kPort) {
    _thread = std::thread([this] { Run(); });
}

Watcher::~Watcher() { Stop(); }

uint16_t Watcher::Port() const { return LocalPort(_connection.Descriptor()); }

void Watcher::Stop() {
    _stop = true;
    // A request under way is not cut short, so this may block for up to about kGiveUp.
    if (_thread.joinable()) _thread.join();
}

Watcher::Figures Watcher::Result() const {
    std::vector<double> sorted = _latencies;
    std::sort(sorted.begin(), sorted.end());
    Figures figures;
    figures.answers = sorted.size();
    figures.p50Ms = Percentile(sorted, 0.50);
    figures.p99Ms = Percentile(sorted, 0.99);
    figures.worstMs = _worstMs;
    figures.worstBusyMs = _worstBusyMs;
    figures.fault = _fault;
    return figures;
}

void Watcher::Run() {
    std::string line;
    for (uint64_t n = 0; !_stop; ++n) {
        const bool set = n % 2 == 1;
        // For odd n, n % 4 is 1 or 3, so successive sets alternate between two names and each
        // changes the value.
        const std::string request =
            set ? "set {\"path\":\"/commonConfig/name\",\"value\":\"Galvesk" + std::to_string(n % 4) + "\"}\n"
                : "get {\"path\":\"/commonConfig/name\"}\n";
        const double busyBefore = ProcessorMs(_galvesk);
        const Clock::time_point sent = Clock::now();
        line.clear();
        const bool answered = _connection.Send(request) && _connection.ReadLine(line, kGiveUp);
        const double waitedMs = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        // Recorded before the reply is checked, so a failed request can be the worst wait although
        // it is missing from _latencies.
        Wait(waitedMs, ProcessorMs(_galvesk) - busyBefore);
        if (!answered || line.rfind(set ? "@set " : "@get ", 0) != 0 || line.find("\"error\"") != std::string::npos) {
            const bool gaveUp = waitedMs >= std::chrono::duration<double, std::milli>(kGiveUp).count();
            char fault[320];
            std::snprintf(fault, sizeof fault, "%s after %.1f s: %.200s", set ? "set" : "get", waitedMs / 1000,
                          answered ? line.c_str() : gaveUp ? "no answer" : "connection closed");
            _fault = fault;
            return;
        }
        _latencies.push_back(waitedMs);
    }
}

void Watcher::Wait(double waitedMs, double busyMs) {
    // The busy time belongs to the longest wait and is not a maximum of its own: 5 ms with 4 busy,
    // then 9 ms with 1 busy, leaves 9 and 1.
    if (waitedMs <= _worstMs) return;
    _worstMs = waitedMs;
    // A galvesk killed meanwhile has no more processor time to read.
    _worstBusyMs = std::max(0.0, busyMs);
}

}  // namespace hostile
