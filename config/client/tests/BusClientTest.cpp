// The bus client against the fake daemon on the sandbox's system bus: what each operation
// sends, how it reads the replies, and how broadcasts reach the application.

#include <dbus-c++/dbus.h>
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BaseCfgAPI.h"
#include "CfgStatus.h"
#include "DbusManager.h"
#include "FAPI.h"
#include "FakeServiceControl.h"
#include "LogCapture.h"
#include "cmAPI.h"

using quessatest::FakeServiceControl;
using quessatest::LogCapture;
using quessatest::Request;

namespace {

// Broadcasts as two callbacks saw them.
std::mutex g_lock;
// Shared by both callbacks, so a waiter may wake for the other one's message and has to check its
// own list again.
std::condition_variable g_arrived;
std::vector<std::string> g_first;
std::vector<std::string> g_second;

// Called on the dispatch thread while the test thread reads the list, hence the lock.
void receiveFirst(std::string message) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_first.push_back(message);
    g_arrived.notify_all();
}

void receiveSecond(std::string message) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_second.push_back(message);
    g_arrived.notify_all();
}

// The list is passed by reference and read under g_lock, so messages arriving during the wait are
// seen. One that came before the wait counts too. The lists are not emptied between tests, so each
// test needs a text of its own. After 30 seconds without a match the result is false.
bool waitForMessage(const std::vector<std::string>& seen, const std::string& message) {
    std::unique_lock<std::mutex> guard(g_lock);
    return g_arrived.wait_for(guard, std::chrono::seconds(30), [&] {
        for (const std::string& m : seen) {
            if (m == message) return true;
        }
        return false;
    });
}

size_t threadCount() {
    size_t count = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* entry = readdir(tasks)) {
        // Linux keeps one directory per thread here; the test skips the "." and ".." entries,
        // which are not threads.
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(tasks);
    return count;
}

// A domain object whose change request is whatever the test sets, and which counts its
// refreshes.
class ScriptedObject : public BaseCfgAPI {
public:
    explicit ScriptedObject(cmAPI* api) : BaseCfgAPI(api, "scripted") {}
    int buildCommand(std::string& out) override {
        // The text is handed out whatever buildResult says, so a test can pair any text with any
        // result.
        out = command;
        return buildResult;
    }
    int parseCommand(std::string) override { return CfgStatus::OK; }
    int refresh() override {
        ++refreshes;
        return CfgStatus::REFRESHED;
    }
    std::string command;
    int buildResult = CfgStatus::OK;
    int refreshes = 0;
};

class BusClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fake has to be up before getCMApi(), since the first call in the process waits until
        // a daemon answers. The requests of that start are then cleared, so each test counts just
        // its own. The client outlives the fixture, and with it a callback registered by an
        // earlier test.
        fake.reset(new FakeServiceControl());
        api = getCMApi();
        fake->clearRequests();
    }
    void TearDown() override { fake.reset(); }

    std::unique_ptr<FakeServiceControl> fake;
    cmAPI* api = nullptr;
    LogCapture log{{"FAPILogger"}};
};

TEST_F(BusClientTest, GetCMApiHandsOutOneClientAndAsksNothingMore) {
    // SetUp() has already fetched the client, so this is a repeated call and must give the same
    // pointer.
    EXPECT_EQ(getCMApi(), api);
    EXPECT_EQ(cmAPI::instance(), api);
    EXPECT_TRUE(fake->requests().empty());
}

TEST_F(BusClientTest, QueryReplyLosesTabsAndLineFeedsButKeepsBlanks) {
    fake->setGetReply("{\n\t\"name\" : \"front\tdoor\",\n\t\"x\" : 1\n}\n");
    std::string tree = "{\"vesk\": {\"data\": [\"name\"]}}";
    EXPECT_EQ(api->get(tree), CfgStatus::OK);
    // The same string carries the query in and the reply out. Tabs go even inside a value, so
    // "front\tdoor" becomes "frontdoor", while the blanks around the colon stay.
    EXPECT_EQ(tree, "{\"name\" : \"frontdoor\",\"x\" : 1}");
    const std::vector<Request> sent = fake->requests("get");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args[0], "{\"vesk\": {\"data\": [\"name\"]}}");
}

TEST_F(BusClientTest, ChecksumNamesTheStoredDocumentAndRefusesOnlyTheTextZero) {
    fake->setChecksumReply("3735928559");
    EXPECT_EQ(api->checksum(), "3735928559");
    const std::vector<Request> sent = fake->requests("checksum");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args[0], "/etc/json/current.json");

    // "00" is also zero as a number but is accepted, which shows that the comparison is made on
    // the text.
    fake->setChecksumReply("00");
    EXPECT_EQ(api->checksum(), "00");
    EXPECT_FALSE(log.has("Error running checksum on current config"));

    fake->setChecksumReply("0");
    EXPECT_EQ(api->checksum(), "");
    EXPECT_TRUE(log.has("Error running checksum on current config"));
}

TEST_F(BusClientTest, ExecPassesTheDaemonsReplyAndCountsAnyNonZeroStatusAsFailure) {
    // The odd starting values prove that exec() writes both outputs.
    int status = 99;
    std::string response = "untouched";
    fake->setExecReply("done", 0);
    EXPECT_EQ(api->exec(status, "log_level", "level", "debug", response), CfgStatus::OK);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(response, "done");
    EXPECT_TRUE(log.has("FAPI::exec - Response from service: done"));

    fake->setExecReply("Schema Validation Error", -1);
    // A failed command still fills status and response, so the caller can show the daemon's
    // reason.
    EXPECT_EQ(api->exec(status, "log_level", "", "debug", response), CfgStatus::FAILED);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(response, "Schema Validation Error");
    EXPECT_TRUE(log.has("Unable to successfully complete Exec command: log_level - Schema "
                        "Validation Error"));

    // A positive status is a failure as well; testing for negative values alone would miss it.
    fake->setExecReply("odd", 2);
    EXPECT_EQ(api->exec(status, "fw_upgrade", "swap", "", response), CfgStatus::FAILED);
    EXPECT_EQ(status, 2);

    const std::vector<Request> sent = fake->requests("exec");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].args, (std::vector<std::string>{"log_level", "level", "debug"}));
    // An empty argument is sent as an empty text and keeps its place, so "debug" remains the third
    // one.
    EXPECT_EQ(sent[1].args, (std::vector<std::string>{"log_level", "", "debug"}));
}

TEST_F(BusClientTest, ExecWithoutCommandWordSendsNothingAndLeavesTheOutputsAlone) {
    int status = 42;
    std::string response = "before";
    // The command word is checked before anything is sent, so 42 and "before" must survive the
    // call.
    EXPECT_EQ(api->exec(status, "", "level", "debug", response), CfgStatus::FAILED);
    EXPECT_EQ(status, 42);
    EXPECT_EQ(response, "before");
    EXPECT_TRUE(log.has("Unable to send Exec command: Command string is empty"));
    EXPECT_TRUE(fake->requests().empty());
}

TEST_F(BusClientTest, RemovedOperationsRefuseWithoutTouchingTheirOutput) {
    const std::string removed =
        "VESK calls have been removed till further notice. Please contact the Dorvik team for "
        "more info.";
    std::string response = "kept";
    // These overloads take plain texts and a response; the forms used by the other tests still
    // work.
    EXPECT_EQ(api->get("a", "b", response), CfgStatus::FAILED);
    EXPECT_EQ(api->set("a", "b", response), CfgStatus::FAILED);
    EXPECT_EQ(api->exec("a", "b", "c", response), CfgStatus::FAILED);
    EXPECT_EQ(response, "kept");
    EXPECT_TRUE(log.has(removed));
    EXPECT_TRUE(fake->requests().empty());
}

TEST_F(BusClientTest, SetSendsTheBuiltTextAndRefreshesOnlyWhenTheDaemonAppliedIt) {
    ScriptedObject object(api);
    object.command = "{\"scripted\":{\"data\":{\"k\":1}}}";
    EXPECT_EQ(api->set(&object), CfgStatus::OK);
    EXPECT_EQ(object.refreshes, 1);

    // Neither the sign nor the size of a non-zero status matters. One applied and three refused
    // changes make the four requests counted below.
    for (int status : {-1, -2, 1}) {
        fake->setUpdateStatus(status);
        EXPECT_EQ(api->set(&object), CfgStatus::FAILED) << status;
    }
    EXPECT_EQ(object.refreshes, 1) << "a refused change is never followed by a refresh";

    const std::vector<Request> sent = fake->requests("updateConfig");
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].args[0], object.command);
}

TEST_F(BusClientTest, SetOfAnUnbuildableRequestSendsNothing) {
    ScriptedObject object(api);
    object.buildResult = CfgStatus::FAILED;
    // The object reports FAILED, but set() answers BUILD_FAILED, so a caller can tell a request
    // that was never sent from one the daemon refused.
    EXPECT_EQ(api->set(&object), CfgStatus::BUILD_FAILED);
    EXPECT_TRUE(log.has("FAPI::set Error: building command"));
    EXPECT_TRUE(fake->requests().empty());
    EXPECT_EQ(object.refreshes, 0);
}

TEST_F(BusClientTest, EmptyChangeTextIsRefusedByTheDaemonAndNotRefreshed) {
    ScriptedObject object(api);
    // NOTHING_TO_DO does not count as a build error: the empty text is sent, and the refusal comes
    // from the daemon. That is why one request is recorded here and none in the test above.
    object.buildResult = CfgStatus::NOTHING_TO_DO;
    EXPECT_EQ(api->set(&object), CfgStatus::FAILED);
    EXPECT_EQ(object.refreshes, 0);
    const std::vector<Request> sent = fake->requests("updateConfig");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args[0], "");
}

TEST_F(BusClientTest, BusErrorsReachTheCaller) {
    fake->failNext("get", 1);
    std::string tree = "{}";
    // Bus errors are not turned into a CfgStatus, so callers of get() and exec() must be ready for
    // the exception.
    EXPECT_THROW(api->get(tree), DBus::Error);
    fake->failNext("exec", 1);
    int status = 0;
    std::string response;
    EXPECT_THROW(api->exec(status, "reset_device", "default", "all", response), DBus::Error);
}

TEST_F(BusClientTest, AvailabilityCheckMakesTheAttemptsItIsGiven) {
    // A second client on the shared connection. Its constructor already contacts the daemon, so
    // the requests are cleared before counting starts.
    FAPI probe(*DbusManager::getInstance()->getBus());
    fake->clearRequests();

    // More failures are prepared than the next three checks use up: 3 + 1 + 1 attempts leave 5 of
    // the 10 pending.
    fake->failNext("getVersion", 10);
    probe.checkAvailability(3);
    EXPECT_EQ(fake->requests("getVersion").size(), 3u);

    fake->clearRequests();
    probe.checkAvailability(1);
    EXPECT_EQ(fake->requests("getVersion").size(), 1u);

    fake->clearRequests();
    probe.checkAvailability(-4);
    EXPECT_EQ(fake->requests("getVersion").size(), 1u) << "a negative count makes one attempt";

    // Replaces the failures still pending. Two failures and one answer make the 3 requests
    // expected below; 0 sets no limit on the attempts.
    fake->failNext("getVersion", 2);
    fake->clearRequests();
    probe.checkAvailability(0);
    EXPECT_EQ(fake->requests("getVersion").size(), 3u) << "retries until the daemon answers";
}

TEST_F(BusClientTest, AvailabilityCheckEndsAtAnAccessRefusal) {
    const auto linesStartingWith = [this](const std::string& prefix) {
        size_t found = 0;
        // rfind() with position 0 matches at the start of the line alone, and each match adds 1.
        // The prefix is enough because the lines go on with further text after it.
        for (const std::string& line : log.lines()) found += line.rfind(prefix, 0) == 0;
        return found;
    };
    FAPI probe(*DbusManager::getInstance()->getBus());
    fake->clearRequests();
    fake->failNext("getVersion", 3);
    log.clear();
    // Unlimited attempts, yet the refusal after the failures ends them.
    EXPECT_TRUE(probe.checkAvailability(0));
    // Three failed attempts plus the one that is answered.
    EXPECT_EQ(fake->requests("getVersion").size(), 4u);
    EXPECT_EQ(linesStartingWith("FAPI: the configuration daemon does not answer yet: "), 1u)
        << "the same failure is logged once";

    fake->clearRequests();
    // Enough refusals are prepared that a retry would be refused too and show up in the count. The
    // rest serve the constructor call at the end.
    fake->denyNext("getVersion", 100);
    log.clear();
    EXPECT_FALSE(probe.checkAvailability(0));
    EXPECT_EQ(fake->requests("getVersion").size(), 1u) << "a refusal is final";
    const std::string refused =
        "FAPI: the configuration daemon refused access (only root may call it): ";
    EXPECT_EQ(linesStartingWith(refused), 1u);
    // The constructor cannot return a result, so a refusal leaves it as an exception.
    // createBusClient() catches this one and yields a null client.
    EXPECT_THROW(FAPI refused(*DbusManager::getInstance()->getBus()), FAPI::AccessRefused);
}

TEST_F(BusClientTest, BroadcastWithoutCallbackIsLoggedAndDropped) {
    // Replaces any callback left by an earlier test with none, while the subscription keeps
    // broadcasts coming in.
    api->eventSubscription("any", "any", nullptr);
    fake->broadcast("nobody listens");
    // The line is written on the dispatch thread, so the test waits for it instead of checking at
    // once.
    EXPECT_TRUE(log.waitFor(
        "FAPI::broadcastMessage No callback has been registered. Message received: nobody "
        "listens"));
}

TEST_F(BusClientTest, BroadcastReachesTheLastRegisteredCallbackOnOneDispatchThread) {
    EXPECT_EQ(api->eventSubscription("event", "filter", receiveFirst), CfgStatus::OK);
    fake->broadcast("first message");
    ASSERT_TRUE(waitForMessage(g_first, "first message"));

    // Counted after the first message has arrived, when the dispatch thread is certain to be
    // running and included.
    const size_t threads = threadCount();
    EXPECT_EQ(api->eventSubscription("event", "filter", receiveSecond), CfgStatus::OK);
    EXPECT_EQ(threadCount(), threads) << "a second subscription starts no second thread";
    fake->broadcast("second message");
    ASSERT_TRUE(waitForMessage(g_second, "second message"));
    // By now the second message has been delivered, so if the first callback were still registered
    // as well, its list could show it.
    std::lock_guard<std::mutex> guard(g_lock);
    for (const std::string& message : g_first) EXPECT_NE(message, "second message");
}

TEST_F(BusClientTest, DispatcherAndConnectionAreSetOnlyOnceWithoutForce) {
    DbusManager* manager = DbusManager::getInstance();
    DBus::Connection* bus = manager->getBus();
    ASSERT_NE(bus, nullptr);
    testing::internal::CaptureStdout();
    // Null here means "already set up", not failure; createBusClient() relies on this and then
    // takes the connection from getBus().
    EXPECT_EQ(manager->init(), nullptr);
    EXPECT_FALSE(manager->setBusConnection(nullptr, false));
    const std::string printed = testing::internal::GetCapturedStdout();
    // Both calls print into the same capture, so each message is searched for instead of comparing
    // the whole output.
    EXPECT_NE(printed.find("A Dbus Bus Dispatcher already set\n"), std::string::npos);
    EXPECT_NE(printed.find("A Dbus Connection already been set\n"), std::string::npos);
    EXPECT_EQ(manager->getBus(), bus);
}

}  // namespace
