// A hostile neighbour on the installed galvesk, inside the sandbox: while one connection
// sends one growth pattern as fast as it can (and drains whatever galvesk answers), another
// connection asks one "get" at a time. For each pattern: the lines the neighbour sent, the
// median and 99th percentile latency of the gets, and galvesk's resident size before, at
// its highest during, and after the pattern (the neighbour still connected), beside the
// goal. galvesk serves the compliance descriptor, with syslog off.
//
//   pelstrom_hostile_neighbour_benchmark [SECONDS-PER-PATTERN]   (default 5; run it with
//                                                                 tools/bench-subscriptions.sh)
//
// BENCH_SERVER_CORES (default "1", in the form taskset takes) names galvesk's cores; the
// script runs this program on others.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "LineClient.h"
#include "ProcessStatus.h"
#include "SandboxGuard.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using dispatchertest::LineClient;
using Clock = std::chrono::steady_clock;

const char* const kAddress = "127.0.0.1";
/// galvesk's default listener.
const uint16_t kPort = 4197;
const char* const kGalvesk = "/usr/bin/galvesk";
const char* const kGet = "get {\"path\":\"/commonConfig/name\"}\n";
/// The whole program ends after this, whatever happens.
const unsigned kDeadlineSeconds = 900;
/// The goals: the 99th percentile of the neighbour's gets, and galvesk's growth.
constexpr double kGoalP99Ms = 50;
constexpr long kGoalGrowthKiB = 64 * 1024;

/// The next burst of one growth pattern: `n` counts the bursts sent so far.
using Pattern = std::function<std::string(uint64_t n)>;

/// 49,500 targets: as many as fit one line of at most 1 MiB.
std::string PollBurst(uint64_t n) {
    static const std::string targets = []() {
        std::string list;
        for (int i = 0; i < 49500; ++i) list += i ? ",\"/commonConfig/name\"" : "\"/commonConfig/name\"";
        return list;
    }();
    return "subscribepoll {\"name\":\"p" + std::to_string(n) + "\",\"targets\":[" + targets + "]}\n";
}

/// 1000 new format strings of one path in one line.
std::string FormatBurst(uint64_t n) {
    std::string line = "subscribe [";
    for (int i = 0; i < 1000; ++i) {
        line += (i ? "," : "") + std::string("{\"path\":\"/commonConfig/name\",\"format\":\"f") +
                std::to_string(n * 1000 + i) + "\"}";
    }
    return line + "]\n";
}

/// 1000 disco replies, each naming a new uuid.
std::string UuidBurst(uint64_t n) {
    std::string lines;
    char guid[64];
    for (uint64_t i = 0; i < 1000; ++i) {
        std::snprintf(guid, sizeof guid, "%08llx-0000-4000-8000-000000000000",
                      static_cast<unsigned long long>(n * 1000 + i));
        lines += std::string("@disco {\"guid\":\"") + guid + "\"}\n";
    }
    return lines;
}

/// A synchronisation announcing 4 bytes, then 200 blocks of 750 KB each, one line a burst.
std::string BlockBurst(uint64_t n) {
    static const std::string data(750 * 1000, 'Q');
    const uint64_t block = n % 201;
    if (block == 0) {
        return "ParameterSync {\"Direction\":\"Send\",\"State\":\"Begin\",\"path\":\"/\",\"Length\":\"4\","
               "\"Blocksize\":\"1024\",\"Checksum\":\"0\"}\n";
    }
    return "block {\"blockno\":\"" + std::to_string(block) + "\",\"data\":\"" + data + "\"}\n";
}

/// A subscription to a new event path of 500 kB.
std::string EventBurst(uint64_t n) {
    return "subscribeevent {\"path\":\"/" + std::string(500 * 1000, 'e') + std::to_string(n) + "\"}\n";
}

struct Figures {
    uint64_t bursts = 0;
    size_t gets = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    long beforeKiB = 0;
    long peakKiB = 0;
    long afterKiB = 0;
    bool ok = true;
};

/// The neighbour: sends bursts until told to stop, while a second thread reads and drops
/// whatever galvesk answers, so that its answers never hold it back.
class Neighbour {
public:
    explicit Neighbour(const Pattern& pattern) : _client(kAddress, kPort) {
        _reader = std::thread([this]() {
            std::vector<char> scratch(1 << 16);
            while (!_stop) {
                pollfd poller{_client.Descriptor(), POLLIN, 0};
                if (poll(&poller, 1, 100) > 0 && read(_client.Descriptor(), scratch.data(), scratch.size()) <= 0) break;
            }
        });
        _writer = std::thread([this, pattern]() {
            while (!_stop) {
                if (!_client.Send(pattern(_bursts))) {
                    _closed = true;
                    break;
                }
                ++_bursts;
            }
        });
    }
    /// Stops sending and reading; the connection stays open.
    void Stop() {
        _stop = true;
        // A send blocked on a full socket ends with the shut-down write side.
        shutdown(_client.Descriptor(), SHUT_WR);
        _writer.join();
        _reader.join();
    }
    uint64_t Bursts() const { return _bursts; }
    bool Closed() const { return _closed; }

private:
    LineClient _client;
    std::atomic<bool> _stop{false};
    std::atomic<bool> _closed{false};
    std::atomic<uint64_t> _bursts{0};
    std::thread _reader;
    std::thread _writer;
};

double Percentile(std::vector<double>& sorted, double share) {
    if (sorted.empty()) return 0;
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(share * static_cast<double>(sorted.size())))];
}

/// One get at a time for `seconds`, while galvesk's resident size is sampled.
Figures MeasureGets(pid_t galvesk, double seconds, Figures figures) {
    LineClient getter(kAddress, kPort);
    std::vector<double> latencies;
    std::string line;
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    Clock::time_point sampled = Clock::now();
    while (Clock::now() < end) {
        const Clock::time_point sent = Clock::now();
        if (!getter.Send(kGet) || !getter.ReadLine(line, std::chrono::seconds(30)) || line.rfind("@get ", 0) != 0) {
            figures.ok = false;
            break;
        }
        const Clock::time_point now = Clock::now();
        latencies.push_back(std::chrono::duration<double, std::milli>(now - sent).count());
        if (now - sampled > std::chrono::milliseconds(100)) {
            figures.peakKiB = std::max(figures.peakKiB, zqtest::residentKiB(galvesk));
            sampled = now;
        }
    }
    std::sort(latencies.begin(), latencies.end());
    figures.gets = latencies.size();
    figures.p50Ms = Percentile(latencies, 0.50);
    figures.p99Ms = Percentile(latencies, 0.99);
    return figures;
}

void Print(const char* name, const Figures& f, bool withGoal) {
    const long growth = std::max(f.peakKiB, f.afterKiB) - f.beforeKiB;
    std::printf("%-16s %8llu bursts  %7zu gets  p50 %7.2f ms  p99 %7.2f ms  RSS %7ld KiB -> peak %7ld, after %7ld "
                "(+%ld KiB)%s%s\n",
                name, static_cast<unsigned long long>(f.bursts), f.gets, f.p50Ms, f.p99Ms, f.beforeKiB, f.peakKiB,
                f.afterKiB, growth, f.ok ? "" : "  FAILED",
                !withGoal ? ""
                : f.p99Ms < kGoalP99Ms && growth < kGoalGrowthKiB ? "  goal met"
                                                                  : "  GOAL MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    zqtest::requireSandbox(argv[0]);
    alarm(kDeadlineSeconds);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    const char* serverCores = std::getenv("BENCH_SERVER_CORES");
    if (serverCores == nullptr || *serverCores == '\0') serverCores = "1";

    zqtest::TempDir folder;
    const std::string galveskFolder = folder / "galvesk";
    zqtest::writeFileCreatingFolders(galveskFolder + "/Device/CommonConfig/Descriptor.json",
                                     zqtest::readFile(COMPLIANCE_DESCRIPTOR));
    zqtest::ChildProcess galvesk({"/usr/bin/taskset", "-c", serverCores, "/usr/bin/env", "-C", galveskFolder,
                                  "Galvesk_Syslog=no", kGalvesk});
    galvesk.launch();
    if (!galvesk.waitForOutput("TQD004I Networking started", 1, 20000)) {
        std::fprintf(stderr, "galvesk did not start: %s%s\n", galvesk.output().c_str(), galvesk.errors().c_str());
        return 1;
    }
    std::printf("galvesk on cores %s, %.1f s per pattern; goal: p99 under %.0f ms, growth under %ld MiB\n",
                serverCores, seconds, kGoalP99Ms, kGoalGrowthKiB / 1024);
    const pid_t pid = galvesk.pid();
    {
        Figures quiet;
        quiet.beforeKiB = quiet.peakKiB = zqtest::residentKiB(pid);
        quiet = MeasureGets(pid, seconds, quiet);
        quiet.afterKiB = zqtest::residentKiB(pid);
        Print("no neighbour", quiet, false);
    }
    const struct {
        const char* name;
        Pattern pattern;
    } patterns[] = {
        {"polls", PollBurst},   {"formats", FormatBurst}, {"user contexts", UuidBurst},
        {"sync blocks", BlockBurst}, {"events", EventBurst},
    };
    bool met = true;
    for (const auto& p : patterns) {
        Figures figures;
        figures.beforeKiB = figures.peakKiB = zqtest::residentKiB(pid);
        Neighbour neighbour(p.pattern);
        figures = MeasureGets(pid, seconds, figures);
        neighbour.Stop();
        figures.bursts = neighbour.Bursts();
        figures.afterKiB = zqtest::residentKiB(pid);
        Print(p.name, figures, true);
        met = met && figures.ok && figures.p99Ms < kGoalP99Ms &&
              std::max(figures.peakKiB, figures.afterKiB) - figures.beforeKiB < kGoalGrowthKiB;
        if (!galvesk.running()) {
            std::printf("galvesk ended: %s%s\n", galvesk.output().c_str(), galvesk.errors().c_str());
            return 1;
        }
    }
    std::printf("every pattern within the goal: %s\n", met ? "yes" : "no");
    galvesk.stop();
    return galvesk.status() == 0 ? 0 : 1;
}
