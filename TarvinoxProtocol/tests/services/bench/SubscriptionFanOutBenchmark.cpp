// Publication fan-out on the test device over loopback, inside the sandbox: 100
// connections subscribe to one parameter and answer every "publish"; one more connection
// sets that parameter, a bounded number of times, each time waiting until every
// subscriber has its publication. Reports sets per second and the latency from a set to
// each subscriber's publication (median and 99th percentile, in microseconds), with the
// build type of this project.
//
//   pelstrom_subscription_benchmark [BENCHMARK OPTION...]   (run it with tools/bench-subscriptions.sh)
#include <benchmark/benchmark.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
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
const uint16_t kPort = 4321;
const char* const kModel = R"({"channel 1": {".type": "obj", "gain": {".type": "param", ".value": "0"}}})";
constexpr size_t kSubscribers = 100;
constexpr benchmark::IterationCount kSets = 2000;

// `sorted` must be in ascending order, since the result is the element at share times size, cut to
// a whole index. A full run of 2000 sets gives 200000 latencies, so a share of 0.99 picks index
// 198000. With four values a share of 0.50 picks index 2, the upper of the two middle ones. The
// clamp covers a share of 1.0, which would index one past the end.
double Percentile(const std::vector<double>& sorted, double share) {
    if (sorted.empty()) return 0.0;
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(share * static_cast<double>(sorted.size())))];
}

void BM_SetFanOut(benchmark::State& state) {
    std::vector<std::unique_ptr<LineClient>> subscribers;
    std::string line;
    for (size_t i = 0; i < kSubscribers; ++i) {
        subscribers.push_back(std::make_unique<LineClient>(kAddress, kPort));
        if (subscribers.back()->RoundTrip("subscribe {\"path\":\"/channel 1/gain\"}").rfind("@subscribe", 0) != 0) {
            state.SkipWithError("a subscription was refused");
            return;
        }
    }
    LineClient setter(kAddress, kPort);
    std::vector<double> latencies;
    std::vector<pollfd> pollers(kSubscribers);
    std::vector<bool> published(kSubscribers);
    // Raised before each use and kept across iterations, so the first set sends 1 where the model
    // starts at 0 and no set repeats the value before it.
    uint64_t value = 0;
    for (auto _ : state) {
        const std::string set = "set {\"path\":\"/channel 1/gain\",\"value\":\"" + std::to_string(++value) + "\"}\n";
        const Clock::time_point sent = Clock::now();
        if (!setter.Send(set) || !setter.ReadLine(line) || line.rfind("@set", 0) != 0) {
            state.SkipWithError("the set was not answered");
            return;
        }
        std::fill(published.begin(), published.end(), false);
        size_t left = kSubscribers;
        while (left > 0) {
            // Rebuilt before each poll, also for subscribers already served, so that index i means
            // the same connection in `pollers`, `subscribers` and `published`.
            for (size_t i = 0; i < kSubscribers; ++i) pollers[i] = pollfd{subscribers[i]->Descriptor(), POLLIN, 0};
            // The 5 seconds bound one wait without an event, not the whole fan-out.
            if (poll(pollers.data(), pollers.size(), 5000) <= 0) {
                state.SkipWithError("publications stopped");
                return;
            }
            for (size_t i = 0; i < kSubscribers; ++i) {
                if (published[i] || !(pollers[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                // Readable need not mean that a whole line has come: without one the subscriber
                // stays unserved and gets another turn after the next poll.
                if (!subscribers[i]->ReadLine(line, std::chrono::milliseconds(0))) continue;
                if (line.rfind("publish", 0) != 0 || !subscribers[i]->Send("@publish\n")) {
                    state.SkipWithError("a subscriber got no publication");
                    return;
                }
                // Counted from before the set was sent, so a sample includes the wait for the
                // setter's own reply and the sending of this subscriber's answer.
                latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
                published[i] = true;
                --left;
            }
        }
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["sets/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["publish_p50_us"] = Percentile(latencies, 0.50);
    state.counters["publish_p99_us"] = Percentile(latencies, 0.99);
}

// UseRealTime makes the rate counter divide by wall time; this thread sleeps in poll while it
// waits, and CPU time would overstate the sets per second.
BENCHMARK(BM_SetFanOut)->Iterations(kSets)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    zqtest::requireSandbox(argv[0]);
    zqtest::TempDir files;
    zqtest::ChildProcess device(
        {TESTDEVICE_PATH, kAddress, std::to_string(kPort), "255.0.0.0", files.write("model.json", kModel)}, true);
    device.launch();
    if (!device.waitForOutput("testdevice listening", 1, 20000)) {
        std::fprintf(stderr, "the test device did not start: %s\n", device.errors().c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    zqtest::addBuildTypeContext();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stopped before its status is read: a device that ends with a non-zero status fails the run
    // even when the benchmark itself completed.
    device.stop();
    return device.status() == 0 ? 0 : 1;
}
