// The time one received line keeps the event thread busy: the packet dispatcher and the
// line server's service on a fake transport, in this process, without sockets. Typical
// get and set lines, and the hostile lines the line server must bound (each at most
// 1 MB): a get naming 80000 values (refused by the cap), one naming 1024, a 1 MB value,
// a 600 kB ill-formed value, 1 MB of nested arrays and 1 MiB of bare line feeds. After
// the table of the benchmark library, the longest time one read of a hostile line kept the
// thread busy (the lines arrive in reads of the TCP socket's buffer size, as on a socket).
// Then the instructions one typical get and set line costs, beside a jsoncpp parse of the
// same line's parameters: counted by the processor where the kernel lets a process read its
// counter, else under callgrind (valgrind must be installed), so that the figures hold on a
// busy machine too.
//
//   pelstrom_line_cost_benchmark [--instructions-only] [BENCHMARK OPTION...]
#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BuildTypeContext.h"
#include "FakeTransport.h"
#include "InstructionCount.h"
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

/// A line whose instructions are counted: handled `warmUp` times first (buffers and spare
/// states are made by then), then `runs` times counted.
struct CountedLine {
    std::string name;
    std::string line;
    int warmUp;
    int runs;
    bool typical;  ///< also counted: a jsoncpp parse of its parameters
};

const std::vector<CountedLine>& CountedLines() {
    static const std::vector<CountedLine> lines = [] {
        std::vector<CountedLine> all = {
            {"get", "get {\"path\":\"/mix/gain\"}\n", 100, 1000, true},
            {"set", "set {\"path\":\"/mix/gain\",\"value\":\"3\"}\n", 100, 1000, true},
            // The set the Redis comparison sends.
            {"set of a path object", "set {\"path\":\"/mix\",\"value\":{\"gain\":\"3\"}}\n", 100, 1000, true},
        };
        for (const auto& entry : HostileLines()) all.push_back({entry.first, entry.second, 1, 1, false});
        return all;
    }();
    return lines;
}

/// What is counted: the server taking the line, or jsoncpp parsing its parameters.
enum Work { kServer = 0, kJsonParse = 1 };
const char* const kCountedFunctions[] = {"LineCostServerLines", "LineCostJsonParses"};
/// The option that makes this program count one (work, line) under callgrind.
const char* const kCountOption = "--count-instructions=";

/// The parameter text of a line: after its word and blank, without its line feed.
std::string ParameterText(const std::string& line) {
    const std::size_t blank = line.find(' ');
    return line.substr(blank + 1, line.find('\n') - blank - 1);
}

/// What one work runs on one line, built and warmed up before counting starts.
struct CountedWork {
    CountedWork(Work work, const CountedLine& counted)
        : work(work), line(counted.line), parameters(ParameterText(counted.line)) {
        Json::CharReaderBuilder builder;
        builder["collectComments"] = false;
        reader.reset(builder.newCharReader());
        Run(counted.warmUp, false);
    }
    /// Runs the work `runs` times; only a `counted` run goes through the functions callgrind
    /// counts in, so that the warm-up stays out of its count.
    void Run(int runs, bool counted = true);

    Work work;
    std::string line;
    std::string parameters;
    Server server;
    std::unique_ptr<Json::CharReader> reader;
};

}  // namespace

// Named and never inlined, so that callgrind counts inside them alone.
extern "C" __attribute__((noinline)) void LineCostServerLines(Server& server, const std::string& line, int runs) {
    for (int i = 0; i < runs; ++i) server.Offer(line);
}

static void ParseParameters(Json::CharReader& reader, const std::string& text) {
    Json::Value root;
    std::string errors;
    reader.parse(text.data(), text.data() + text.size(), &root, &errors);
}

extern "C" __attribute__((noinline)) void LineCostJsonParses(Json::CharReader& reader, const std::string& text,
                                                              int runs) {
    for (int i = 0; i < runs; ++i) ParseParameters(reader, text);
}

namespace {

void CountedWork::Run(int runs, bool counted) {
    if (work == kServer) {
        if (counted) {
            LineCostServerLines(server, line, runs);
        } else {
            for (int i = 0; i < runs; ++i) server.Offer(line);
        }
    } else if (counted) {
        LineCostJsonParses(*reader, parameters, runs);
    } else {
        for (int i = 0; i < runs; ++i) ParseParameters(*reader, parameters);
    }
}

/// The instructions per run of one work on one line; nothing when they cannot be counted.
std::optional<double> InstructionsPerRun(Work work, std::size_t index, linecost::HardwareCounter& counter) {
    const CountedLine& counted = CountedLines()[index];
    if (counter.Available()) {
        CountedWork measured(work, counted);
        counter.Start();
        measured.Run(counted.runs);
        return static_cast<double>(counter.Stop()) / counted.runs;
    }
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return std::nullopt;
    const std::string argument = kCountOption + std::to_string(work) + ":" + std::to_string(index);
    const std::optional<uint64_t> count = linecost::CallgrindCount(
        std::string(self, static_cast<std::size_t>(length)), {argument}, kCountedFunctions[work]);
    if (!count) return std::nullopt;
    return static_cast<double>(*count) / counted.runs;
}

void PrintInstructions() {
    linecost::HardwareCounter counter;
    std::printf("\ninstructions per line (%s; after warming up)\n",
                counter.Available() ? "processor counter" : "callgrind");
    std::printf("%-34s %14s %14s %8s\n", "line", "line server", "jsoncpp parse", "ratio");
    for (std::size_t index = 0; index < CountedLines().size(); ++index) {
        const CountedLine& counted = CountedLines()[index];
        const std::optional<double> server = InstructionsPerRun(kServer, index, counter);
        const std::optional<double> parse =
            counted.typical ? InstructionsPerRun(kJsonParse, index, counter) : std::nullopt;
        if (!server || (counted.typical && !parse)) {
            std::printf("%-34s not counted: no processor counter, and valgrind did not run\n", counted.name.c_str());
        } else if (parse) {
            std::printf("%-34s %14.0f %14.0f %8.1f\n", counted.name.c_str(), *server, *parse, *server / *parse);
        } else {
            std::printf("%-34s %14.0f\n", counted.name.c_str(), *server);
        }
    }
    std::printf("goal: a get line at most 20000 instructions, a set line at most 25000\n");
}

/// The child run under callgrind: "W:I" names the work and the line.
int CountUnderCallgrind(const char* which) {
    const int work = std::atoi(which);
    const char* colon = std::strchr(which, ':');
    const std::size_t index = colon != nullptr ? static_cast<std::size_t>(std::atoi(colon + 1)) : 0;
    if ((work != kServer && work != kJsonParse) || index >= CountedLines().size()) return 2;
    CountedWork counted(static_cast<Work>(work), CountedLines()[index]);
    counted.Run(CountedLines()[index].runs);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Whatever the code measured logs stays off the console and out of files.
    g_Log._consoleEcho = false;
    g_Log._fileLogging = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kCountOption, std::strlen(kCountOption)) == 0) {
            return CountUnderCallgrind(argv[i] + std::strlen(kCountOption));
        }
        if (std::strcmp(argv[i], "--instructions-only") == 0) {
            PrintInstructions();
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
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
    PrintInstructions();
    return 0;
}
