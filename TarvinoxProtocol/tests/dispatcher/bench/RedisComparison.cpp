// The line server and the installed galvesk against a Redis server on loopback, inside the
// sandbox: all three started here, pinned to the same cores, and driven by this one load
// generator (pinned to other cores) with the same small value. For get and set, one
// connection one request at a time and 50 connections with 8 requests in flight (one
// generator thread with its own epoll set on each client core, each connection's requests
// in flight sent in one write): requests per second, median and 99th percentile latency,
// three runs each, and the ratios line server / Redis and galvesk / Redis. The generator
// checks itself first: Redis driven from one client core and from all of them; when the
// extra cores gain more than 10%, one core was the limit, and the run says whether the
// figures may be the generator's. Then galvesk's resident memory after its start and
// after the run, the line server's (idle, after the load, with 1000 idle connections),
// and the longest time one hostile line kept the line server from answering the next
// request.
//
//   pelstrom_redis_comparison [SECONDS-PER-RUN]      (run it with tools/bench-redis.sh)
//
// The environment may name the cores: BENCH_SERVER_CORES (default "1") and
// BENCH_CLIENT_CORES (default "2,3,4"), in the form taskset takes.
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "LineClient.h"
#include "PipelinedLoad.h"
#include "ProcessStatus.h"
#include "SandboxGuard.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using dispatchertest::LineClient;
using Clock = std::chrono::steady_clock;

const char* const kAddress = "127.0.0.1";
const uint16_t kLinePort = 4330;
const uint16_t kRedisPort = 4331;
/// galvesk's default listener.
const uint16_t kGalveskPort = 4197;
const char* const kGalvesk = "/usr/bin/galvesk";
const char* const kModel = R"({"Mix": {".type": "obj", "Gain": {".type": "param", ".value": "3"}}})";
const int kRuns = 3;
const std::size_t kConnections = 50;
const std::size_t kDepth = 8;
/// More than this gain from the extra client cores means one core limited the generator.
const double kGeneratorLimitGain = 0.10;
/// The whole program ends after this, whatever happens.
const unsigned kDeadlineSeconds = 600;

/// What one server is asked, and how many lines each of its replies has.
struct Target {
    const char* name;
    uint16_t port;
    std::string get;
    std::string set;
    std::size_t getLines;
    std::size_t setLines;
};

struct Result {
    double rate = 0;
    double p50 = 0;
    double p99 = 0;
    bool ok = true;
};

Result Summarise(std::vector<double>& latencies, double seconds) {
    Result result;
    if (latencies.empty()) {
        result.ok = false;
        return result;
    }
    std::sort(latencies.begin(), latencies.end());
    result.rate = static_cast<double>(latencies.size()) / seconds;
    result.p50 = latencies[latencies.size() / 2];
    result.p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    return result;
}

double Micros(Clock::duration duration) { return std::chrono::duration<double, std::micro>(duration).count(); }

/// Reads `lines` lines of one reply; false when it does not come.
bool ReadReply(LineClient& client, std::size_t lines, std::chrono::milliseconds timeout) {
    std::string line;
    for (std::size_t i = 0; i < lines; ++i) {
        if (!client.ReadLine(line, timeout)) return false;
    }
    return true;
}

Result Sequential(const Target& target, const std::string& request, std::size_t lines, double seconds) {
    LineClient client(kAddress, target.port);
    std::vector<double> latencies;
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const Clock::time_point start = Clock::now();
    while (Clock::now() < end) {
        const Clock::time_point sent = Clock::now();
        if (!client.Send(request) || !ReadReply(client, lines, std::chrono::seconds(5))) return Result{0, 0, 0, false};
        latencies.push_back(Micros(Clock::now() - sent));
    }
    return Summarise(latencies, std::chrono::duration<double>(Clock::now() - start).count());
}

/// Every connection keeps `depth` requests in flight, the generator on `cores`.
Result Pipelined(const Target& target, const std::string& request, std::size_t lines, double seconds,
                 const std::vector<int>& cores) {
    dispatchertest::PipelinedPlan plan;
    plan.address = kAddress;
    plan.port = target.port;
    plan.request = request;
    plan.replyLines = lines;
    plan.connections = kConnections;
    plan.depth = kDepth;
    plan.cores = cores;
    plan.seconds = seconds;
    dispatchertest::PipelinedOutcome outcome = dispatchertest::RunPipelined(plan);
    if (!outcome.ok) return Result{0, 0, 0, false};
    return Summarise(outcome.latencies, outcome.seconds);
}

void PinTo(const std::vector<int>& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int core : cores) CPU_SET(core, &set);
    sched_setaffinity(0, sizeof set, &set);
}

/// Waits until a server accepts connections on `port`; false after ten seconds.
bool Listening(uint16_t port) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        try {
            LineClient probe(kAddress, port);
            return true;
        } catch (const std::exception&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return false;
}

/// `argv` run on `cores` (in the form taskset takes).
std::vector<std::string> Pinned(const char* cores, std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"/usr/bin/taskset", "-c", cores});
    return argv;
}

const char* Env(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

void PrintRow(const char* scenario, const Target& target, int run, const Result& result) {
    std::printf("%-22s %-11s run %d  %10.0f req/s  p50 %8.1f us  p99 %8.1f us%s\n", scenario, target.name, run,
                result.rate, result.p50, result.p99, result.ok ? "" : "  FAILED");
}

/// The generator's check of itself: Redis's pipelined get driven from the first client
/// core alone, then from all of them (best of two runs each). A gain of more than 10% from
/// the extra cores means one core held the generator back, and then the generator may be
/// the limit on all of them too. Returns the verdict to print beside the figures.
std::string GeneratorCheck(const Target& redis, double seconds, const std::vector<int>& cores) {
    const auto best = [&](const std::vector<int>& on) {
        double rate = 0;
        for (int run = 0; run < 2; ++run) rate = std::max(rate, Pipelined(redis, redis.get, redis.getLines, seconds, on).rate);
        return rate;
    };
    const double one = best({cores.front()});
    const double all = best(cores);
    const double gain = one > 0 ? all / one - 1 : 0;
    char verdict[256];
    if (cores.size() < 2 || one <= 0 || all <= 0) {
        std::snprintf(verdict, sizeof verdict, "generator check: not made (%zu client core(s), %.0f and %.0f req/s)",
                      cores.size(), one, all);
    } else {
        std::snprintf(verdict, sizeof verdict,
                      "generator check: redis get %zux%zu from 1 client core %.0f req/s, from %zu cores %.0f req/s "
                      "(%+.0f%%): %s",
                      kConnections, kDepth, one, cores.size(), all, gain * 100,
                      gain > kGeneratorLimitGain ? "THE GENERATOR WAS THE LIMIT: the figures may be its own"
                                                 : "the generator is not the limit");
    }
    std::printf("%s\n", verdict);
    return verdict;
}

/// The longest a hostile line delayed the answer to a get sent right behind it. The get
/// names a parameter no hostile line names, so that its answer is told apart from the
/// hostile line's own, whatever their sizes (a set of a large value makes every later
/// answer about the gain large too).
void LongestLine(const Target& lines) {
    const std::string probe = "get {\"path\":\"/mix/probe\"}\n";
    const std::size_t values = 80000;
    std::string manyValues = "get [";
    for (std::size_t i = 0; i < values; ++i) manyValues += (i ? ",{\"path\":\"/mix/g" : "{\"path\":\"/mix/g") + std::to_string(i) + "\"}";
    manyValues += "]\n";
    std::string capped = "get [";
    for (std::size_t i = 0; i < 1024; ++i) capped += (i ? ",{\"path\":\"/mix/gain\"}" : "{\"path\":\"/mix/gain\"}");
    capped += "]\n";
    std::string broken = "set {\"path\":\"/mix/gain\",\"value\":\"";
    for (int i = 0; i < 300000; ++i) broken += "\xc3(";
    broken += "\"}\n";
    const struct {
        const char* name;
        std::string line;
    } cases[] = {
        {"get naming 80000 values (1 MB)", manyValues},
        {"get naming 1024 values", capped},
        {"1 MiB of bare line feeds", std::string(1024 * 1024, '\n')},
        {"set of a 600 kB ill-formed value", broken},
        {"set of a 1 MB value", "set {\"path\":\"/mix/gain\",\"value\":\"" + std::string(1000000, 'v') + "\"}\n"},
        {"1 MB of nested arrays", "get " + std::string(64, '[') + std::string(1000000, ' ') + std::string(64, ']') + "\n"},
    };
    double longest = 0;
    for (const auto& c : cases) {
        LineClient client(kAddress, lines.port);
        const Clock::time_point start = Clock::now();
        // The whole line goes out before the clock can stop: the reply to the get behind it
        // comes only once the server handled the hostile line.
        if (!client.Send(c.line + probe)) {
            std::printf("longest line: %-34s send failed\n", c.name);
            continue;
        }
        std::string reply;
        bool answered = false;
        while (client.ReadLine(reply, std::chrono::seconds(30))) {
            if (reply.compare(0, 5, "@get ") == 0 && reply.find("\"probe\"") != std::string::npos) {
                answered = true;
                break;
            }
        }
        const double millis = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        longest = std::max(longest, millis);
        std::printf("longest line: %-34s %8.1f ms%s\n", c.name, millis, answered ? "" : "  (no answer)");
        // Put the model value back for the next line.
        LineClient reset(kAddress, lines.port);
        reset.Send(lines.set);
        std::string ignored;
        reset.ReadLine(ignored);
    }
    std::printf("longest line: %-34s %8.1f ms (goal: 50 ms)\n", "worst case", longest);
}

}  // namespace

int main(int argc, char** argv) {
    zqtest::requireSandbox(argv[0]);
    alarm(kDeadlineSeconds);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    const char* serverCores = Env("BENCH_SERVER_CORES", "1");
    const char* clientCoreList = Env("BENCH_CLIENT_CORES", "2,3,4");
    const std::vector<int> clientCores = dispatchertest::CoreList(clientCoreList);
    if (clientCores.empty()) {
        std::fprintf(stderr, "BENCH_CLIENT_CORES names no core\n");
        return 2;
    }
    PinTo(clientCores);
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    zqtest::TempDir folder;
    // galvesk in a working directory of its own, with syslog off, serving a descriptor
    // whose /commonConfig/name both get and set reach.
    const std::string galveskFolder = folder / "galvesk";
    zqtest::writeFileCreatingFolders(galveskFolder + "/Device/CommonConfig/Descriptor.json",
                                     zqtest::readFile(COMPLIANCE_DESCRIPTOR));
    zqtest::ChildProcess lineServer(Pinned(
        serverCores, {LINESERVER_PATH, kAddress, std::to_string(kLinePort), folder.write("model.json", kModel)}));
    zqtest::ChildProcess galvesk(
        Pinned(serverCores, {"/usr/bin/env", "-C", galveskFolder, "Galvesk_Syslog=no", kGalvesk}));
    zqtest::ChildProcess redis(Pinned(serverCores, {"redis-server", "--bind", kAddress, "--port",
                                                    std::to_string(kRedisPort), "--save", "", "--appendonly", "no",
                                                    "--protected-mode", "no", "--dir", folder.path()}));
    lineServer.launch();
    galvesk.launch();
    redis.launch();
    if (!lineServer.waitForOutput("lineserver listening", 1, 20000) ||
        !galvesk.waitForOutput("TQD004I Networking started", 1, 20000) || !Listening(kRedisPort)) {
        std::fprintf(stderr, "a server did not start: %s\n%s%s\n%s\n", lineServer.errors().c_str(),
                     galvesk.output().c_str(), galvesk.errors().c_str(), redis.errors().c_str());
        return 1;
    }
    const Target lines{"lineserver", kLinePort, "get {\"path\":\"/mix/gain\"}\n",
                       "set {\"path\":\"/mix\",\"value\":{\"gain\":\"3\"}}\n", 1, 1};
    const Target galveskTarget{"galvesk", kGalveskPort, "get {\"path\":\"/commonConfig/name\"}\n",
                               "set {\"path\":\"/commonConfig/name\",\"value\":\"Galvesk\"}\n", 1, 1};
    const Target redisTarget{"redis", kRedisPort, "GET gain\r\n", "SET gain 3\r\n", 2, 1};
    // Redis last: the ratio lines set every other target against it.
    const std::vector<const Target*> targets = {&lines, &galveskTarget, &redisTarget};
    {
        LineClient seed(kAddress, kRedisPort);
        seed.Send(redisTarget.set);
        std::string ignored;
        seed.ReadLine(ignored);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long idleKiB = zqtest::residentKiB(lineServer.pid());
    const long galveskStartedKiB = zqtest::residentKiB(galvesk.pid());

    std::printf("servers on cores %s, load generator on cores %s, %.1f s per run\n", serverCores,
                clientCoreList, seconds);
    const std::string verdict = GeneratorCheck(redisTarget, seconds, clientCores);
    for (bool isSet : {false, true}) {
        for (bool pipelined : {false, true}) {
            const std::string scenario = std::string(isSet ? "set" : "get") + (pipelined ? " 50x8 in flight" : " one at a time");
            std::vector<double> sums(targets.size(), 0);
            for (int run = 1; run <= kRuns; ++run) {
                for (std::size_t index = 0; index < targets.size(); ++index) {
                    const Target& target = *targets[index];
                    const std::string& request = isSet ? target.set : target.get;
                    const std::size_t replyLines = isSet ? target.setLines : target.getLines;
                    const Result result = pipelined ? Pipelined(target, request, replyLines, seconds, clientCores)
                                                    : Sequential(target, request, replyLines, seconds);
                    PrintRow(scenario.c_str(), target, run, result);
                    sums[index] += result.rate;
                }
            }
            for (std::size_t index = 0; index + 1 < targets.size(); ++index) {
                std::printf("%-22s ratio %s/%s %.2f\n", scenario.c_str(), targets[index]->name, targets.back()->name,
                            sums.back() > 0 ? sums[index] / sums.back() : 0.0);
            }
            if (pipelined) std::printf("%-22s %s\n", scenario.c_str(), verdict.c_str());
        }
    }
    const long loadedKiB = zqtest::residentKiB(lineServer.pid());
    const long galveskLoadedKiB = zqtest::residentKiB(galvesk.pid());
    std::printf("galvesk RSS: after start %ld KiB, after the run %ld KiB (+%ld KiB)\n", galveskStartedKiB,
                galveskLoadedKiB, galveskLoadedKiB - galveskStartedKiB);
    long idleConnectionsKiB = -1;
    {
        std::vector<std::unique_ptr<LineClient>> idle;
        for (int i = 0; i < 1000; ++i) idle.push_back(std::make_unique<LineClient>(kAddress, kLinePort));
        // The last one answers only once the server took all of them.
        std::string reply;
        idle.back()->Send(lines.get);
        idle.back()->ReadLine(reply);
        idleConnectionsKiB = zqtest::residentKiB(lineServer.pid());
    }
    std::printf("lineserver RSS: idle %ld KiB, after the load %ld KiB, with 1000 idle connections %ld KiB (+%ld KiB)\n",
                idleKiB, loadedKiB, idleConnectionsKiB, idleConnectionsKiB - loadedKiB);
    LongestLine(lines);

    lineServer.stop();
    galvesk.stop();
    redis.stop();
    return lineServer.status() == 0 && galvesk.status() == 0 ? 0 : 1;
}
