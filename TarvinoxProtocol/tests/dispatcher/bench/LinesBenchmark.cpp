// Round trips of protocol lines through the line server and through the test device (the
// whole runtime with its parameter access service) over loopback, inside the sandbox: get
// and set, on one connection one request at a time, and on 50 connections with several
// requests in flight on each. Reports requests per second and the median and 99th
// percentile latency in microseconds (in a table of their own after the benchmark's, as
// plain numbers), with the build type of this project; each figure is named after the
// server it was measured on.
//
//   pelstrom_lines_benchmark [BENCHMARK OPTION...]     (run it with tools/bench-lines.sh)
#include <benchmark/benchmark.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BuildTypeContext.h"
#include "ChildProcess.h"
#include "LineClient.h"
#include "SandboxGuard.h"
#include "TempDir.h"

namespace {

using dispatchertest::LineClient;
using Clock = std::chrono::steady_clock;

const char* const kAddress = "127.0.0.1";
const uint16_t kLineServerPort = 4320;
const uint16_t kTestDevicePort = 4321;
const char* const kModel = R"({"Mix": {".type": "obj",
    "Gain": {".type": "param", ".value": "3"}, "Mute": {".type": "param", ".value": "false"}}})";

const char* const kGet = "get {\"path\":\"/mix/gain\"}\n";
const char* const kSet = "set {\"path\":\"/mix\",\"value\":{\"gain\":\"4\",\"mute\":\"true\"}}\n";

/// Latencies of one run, in microseconds.
class Latencies {
public:
    void Add(Clock::duration latency) {
        _values.push_back(std::chrono::duration<double, std::micro>(latency).count());
    }
    /// Requests per second, p50 and p99 as the benchmark's counters.
    void Report(benchmark::State& state) {
        std::sort(_values.begin(), _values.end());
        state.counters["req/s"] = benchmark::Counter(static_cast<double>(_values.size()), benchmark::Counter::kIsRate);
        state.counters["p50_us"] = Percentile(0.50);
        state.counters["p99_us"] = Percentile(0.99);
    }

private:
    double Percentile(double share) const {
        if (_values.empty()) return 0.0;
        const size_t index = std::min(_values.size() - 1, static_cast<size_t>(share * static_cast<double>(_values.size())));
        return _values[index];
    }
    std::vector<double> _values;
};

void Sequential(benchmark::State& state, uint16_t port, const char* request) {
    LineClient client(kAddress, port);
    Latencies latencies;
    std::string reply;
    for (auto _ : state) {
        const Clock::time_point sent = Clock::now();
        if (!client.Send(request) || !client.ReadLine(reply)) {
            state.SkipWithError("no reply");
            return;
        }
        latencies.Add(Clock::now() - sent);
    }
    latencies.Report(state);
}

/// Every connection sends `depth` requests at once; the replies are read as they come.
void Pipelined(benchmark::State& state, uint16_t port, const char* request) {
    const size_t connections = static_cast<size_t>(state.range(0));
    const size_t depth = static_cast<size_t>(state.range(1));
    std::vector<std::unique_ptr<LineClient>> clients;
    for (size_t i = 0; i < connections; ++i) clients.push_back(std::make_unique<LineClient>(kAddress, port));
    std::string burst;
    for (size_t i = 0; i < depth; ++i) burst += request;
    Latencies latencies;
    std::vector<pollfd> pollers(connections);
    std::vector<size_t> pending(connections);
    std::string reply;
    for (auto _ : state) {
        const Clock::time_point sent = Clock::now();
        for (size_t i = 0; i < connections; ++i) {
            if (!clients[i]->Send(burst)) {
                state.SkipWithError("send failed");
                return;
            }
            pending[i] = depth;
        }
        size_t left = connections * depth;
        while (left > 0) {
            for (size_t i = 0; i < connections; ++i) pollers[i] = pollfd{clients[i]->Descriptor(), POLLIN, 0};
            if (poll(pollers.data(), pollers.size(), 5000) <= 0) {
                state.SkipWithError("replies stopped");
                return;
            }
            for (size_t i = 0; i < connections; ++i) {
                if (pollers[i].revents & (POLLHUP | POLLERR)) {
                    state.SkipWithError("a connection closed");
                    return;
                }
                if (pending[i] == 0 || !(pollers[i].revents & POLLIN)) continue;
                while (pending[i] > 0 && clients[i]->ReadLine(reply, std::chrono::milliseconds(0))) {
                    latencies.Add(Clock::now() - sent);
                    --pending[i];
                    --left;
                }
            }
        }
    }
    latencies.Report(state);
}

/// The four round trips against the server on `port`, named after it.
void RegisterRoundTrips(const std::string& server, uint16_t port) {
    const auto sequential = [port](const char* request) {
        return [port, request](benchmark::State& state) { Sequential(state, port, request); };
    };
    const auto pipelined = [port](const char* request) {
        return [port, request](benchmark::State& state) { Pipelined(state, port, request); };
    };
    benchmark::RegisterBenchmark((server + "/GetOneConnection").c_str(), sequential(kGet))->UseRealTime();
    benchmark::RegisterBenchmark((server + "/SetOneConnection").c_str(), sequential(kSet))->UseRealTime();
    benchmark::RegisterBenchmark((server + "/GetPipelined").c_str(), pipelined(kGet))->Args({50, 8})->UseRealTime();
    benchmark::RegisterBenchmark((server + "/SetPipelined").c_str(), pipelined(kSet))->Args({50, 8})->UseRealTime();
}

// Takes the latency counters out of the console table, whose units would print them as
// "6.2k", and prints them afterwards as plain microseconds.
class LatencyReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown = runs;
        for (Run& run : shown) {
            const auto p50 = run.counters.find("p50_us");
            const auto p99 = run.counters.find("p99_us");
            if (p50 == run.counters.end() || p99 == run.counters.end()) continue;
            _latencies.push_back({run.benchmark_name(), p50->second.value, p99->second.value});
            run.counters.erase("p50_us");
            run.counters.erase("p99_us");
        }
        ConsoleReporter::ReportRuns(shown);
    }

    void PrintLatencies() const {
        if (_latencies.empty()) return;
        std::printf("\n%-40s %12s %12s\n", "latency in microseconds", "p50", "p99");
        for (const Latency& latency : _latencies)
            std::printf("%-40s %12.1f %12.1f\n", latency.name.c_str(), latency.p50, latency.p99);
    }

private:
    struct Latency {
        std::string name;
        double p50;
        double p99;
    };
    std::vector<Latency> _latencies;
};


}  // namespace

int main(int argc, char** argv) {
    zqtest::requireSandbox(argv[0]);
    zqtest::TempDir files;
    const std::string model = files.write("model.json", kModel);
    zqtest::ChildProcess server({LINESERVER_PATH, kAddress, std::to_string(kLineServerPort), model});
    server.launch();
    if (!server.waitForOutput("lineserver listening", 1, 20000)) {
        std::fprintf(stderr, "the line server did not start: %s\n", server.errors().c_str());
        return 1;
    }
    zqtest::ChildProcess device({TESTDEVICE_PATH, kAddress, std::to_string(kTestDevicePort), "255.0.0.0", model});
    device.launch();
    if (!device.waitForOutput("testdevice listening", 1, 20000)) {
        std::fprintf(stderr, "the test device did not start: %s\n", device.errors().c_str());
        return 1;
    }
    RegisterRoundTrips("lineserver", kLineServerPort);
    RegisterRoundTrips("testdevice", kTestDevicePort);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    zqtest::addBuildTypeContext();
    LatencyReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintLatencies();
    server.stop();
    device.stop();
    return server.status() == 0 && device.status() == 0 ? 0 : 1;
}
