// Lines per second of typical get/set lines through the line framing, the parser of
// received lines and the message handler (message built and raised), against the JSON
// library parsing the parameters of the same lines. Prints the ratio at the end.
#include <benchmark/benchmark.h>
#include <json/reader.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BuildTypeContext.h"
#include "IConnectionContextOwner.h"
#include "MessageSignalMap.h"
#include "RaiseLine.h"
#include "TarvinoxLog.h"
#include "TarvinoxParser.h"
#include "TarvinoxProtocol.h"
#include "TestMessages.h"

namespace {

using Tarvinox::Message;

// Two plain functions are needed because the factories below take a function for each word, while
// PathMessage learns its word from the constructor.
Message* CreateGet() {
    return new messagestest::PathMessage("get");
}
Message* CreateSet() {
    return new messagestest::PathMessage("set");
}

// Built on the first call and shared by reference afterwards. Each line ends in a newline, which
// the framing needs, and each has a path.
const std::vector<std::string>& Lines() {
    static const std::vector<std::string> lines = {
        "get {\"path\":\"/channel 1/gain\"}\n",
        "set {\"path\":\"/channel 1/gain\",\"value\":\"-12.5\"}\n",
        "get {\"format\":\"dB\",\"path\":\"/channel 2/mute\"}\n",
        "set {\"path\":\"/device/name\",\"value\":\"Studio A left\"}\n",
        "@get {\"path\":\"/channel 1/gain\",\"value\":\"-12.5\"}\n",
        "set {\"format\":\"dB\",\"path\":\"/channel 2/gain\",\"value\":\"3\"}\n",
    };
    return lines;
}

// Joins the lines into one block, so a single packet holds several of them and the framing has to
// find the cuts.
std::string Stream() {
    std::string stream;
    for (const std::string& line : Lines()) stream += line;
    return stream;
}

/// The receiving side as the dispatcher wires it, for one connection.
class Receiver : public Tarvinox::TarvinoxProtocol, public Tarvinox::IConnectionContextOwner {
public:
    // With dispatch false the lines are counted and dropped, which leaves the framing as the work
    // measured.
    explicit Receiver(bool dispatch) : _dispatch(dispatch) {
        SetConnectionContextOwner(this);
        _map.SetMessageSignalFactory(Tarvinox::MessageSignalFactory("get", &_signal, CreateGet, nullptr));
        _map.SetMessageSignalFactory(Tarvinox::MessageSignalFactory("set", &_signal, CreateSet, nullptr));
        // Both words raise the same signal, so one function sees every message. The path parameter
        // is in PathMessage's table, so each raised message is counted and raised can be compared
        // with lines.
        _signal.Connect([this](Tarvinox::MessageSignalData& data) {
            if (data.Command()->GetParameter("path") != nullptr) ++raised;
        });
    }

    // Created on first use and then kept, so framing state lasts from one packet to the next. The
    // connection argument is ignored because there is a single connection; after clearContext the
    // next call starts a new context.
    std::shared_ptr<Context> getContext(void*) override {
        if (!_context) _context = std::make_shared<Context>();
        return _context;
    }
    void clearContext(void*) override { _context.reset(); }

    void MessageReceived(void* connection, bool reliable, const std::string& text,
                         const boost::asio::ip::udp::endpoint& sender) override {
        ++lines;
        if (!_dispatch) return;
        // A new parser is made for each line, so its construction is part of the measured time.
        Tarvinox::TarvinoxParser parser(this, connection);
        messagestest::RaiseLine(_map, connection, reliable, text, parser, sender);
    }
    void BinaryReceived(void*, const std::vector<uint8_t>&) override {}

    /// Offers the stream as a TCP socket does.
    void Feed(const std::string& stream) {
        Tarvinox::IOstrelSignals::Packet packet;
        packet.connection = this;
        packet.isReliable = true;
        packet.data.assign(stream.begin(), stream.end());
        // ReceiveMessage reports in result how many bytes it used, and the offset moves on by that
        // much until the stream is used up. The result must be positive on each turn, or the loop
        // would not end.
        while (packet.offset < stream.size()) {
            ReceiveMessage(packet);
            packet.offset += static_cast<size_t>(packet.result);
        }
    }

    uint64_t lines = 0;
    uint64_t raised = 0;

private:
    bool _dispatch;
    Tarvinox::MessageSignalMap _map;
    Tarvinox::Signal<Tarvinox::MessageSignalData> _signal;
    std::shared_ptr<Context> _context;
};

void Framing(benchmark::State& state) {
    Receiver receiver(false);
    // Built before the timed loop, so joining the lines costs no measured time.
    const std::string stream = Stream();
    for (auto _ : state) receiver.Feed(stream);
    // The count is kept by the receiver over all passes, which makes the reported items per second
    // lines per second.
    state.SetItemsProcessed(static_cast<int64_t>(receiver.lines));
}
BENCHMARK(Framing);

void FramingAndMessages(benchmark::State& state) {
    Receiver receiver(true);
    const std::string stream = Stream();
    for (auto _ : state) receiver.Feed(stream);
    // If a line is framed but not raised, the rate would cover less work than it claims, so the
    // run is reported as an error.
    if (receiver.raised != receiver.lines) state.SkipWithError("a line was not raised");
    state.SetItemsProcessed(static_cast<int64_t>(receiver.lines));
}
BENCHMARK(FramingAndMessages);

void RawJsoncpp(benchmark::State& state) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::vector<std::string> parameters;
    // Cuts off the word before the first brace, as a JSON reader would refuse it: '@get
    // {"path":...' becomes '{"path":...'.
    for (const std::string& line : Lines()) parameters.push_back(line.substr(line.find('{')));
    int64_t lines = 0;
    for (auto _ : state) {
        for (const std::string& text : parameters) {
            // Root and errors are new for each line, so building and freeing the value is timed
            // too.
            Json::Value root;
            std::string errors;
            // Keeps the compiler from dropping a parse whose result is not used.
            benchmark::DoNotOptimize(reader->parse(text.data(), text.data() + text.size(), &root, &errors));
            ++lines;
        }
    }
    state.SetItemsProcessed(lines);
}
BENCHMARK(RawJsoncpp);

/// The console report, remembering each benchmark's lines per second.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Runs without this counter are left out of rates; a later run of the same name
            // replaces the earlier figure.
            const auto it = run.counters.find("items_per_second");
            if (it != run.counters.end()) rates[run.benchmark_name()] = it->second.value;
        }
        // The base class still prints the usual table.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Whatever the code measured logs stays off the console and out of files.
    g_Log._consoleEcho = false;
    g_Log._fileLogging = false;
    zqtest::addBuildTypeContext();
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark that did not run, for example because of a filter, is added here with rate 0.
    // The check below then skips the summary and avoids dividing by zero.
    const double full = reporter.rates["FramingAndMessages"];
    const double framing = reporter.rates["Framing"];
    const double raw = reporter.rates["RawJsoncpp"];
    if (full > 0 && raw > 0) {
        std::printf("framing and messages: %.0f lines/s; framing alone: %.0f lines/s; raw jsoncpp: %.0f lines/s\n",
                    full, framing, raw);
        // Above 1 means the whole path is slower than the JSON library alone: 900000 raw against
        // 300000 full lines per second prints 3.00.
        std::printf("ratio raw jsoncpp / framing and messages: %.2f\n", raw / full);
    }
    benchmark::Shutdown();
    return 0;
}
