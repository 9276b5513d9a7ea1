// The life of the process-wide bus client: the first getCMApi waits for the daemon, and
// the dispatch thread ends when its loop is left. The tests run in this order in one
// process, since both are once-per-process events.

#include <dbus-c++/dbus.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "CfgStatus.h"
#include "DbusManager.h"
#include "FakeServiceControl.h"
#include "TestBusPolicy.h"
#include "cmAPI.h"

using quessatest::FakeServiceControl;

namespace {

std::promise<std::string> g_received;

// Takes the first broadcast and ends dispatching from inside the callback.
void receiveAndStop(std::string message) {
    static bool first = true;
    if (!first) return;
    first = false;
    g_received.set_value(message);
    DbusManager::getInstance()->stopDispatching();
}

TEST(BusClientStartup, FirstGetCMApiWaitsUntilTheDaemonAnswers) {
    quessatest::installTestBusPolicy();
    std::future<cmAPI*> client = std::async(std::launch::async, [] { return getCMApi(); });
    // Without a daemon on the bus nothing can make the call return.
    EXPECT_EQ(client.wait_for(std::chrono::milliseconds(1500)), std::future_status::timeout);

    FakeServiceControl fake;
    ASSERT_EQ(client.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    cmAPI* api = client.get();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(fake.requests("getVersion").size(), 1u)
        << "the attempts before the daemon came reached nobody";

    fake.clearRequests();
    EXPECT_EQ(getCMApi(), api);
    EXPECT_TRUE(fake.requests().empty()) << "later calls send nothing";
}

TEST(BusClientStartup, CoastWithoutSubscriptionHasNoThreadToWaitFor) {
    EXPECT_EQ(getCMApi()->coastApp(), ESRCH);
}

TEST(BusClientStartup, CoastReturnsOnceTheCallbackLeftTheLoop) {
    FakeServiceControl fake;
    cmAPI* api = getCMApi();
    std::future<std::string> received = g_received.get_future();
    ASSERT_EQ(api->eventSubscription("", "", receiveAndStop), CfgStatus::OK);
    fake.broadcast("Config Changed");
    ASSERT_EQ(received.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(received.get(), "Config Changed");

    EXPECT_EQ(api->coastApp(), 0);
    EXPECT_EQ(api->coastApp(), 0) << "a second wait finds the thread already ended";
    EXPECT_EQ(DbusManager::getInstance()->startDispatching(), ECANCELED)
        << "a left loop is not entered again";

    // The bus still carries requests after the loop ended.
    fake.setChecksumReply("77");
    EXPECT_EQ(api->checksum(), "77");
}

TEST(BusClientStartup, ShutdownMayBeRepeated) {
    DbusManager::getInstance()->shutdown();
    DbusManager::getInstance()->shutdown();
    EXPECT_EQ(DbusManager::getInstance()->getBus(), nullptr);
}

TEST(BusClientStartup, ForcedDispatcherReplacesTheFirstAndRunsAgain) {
    DbusManager* manager = DbusManager::getInstance();
    ASSERT_TRUE(manager->setBusDispatcher(nullptr, false));
    DBus::Dispatcher* first = DBus::default_dispatcher;
    ASSERT_EQ(manager->startDispatching(), 0);

    DBus::BusDispatcher refused;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(manager->setBusDispatcher(&refused, false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "A Dbus Bus Dispatcher already set\n");
    EXPECT_EQ(DBus::default_dispatcher, first) << "the first one stays";

    // The old dispatcher is destroyed before the new one is made, so the new one may well
    // take its address: a placeholder that stays alive tells whether a new one was set.
    DBus::BusDispatcher placeholder;
    DBus::default_dispatcher = &placeholder;
    EXPECT_TRUE(manager->setBusDispatcher(nullptr, true)) << "the running loop is ended first";
    EXPECT_NE(DBus::default_dispatcher, &placeholder) << "a new dispatcher is the default";
    EXPECT_NE(DBus::default_dispatcher, nullptr);
    ASSERT_TRUE(manager->setBusConnection(nullptr, false));
    // Started and at once asked to stop: the loop must end even when the stop comes first.
    EXPECT_EQ(manager->startDispatching(), 0) << "the new dispatcher's loop may run";
    manager->stopDispatching();
    EXPECT_EQ(manager->coast(), 0);

    testing::internal::CaptureStdout();
    EXPECT_FALSE(manager->setBusDispatcher(nullptr, true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "A Dbus Connection is bound to the Bus Dispatcher\n");
}

}  // namespace
