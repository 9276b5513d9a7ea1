/*
 * Drives the process-wide sink registry directly, with sinks held in memory, and checks the calls
 * they receive, the statuses passed back and the lines logged. Sinks append each call, and their
 * own deletion, to one shared event list, so a test can compare exact sequences and see when
 * ownership ends. Since the registry is a single object that outlives each test, the fixture
 * empties it before and after every one. Tests that add sinks first and study a later operation
 * clear the list in between, because adding a sink records events too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ConfigSinkInterfaceManager.h"
#include "DaemonStatus.h"
#include "LogCapture.h"
#include "SinkStatus.h"
#include "ZqLogger.h"
#include "callBack.h"

namespace {

using zqtest::LogCapture;

const char* const kLogger = "Corvane.ConfigSinkInterfaceManager";

// Kept outside the sinks so that a sink can still record its deletion from its destructor, and
// created on first use.
std::vector<std::string>& events() {
    static std::vector<std::string> list;
    return list;
}

// A sink held in memory; every call is recorded as "<label>.<operation>".
class FakeSink : public IConfigSink {
public:
    explicit FakeSink(std::string label) : _label(std::move(label)) {}
    // Makes the end of shared ownership visible: the entry appears when the last shared_ptr to the
    // sink goes, not merely when the registry drops its name.
    ~FakeSink() override { events().push_back(_label + ".deleted"); }

    int preInitialize() override { return record("preInitialize", preInitializeStatus); }
    int initialize() override { return record("initialize", 0); }
    int exportConfig(Json::Value&) override { return record("exportConfig", 1); }
    int validateConfig(const char*) override { return record("validateConfig", 0); }
    int processConfig(Json::Value&, Json::Value&) override {
        return record("processConfig", 0);
    }
    int resetConfig() override { return record("resetConfig", resetStatus); }
    // Fills in the result whatever status it returns, so a test can tell that the registry hands
    // the value on even with an error status.
    int vGet(Json::Value&, const char* member, Json::Value& out) override {
        out = std::string("live ") + member;
        return record("vGet", vGetStatus);
    }
    int get(Json::Value&, const char*, Json::Value&) override { return record("get", 1); }
    const char* getName() const override { return "FakeSink"; }
    const char* getSchemaPath() const override { return "/nowhere.json"; }
    const char* getVersion() const override { return "9"; }
    void mapPropsAndFuncs() override {}

    // Public so that a test can choose the outcomes. This one is read while the sink is being
    // added, so it must be set before addHandler; the other two can be changed afterwards.
    int preInitializeStatus = 0;
    int resetStatus = SinkStatus::Success;
    int vGetStatus = SinkStatus::Success;

private:
    // Returning the status it is given lets an override record its call and answer in one
    // expression.
    int record(const char* operation, int status) {
        events().push_back(_label + "." + operation);
        return status;
    }
    std::string _label;
};

class Registry : public testing::Test {
protected:
    void SetUp() override {
        registry = ConfigSinkInterfaceManager::instance();
        // Removal comes before the clearing: sinks left in the registry would record their
        // deletion and so put entries into a list just emptied.
        registry->removeAllHandlers();
        events().clear();
    }
    void TearDown() override { registry->removeAllHandlers(); }

    // The name doubles as the label in the events. A caller that drops the returned pointer leaves
    // the registry as the sink's owner; one that keeps it can change the sink's statuses later,
    // but also keeps the sink alive after removal.
    std::shared_ptr<FakeSink> add(const std::string& name) {
        auto sink = std::make_shared<FakeSink>(name);
        EXPECT_EQ(registry->addHandler(name, sink), RegistryStatus::Done);
        return sink;
    }

    // Borrowed from the singleton and never deleted here.
    ConfigSinkInterfaceManager* registry = nullptr;
};

TEST_F(Registry, OneRegistryPerProcess) {
    EXPECT_EQ(ConfigSinkInterfaceManager::instance(), registry);
}

TEST_F(Registry, AddingRunsPreInitializeThenInitialize) {
    LogCapture log(kLogger);
    add("ntp");
    // The exact list shows the order and also that adding makes no other call on the sink.
    EXPECT_EQ(events(), (std::vector<std::string>{"ntp.preInitialize", "ntp.initialize"}));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "addHandler config with handler ntp FakeSink v9 "));
    EXPECT_EQ(registry->isRegisteredSink("ntp"), RegistryStatus::Done);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "Handler: ntp is registered."));
    EXPECT_EQ(registry->isRegisteredSink("time"), RegistryStatus::Failed);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_DEBUG, "Handler: time is not registered."));
}

TEST_F(Registry, ASinkWhosePreInitializeFailsIsRegisteredAllTheSame) {
    // Built by hand because add() would run preInitialize before the failing status could be set.
    auto sink = std::make_shared<FakeSink>("net");
    sink->preInitializeStatus = -1;
    LogCapture log(kLogger);
    EXPECT_EQ(registry->addHandler("net", sink), RegistryStatus::Done);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR,
                                     "addHandler preInitialize() failed to complete for FakeSink"));
    // The failure is logged but does not stop the sequence: initialize still runs.
    EXPECT_EQ(events(), (std::vector<std::string>{"net.preInitialize", "net.initialize"}));
    EXPECT_EQ(registry->isRegisteredSink("net"), RegistryStatus::Done);
}

TEST_F(Registry, ATakenNameKeepsItsSinkAndTheNewOneIsNotKept) {
    add("vesk");
    LogCapture log(kLogger);
    // A weak pointer watches the second sink without owning it, so it expires after the block only
    // if the registry kept no reference.
    std::weak_ptr<FakeSink> second;
    {
        auto other = std::make_shared<FakeSink>("other");
        second = other;
        EXPECT_EQ(registry->addHandler("vesk", other), RegistryStatus::Failed);
    }
    EXPECT_TRUE(second.expired());
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "Entry already exists for vesk"));
    Json::Value stored, out;
    registry->vGetSink(stored, "vesk", "x", out);
    // The label tells the two sinks apart: "vesk.vGet" means that the name still leads to the
    // first one, where "other.vGet" would mean it had been replaced.
    EXPECT_EQ(events().back(), "vesk.vGet");
}

TEST_F(Registry, RemovingDeletesSinksNobodyElseHolds) {
    add("a");
    add("b");
    add("c");
    // Drops the six entries that adding three sinks has made, leaving only the deletions to
    // compare.
    events().clear();
    LogCapture log(kLogger);
    EXPECT_EQ(registry->removeHandler("zz"), RegistryStatus::Failed);
    // An unknown name is reported by the status alone, with nothing logged.
    EXPECT_TRUE(LogCapture::lines().empty());
    EXPECT_EQ(registry->removeHandler("b"), RegistryStatus::Done);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "Removing handler for b"));
    // The pointer returned by add() was dropped, so the sink is deleted within removeHandler
    // itself.
    EXPECT_EQ(events(), std::vector<std::string>{"b.deleted"});
    LogCapture::clear();
    EXPECT_EQ(registry->removeAllHandlers(), RegistryStatus::Done);
    EXPECT_EQ(LogCapture::texts(),
              (std::vector<std::string>{"Removing handler a", "Removing handler c"}));
    // The log lines must come in name order, but the order in which the sinks are deleted is left
    // open, hence the sort. "b.deleted" is still in the list because only the log was cleared.
    std::vector<std::string> deleted = events();
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, (std::vector<std::string>{"a.deleted", "b.deleted", "c.deleted"}));
}

TEST_F(Registry, ListsTheSinksInNameOrder) {
    LogCapture log(kLogger);
    registry->listHandlers();
    EXPECT_EQ(LogCapture::texts(),
              std::vector<std::string>{"ConfigSinkInterfaceManager::listHandlers: 0"});
    add("syslog-ng");
    // Added second yet expected first: digits sort before letters, so the listing cannot be in
    // order of adding.
    add("8021x");
    LogCapture::clear();
    registry->listHandlers();
    EXPECT_EQ(LogCapture::texts(),
              (std::vector<std::string>{"ConfigSinkInterfaceManager::listHandlers: 2",
                                        "8021x FakeSink v 9", "syslog-ng FakeSink v 9"}));
}

// "a" omits its reset and the run goes on, "b" fails and ends it, and "c" is never asked, so only
// two resetConfig events appear.
TEST_F(Registry, ResetStopsAtTheFirstSinkThatFails) {
    add("a")->resetStatus = SinkStatus::Omitted;
    add("b")->resetStatus = SinkStatus::Failed;
    add("c");
    events().clear();
    LogCapture log(kLogger);
    EXPECT_EQ(registry->resetConfig(""), RegistryStatus::Failed);
    EXPECT_EQ(events(), (std::vector<std::string>{"a.resetConfig", "b.resetConfig"}));
    EXPECT_EQ(LogCapture::texts(), (std::vector<std::string>{"Sink a reset has been omitted.",
                                                             "Sink b reset failed."}));
}

TEST_F(Registry, ResetReportsUnhandledStatusesAndSucceedsOtherwise) {
    // With no sinks there is nothing to fail, so a reset of an empty registry succeeds.
    EXPECT_EQ(registry->resetConfig(""), RegistryStatus::Done);
    auto sink = add("a");
    // Stands for a status the registry has no case for, which must count as a failure and not pass
    // as a success.
    sink->resetStatus = 7;
    LogCapture log(kLogger);
    EXPECT_EQ(registry->resetConfig(""), RegistryStatus::Failed);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, "Sink a reset unhandled status code: 7"));
    sink->resetStatus = SinkStatus::Success;
    // The reset hook reaches this registry.
    EXPECT_EQ(callBack::Instance()->getResetConfigPointer()("any"), RegistryStatus::Done);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_DEBUG, "Sink a reset successful."));
}

TEST_F(Registry, VirtualQueriesPassTheSinksStatusOn) {
    auto sink = add("network");
    // Each row pairs the sink's status with the level and text of the line it should produce. For
    // -4 the registry returns -4 and logs "Virtual Member NOT found." at debug level.
    const std::vector<std::pair<int, std::pair<int, std::string>>> cases = {
        {-4, {ZQ_LOG_DEBUG, "Virtual Member NOT found."}},
        {-1, {ZQ_LOG_ERROR, "Virtual Member found but there was an error."}},
        {0, {ZQ_LOG_INFO, "Virtual Member found and queried successful."}},
        {1, {ZQ_LOG_DEBUG, "Sink has chosen to omit."}},
        {7, {ZQ_LOG_ERROR, "Unhandled status code for virtual Member."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        sink->vGetStatus = c.first;
        // A new capture for each row, so that the exact comparison below sees just the two lines
        // of this query.
        LogCapture log(kLogger);
        Json::Value stored, out;
        EXPECT_EQ(registry->vGetSink(stored, "network", "hostname", out), c.first);
        // Holds for the error statuses too: the registry leaves the sink's output as it is and
        // lets the caller go by the status.
        EXPECT_EQ(out, Json::Value("live hostname"));
        EXPECT_EQ(LogCapture::texts(),
                  (std::vector<std::string>{
                      "Check if member: hostname is part of sink's virtual properties",
                      c.second.second}));
        EXPECT_EQ(LogCapture::lines()[1].level, c.second.first);
    }
}

TEST_F(Registry, AVirtualQueryForAnUnknownSinkAddsNothing) {
    // A value set beforehand shows whether the query writes to its output when no sink can answer.
    Json::Value stored, out("kept");
    EXPECT_EQ(registry->vGetSink(stored, "nosuch", "x", out), SinkStatus::UnknownKey);
    EXPECT_EQ(out, Json::Value("kept"));
    // Guards against a lookup that inserts an empty entry for a name it does not find, as
    // std::map's operator[] does.
    EXPECT_EQ(registry->isRegisteredSink("nosuch"), RegistryStatus::Failed);
}

TEST_F(Registry, ADocumentThatIsNotAnObjectIsNeitherChangedNorWritten) {
    add("ntp");
    events().clear();
    LogCapture log(kLogger);
    Json::Value change;
    std::string errors;
    // An array, a string, null and a number: none can hold members by name, so a sink's data could
    // not be merged into them.
    for (const Json::Value& shape : {Json::Value(Json::arrayValue), Json::Value("text"),
                                     Json::Value(), Json::Value(3)}) {
        // Works on a copy, leaving the shape untouched to compare with after each call.
        Json::Value document = shape;
        Json::Value request(Json::objectValue);
        // The request names a registered sink, so the document's shape is the only thing that
        // keeps it from being applied.
        request["ntp"]["data"]["server"] = Json::arrayValue;
        EXPECT_EQ(registry->processConfig(request, document), UpdateStatus::PartlyApplied);
        EXPECT_EQ(document, shape);
        // A null request asks for no change, so it counts as applied even on a document that could
        // not take one.
        Json::Value nothing;
        EXPECT_EQ(registry->processConfig(nothing, document), UpdateStatus::Applied);
        EXPECT_EQ(document, shape);
    }
    // Across all the shapes the sink was not even asked to validate.
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(LogCapture::contains(
        ZQ_LOG_ERROR, "CSIM the current config is not a JSON object; nothing was applied."));
}

}  // namespace
