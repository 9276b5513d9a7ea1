// Round trips of the installed daemon's bus methods on the sandbox's system bus, in one run:
// getVersion (nothing but the bus), get and updateConfig on a small sink (the test plug-in),
// and what an application pays through the client library (libquessa): the refresh of a
// domain object and a change of one of its keys (the identity object on the identity sink),
// each reported as a ratio to getVersion. The client library logs only its warnings and
// errors here. Run it with tools/bench-bus.sh.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include <dbus/dbus.h>
#include <json/json.h>

#include "BuildTypeContext.h"
#include "CfgStatus.h"
#include "ConfigConstants.h"
#include "DaemonProcess.h"
#include "PrivateBus.h"
#include "SandboxGuard.h"
#include "VESKCfg.h"
#include "ZqLogger.h"
#include "cmAPI.h"

namespace {

// A blocking bus client of the daemon, as thin as libdbus allows, so the numbers are the
// daemon's and the bus's.
class Client {
public:
    /// Calls `method` with no argument or one text; the reply's first argument (a text or
    /// an integer) comes back in `text` or `number`.
    bool call(const char* method, const std::string* argument, std::string* text, int* number) {
        DBusMessage* request = dbus_message_new_method_call(
            DBUS_SERVICE_NAME.c_str(), DBUS_OBJECT_PATH.c_str(), DBUS_SERVICE_NAME.c_str(), method);
        if (argument) {
            const char* value = argument->c_str();
            dbus_message_append_args(request, DBUS_TYPE_STRING, &value, DBUS_TYPE_INVALID);
        }
        DBusError error;
        dbus_error_init(&error);
        DBusMessage* reply =
            dbus_connection_send_with_reply_and_block(_bus.get(), request, 25000, &error);
        dbus_message_unref(request);
        dbus_error_free(&error);
        if (!reply) return false;
        const char* replyText = nullptr;
        dbus_int32_t replyNumber = 0;
        const bool ok = text ? dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &replyText,
                                                     DBUS_TYPE_INVALID)
                             : dbus_message_get_args(reply, nullptr, DBUS_TYPE_INT32, &replyNumber,
                                                     DBUS_TYPE_INVALID);
        if (ok && text) *text = replyText;
        if (ok && number) *number = replyNumber;
        dbus_message_unref(reply);
        return ok;
    }

private:
    zqtest::PrivateBus _bus;
};

// Keeps the mean real time of each benchmark besides printing the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

void writeTestDocument() {
    Json::Value document;
    document["version"] = "1.0";
    Json::Value& sink = document["configManager"]["sinks"]["test"];
    sink["filename"] = ZQ_TEST_PLUGIN;
    sink["type"] = "shared";
    sink["data"]["value"] = "start";
    Json::Value& identity = document["configManager"]["sinks"]["vesk"];
    identity["filename"] = ZQ_IDENTITY_PLUGIN;
    identity["type"] = "shared";
    identity["data"]["name"] = "start";
    std::ofstream(CURRENT_CONFIG_PATH, std::ios::trunc) << document.toStyledString();
}

}  // namespace

int main(int argc, char** argv) {
    zqtest::requireSandbox(argv[0]);
    benchmark::Initialize(&argc, argv);
    zqtest::addBuildTypeContext();
    // The client library logs every refresh at the info level; only its warnings and
    // errors may come between the figures.
    zqLogSetRootLevel(ZQ_LOG_WARN);

    writeTestDocument();
    zqtest::DaemonProcess daemon;
    if (!daemon.start()) {
        std::fprintf(stderr, "corvane did not start:\n%s\n", daemon.log().c_str());
        return 1;
    }
    Client client;

    benchmark::RegisterBenchmark("getVersion", [&](benchmark::State& state) {
        std::string version;
        for (auto _ : state)
            if (!client.call("getVersion", nullptr, &version, nullptr))
                state.SkipWithError("getVersion failed");
    });
    const std::string query = R"({"test": {"data": ["value", "live"]}})";
    benchmark::RegisterBenchmark("get", [&](benchmark::State& state) {
        std::string answer;
        for (auto _ : state)
            if (!client.call("get", &query, &answer, nullptr) || answer == "null\n")
                state.SkipWithError("get failed");
    });
    const std::string changes[2] = {R"({"test": {"data": {"value": "a"}}})",
                                    R"({"test": {"data": {"value": "b"}}})"};
    benchmark::RegisterBenchmark("updateConfig", [&](benchmark::State& state) {
        int status = 0;
        size_t turn = 0;
        for (auto _ : state)
            if (!client.call("updateConfig", &changes[turn++ % 2], nullptr, &status) || status != 0)
                state.SkipWithError("updateConfig failed");
    });

    // The client library's costs: a refresh asks the daemon once; a change sends the key and
    // then refreshes the object, two round trips.
    VESKCfg identityObject(getCMApi());
    benchmark::RegisterBenchmark("client refresh", [&](benchmark::State& state) {
        for (auto _ : state)
            if (identityObject.refresh() != CfgStatus::REFRESHED)
                state.SkipWithError("refresh failed");
    });
    const std::string names[2] = {"a", "b"};
    benchmark::RegisterBenchmark("client change", [&](benchmark::State& state) {
        size_t turn = 0;
        for (auto _ : state)
            if (identityObject.setPropValue(names[turn++ % 2], "name") != CfgStatus::OK)
                state.SkipWithError("change failed");
    });

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto base = reporter.times.find("getVersion");
    if (base == reporter.times.end() || base->second <= 0) return 1;
    std::printf("\nround trip as a multiple of getVersion's:\n");
    for (const char* name :
         {"getVersion", "get", "updateConfig", "client refresh", "client change"}) {
        const auto found = reporter.times.find(name);
        if (found != reporter.times.end())
            std::printf("  %-15s %6.2f\n", name, found->second / base->second);
    }
    return 0;
}
