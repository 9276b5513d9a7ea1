// The line server and the installed galvesk against a Redis server on loopback, inside the
// sandbox: all three started here, pinned to the same cores, and driven by this one load
// generator (pinned to other cores) with the same small value. For get and set, one
// connection one request at a time and 50 connections with 8 requests in flight: requests
// per second, median and 99th percentile latency, three runs each, and the ratios line
// server / Redis and galvesk / Redis. Then galvesk's resident memory after its start and
// after the run, the line server's (idle, after the load, with 1000 idle connections),
// and the longest time one hostile line kept the line server from answering the next
// request.
//
//   pelstrom_redis_comparison [SECONDS-PER-RUN]      (run it with tools/bench-redis.sh)
//
// The environment may name the cores: BENCH_SERVER_CORES (default "1") and
// BENCH_CLIENT_CORES (default "2,3"), in the form taskset takes.
#include <poll.h>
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
#include <sstream>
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
const uint16_t kLinePort = 4330;
const uint16_t kRedisPort = 4331;
/// galvesk's default listener.
const uint16_t kGalveskPort = 4197;
const char* const kGalvesk = "/usr/bin/galvesk";
const char* const kModel = R"({"Mix": {".type": "obj", "Gain": {".type": "param", ".value": "3"}}})";
const int kRuns = 3;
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

/// Every connection keeps `depth` requests in flight: a reply read is a request sent.
Result Pipelined(const Target& target, const std::string& request, std::size_t lines, double seconds,
                 std::size_t connections, std::size_t depth) {
    std::vector<std::unique_ptr<LineClient>> clients;
    for (std::size_t i = 0; i < connections; ++i) clients.push_back(std::make_unique<LineClient>(kAddress, target.port));
    std::vector<std::vector<Clock::time_point>> sent(connections);
    std::vector<std::size_t> linesRead(connections, 0);
    std::string burst;
    for (std::size_t i = 0; i < depth; ++i) burst += request;
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < connections; ++i) {
        if (!clients[i]->Send(burst)) return Result{0, 0, 0, false};
        sent[i].assign(depth, start);
    }
    const Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<double> latencies;
    std::vector<pollfd> pollers(connections);
    std::vector<std::size_t> head(connections, 0);
    std::string line;
    while (Clock::now() < end) {
        for (std::size_t i = 0; i < connections; ++i) pollers[i] = pollfd{clients[i]->Descriptor(), POLLIN, 0};
        if (poll(pollers.data(), pollers.size(), 5000) <= 0) return Result{0, 0, 0, false};
        for (std::size_t i = 0; i < connections; ++i) {
            if (pollers[i].revents & (POLLHUP | POLLERR)) return Result{0, 0, 0, false};
            if (!(pollers[i].revents & POLLIN)) continue;
            while (clients[i]->ReadLine(line, std::chrono::milliseconds(0))) {
                if (++linesRead[i] < lines) continue;
                linesRead[i] = 0;
                const Clock::time_point now = Clock::now();
                latencies.push_back(Micros(now - sent[i][head[i] % depth]));
                sent[i][head[i]++ % depth] = now;
                if (!clients[i]->Send(request)) return Result{0, 0, 0, false};
            }
        }
    }
    return Summarise(latencies, std::chrono::duration<double>(Clock::now() - start).count());
}

void PinTo(const char* cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::stringstream list(cores);
    std::string item;
    while (std::getline(list, item, ',')) {
        const std::size_t dash = item.find('-');
        const int first = std::atoi(item.substr(0, dash).c_str());
        const int last = dash == std::string::npos ? first : std::atoi(item.substr(dash + 1).c_str());
        for (int core = first; core <= last; ++core) CPU_SET(core, &set);
    }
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
    PinTo(Env("BENCH_CLIENT_CORES", "2,3"));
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
                Env("BENCH_CLIENT_CORES", "2,3"), seconds);
    for (bool isSet : {false, true}) {
        for (bool pipelined : {false, true}) {
            const std::string scenario = std::string(isSet ? "set" : "get") + (pipelined ? " 50x8 in flight" : " one at a time");
            std::vector<double> sums(targets.size(), 0);
            for (int run = 1; run <= kRuns; ++run) {
                for (std::size_t index = 0; index < targets.size(); ++index) {
                    const Target& target = *targets[index];
                    const std::string& request = isSet ? target.set : target.get;
                    const std::size_t replyLines = isSet ? target.setLines : target.getLines;
                    const Result result = pipelined ? Pipelined(target, request, replyLines, seconds, 50, 8)
                                                    : Sequential(target, request, replyLines, seconds);
                    PrintRow(scenario.c_str(), target, run, result);
                    sums[index] += result.rate;
                }
            }
            for (std::size_t index = 0; index + 1 < targets.size(); ++index) {
                std::printf("%-22s ratio %s/%s %.2f\n", scenario.c_str(), targets[index]->name, targets.back()->name,
                            sums.back() > 0 ? sums[index] / sums.back() : 0.0);
            }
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
