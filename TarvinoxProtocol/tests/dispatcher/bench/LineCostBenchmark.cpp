// The time one received line keeps the event thread busy: the packet dispatcher and the
// line server's service on a fake transport, in this process, without sockets. Typical
// get and set lines, and the hostile lines the line server must bound (each at most
// 1 MB): a get naming 80000 values (refused by the cap), one naming 1024, a 1 MB value,
// a 600 kB ill-formed value, 1 MB of nested arrays and 1 MiB of bare line feeds. After
// the table of the benchmark library, the longest time one read of a hostile line kept the
// thread busy (the lines arrive in reads of the TCP socket's buffer size, as on a socket).
//
//   pelstrom_line_cost_benchmark [BENCHMARK OPTION...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BuildTypeContext.h"
#include "FakeTransport.h"
#include "JSONStorage.h"
#include "LineServerService.h"
#include "OstrelLibraryOwner.h"
#include "TarvinoxLog.h"
#include "TcpSocket.h"

namespace {

const char* const kModel = R"({"Mix": {".type": "obj", "Gain": {".type": "param", ".value": "3"}}})";
void* const kConnection = reinterpret_cast<void*>(0x1000);
using Clock = std::chrono::steady_clock;

/// The dispatcher and the service, wired as the line server wires them.
class Server {
public:
    Server() : _storage(nullptr, kModel), _service(&_transport, &_storage), _dispatcher(new Tarvinox::OstrelLibraryOwner(nullptr)) {
        _service.Register(*_dispatcher, _dispatcher);
        _dispatcher->Start(&_transport, "*");
    }
    ~Server() {
        _dispatcher->Stop();
        _transport.Close(kConnection);
    }

    /// Offers `bytes` on the connection as the TCP socket does: in reads of at most its
    /// buffer's size, each offered line after line by offset. False when nothing was
    /// answered.
    bool Offer(const std::string& bytes) {
        _transport.sent.clear();
        for (std::size_t at = 0; at < bytes.size(); at += Tarvinox::TcpSocket::kReceiveBufferSize) {
            const std::size_t size = std::min(bytes.size() - at, Tarvinox::TcpSocket::kReceiveBufferSize);
            const Clock::time_point start = Clock::now();
            Tarvinox::IOstrelSignals::Packet packet;
            packet.connection = kConnection;
            packet.isReliable = true;
            packet.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                               bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
            while (packet.offset < packet.data.size()) {
                _transport.PacketSignal().Raise(packet);
                if (packet.result <= 0) break;
                packet.offset += static_cast<std::size_t>(packet.result);
            }
            longestRead = std::max(longestRead, Clock::now() - start);
        }
        return !_transport.sent.empty();
    }

    /// The longest time one read kept the caller busy.
    Clock::duration longestRead{};

private:
    dispatchertest::FakeTransport _transport;
    Tarvinox::JSONStorage _storage;
    lineserver::LineServerService _service;
    Tarvinox::OstrelLibraryOwner* _dispatcher;  ///< deletes itself once stopped
};

std::string ManyValues(std::size_t values, bool distinct) {
    std::string line = "get [";
    for (std::size_t i = 0; i < values; ++i) {
        line += i ? "," : "";
        line += distinct ? "{\"path\":\"/mix/g" + std::to_string(i) + "\"}" : "{\"path\":\"/mix/gain\"}";
    }
    return line + "]\n";
}

std::string IllFormedValue() {
    std::string line = "set {\"path\":\"/mix/gain\",\"value\":\"";
    for (int i = 0; i < 300000; ++i) line += "\xc3(";
    return line + "\"}\n";
}

const std::map<std::string, std::string>& HostileLines() {
    static const std::map<std::string, std::string> lines = {
        {"get naming 80000 values", ManyValues(80000, true)},
        {"get naming 1024 values", ManyValues(1024, false)},
        {"set of a 1 MB value", "set {\"path\":\"/mix/gain\",\"value\":\"" + std::string(1000000, 'v') + "\"}\n"},
        {"set of a 600 kB ill-formed value", IllFormedValue()},
        {"1 MB of nested arrays", "get " + std::string(64, '[') + std::string(1000000, ' ') + std::string(64, ']') + "\n"},
        {"1 MiB of bare line feeds", std::string(1024 * 1024, '\n') + "get {\"path\":\"/mix/gain\"}\n"},
    };
    return lines;
}

void Typical(benchmark::State& state, const char* line) {
    Server server;
    for (auto _ : state) {
        if (!server.Offer(line)) state.SkipWithError("no answer");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void Hostile(benchmark::State& state, const std::string& name) {
    Server server;
    const std::string& line = HostileLines().at(name);
    for (auto _ : state) server.Offer(line);
    state.counters["longest_read_ms"] = std::chrono::duration<double, std::milli>(server.longestRead).count();
}

/// The console report, remembering the longest time one read of a hostile line took.
class LongestReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto it = run.counters.find("longest_read_ms");
            if (it == run.counters.end() || it->second.value <= longest) continue;
            longest = it->second.value;
            slowest = run.benchmark_name();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double longest = 0;
    std::string slowest;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Whatever the code measured logs stays off the console and out of files.
    g_Log._consoleEcho = false;
    g_Log._fileLogging = false;
    zqtest::addBuildTypeContext();
    benchmark::RegisterBenchmark("Typical/get", Typical, "get {\"path\":\"/mix/gain\"}\n")->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Typical/set", Typical, "set {\"path\":\"/mix/gain\",\"value\":\"3\"}\n")
        ->Unit(benchmark::kMicrosecond);
    // The set the Redis comparison sends: its value in a path object.
    benchmark::RegisterBenchmark("Typical/set of a path object", Typical,
                                 "set {\"path\":\"/mix\",\"value\":{\"gain\":\"3\"}}\n")
        ->Unit(benchmark::kMicrosecond);
    for (const auto& entry : HostileLines()) {
        benchmark::RegisterBenchmark(("Hostile/" + entry.first).c_str(), Hostile, entry.first)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    LongestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!reporter.slowest.empty()) {
        std::printf("longest read of a hostile line: %s, %.1f ms (goal: at most 50 ms in a Release build)\n",
                    reporter.slowest.c_str(), reporter.longest);
    }
    benchmark::Shutdown();
    return 0;
}
