#include "Watcher.h"

#include <algorithm>
#include <cstdio>

#include "GalveskPeers.h"

namespace hostile {

namespace {

using Clock = std::chrono::steady_clock;

double Percentile(const std::vector<double>& sorted, double share) {
    if (sorted.empty()) return 0;
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(share * static_cast<double>(sorted.size())))];
}

}  // namespace

Watcher::Watcher() : _connection(kAddress, kPort) {
    _thread = std::thread([this] { Run(); });
}

Watcher::~Watcher() { Stop(); }

uint16_t Watcher::Port() const { return LocalPort(_connection.Descriptor()); }

void Watcher::Stop() {
    _stop = true;
    if (_thread.joinable()) _thread.join();
}

Watcher::Figures Watcher::Result() const {
    std::vector<double> sorted = _latencies;
    std::sort(sorted.begin(), sorted.end());
    Figures figures;
    figures.answers = sorted.size();
    figures.p50Ms = Percentile(sorted, 0.50);
    figures.p99Ms = Percentile(sorted, 0.99);
    figures.worstMs = std::max(sorted.empty() ? 0 : sorted.back(), _failedWaitMs);
    figures.fault = _fault;
    return figures;
}

void Watcher::Run() {
    std::string line;
    for (uint64_t n = 0; !_stop; ++n) {
        const bool set = n % 2 == 1;
        const std::string request =
            set ? "set {\"path\":\"/commonConfig/name\",\"value\":\"Galvesk" + std::to_string(n % 4) + "\"}\n"
                : "get {\"path\":\"/commonConfig/name\"}\n";
        const Clock::time_point sent = Clock::now();
        line.clear();
        const bool answered = _connection.Send(request) && _connection.ReadLine(line, kGiveUp);
        const double waitedMs = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        if (!answered || line.rfind(set ? "@set " : "@get ", 0) != 0 || line.find("\"error\"") != std::string::npos) {
            const bool gaveUp = waitedMs >= std::chrono::duration<double, std::milli>(kGiveUp).count();
            char fault[320];
            std::snprintf(fault, sizeof fault, "%s after %.1f s: %.200s", set ? "set" : "get", waitedMs / 1000,
                          answered ? line.c_str() : gaveUp ? "no answer" : "connection closed");
            _fault = fault;
            _failedWaitMs = waitedMs;
            return;
        }
        _latencies.push_back(waitedMs);
    }
}

}  // namespace hostile
