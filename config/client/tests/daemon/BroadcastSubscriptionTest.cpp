// Which broadcasts an application receives, in a process of its own whose first
// eventSubscription happens inside the first test (gtest runs them in the order below).
//
// An application that has not subscribed must not collect the daemon's broadcasts (they
// would pile up on its connection for as long as it runs, and reach its callback stale
// once it subscribes). A subscribed one receives the daemon's broadcasts only, also from a
// restarted daemon (a new connection), and never a signal of the same interface that
// another local process sent, to everyone or to the application alone.

#include <gtest/gtest.h>

#include <dbus/dbus.h>

#include <memory>
#include <string>
#include <vector>

#include "BroadcastRecord.h"
#include "CfgStatus.h"
#include "ConfigConstants.h"
#include "DaemonBus.h"
#include "DaemonProcess.h"
#include "DbusManager.h"
#include "InstalledDaemonTest.h"
#include "LogCapture.h"
#include "PrivateBus.h"
#include "Program.h"
#include "VESKCfg.h"

namespace {

using quessae2e::BroadcastRecord;
using quessae2e::InstalledDaemonTest;

const std::string kUpdateBroadcast = " ***** Corvane::updateConfig ***** Broadcast";
const std::string kIgnored = "FAPI::broadcastMessage Ignoring a broadcast from ";
const char* const kBusName = "org.freedesktop.DBus";
const char* const kBusPath = "/org/freedesktop/DBus";
// How long a broadcast may take to arrive on a loaded machine, in milliseconds.
constexpr int kArrival = 30000;

// Another local process's connection to the system bus, sending what it likes.
class ForeignConnection {
public:
    std::string uniqueName() const { return dbus_bus_get_unique_name(_bus.get()); }

    /// Sends a signal with string arguments, to `destination` alone unless it is empty.
    void emit(const std::string& destination, const char* path, const char* interface,
              const char* member, const std::vector<std::string>& arguments) {
        DBusMessage* signal = dbus_message_new_signal(path, interface, member);
        ASSERT_NE(signal, nullptr);
        if (!destination.empty()) dbus_message_set_destination(signal, destination.c_str());
        for (const std::string& argument : arguments) {
            const char* text = argument.c_str();
            dbus_message_append_args(signal, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
        }
        EXPECT_TRUE(dbus_connection_send(_bus.get(), signal, nullptr));
        dbus_message_unref(signal);
    }

    /// Returns once the bus has routed everything this connection sent before.
    void sync() {
        DBusError error;
        dbus_error_init(&error);
        char* id = dbus_bus_get_id(_bus.get(), &error);
        EXPECT_NE(id, nullptr) << (error.message != nullptr ? error.message : "");
        dbus_free(id);
        dbus_error_free(&error);
    }

    /// The unique name of the connection owning `name`; empty when it has no owner.
    std::string ownerOf(const std::string& name) {
        DBusMessage* call =
            dbus_message_new_method_call(kBusName, kBusPath, kBusName, "GetNameOwner");
        const char* text = name.c_str();
        dbus_message_append_args(call, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
        DBusMessage* reply =
            dbus_connection_send_with_reply_and_block(_bus.get(), call, -1, nullptr);
        dbus_message_unref(call);
        if (reply == nullptr) return "";
        const char* owner = "";
        dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &owner, DBUS_TYPE_INVALID);
        const std::string result = owner;
        dbus_message_unref(reply);
        return result;
    }

private:
    zqtest::PrivateBus _bus;
};

// The client's own unique name on the bus.
std::string clientName() {
    const char* name = DbusManager::getInstance()->getBus()->unique_name();
    return name != nullptr ? name : "";
}

// The client's broadcasts of `sender`'s that were dropped and logged.
size_t ignoredFrom(const std::string& sender) {
    const std::string line = kIgnored + sender + ",";
    size_t count = 0;
    for (const std::string& text : zqtest::LogCapture::texts())
        if (text.compare(0, line.size(), line) == 0) ++count;
    return count;
}

class BroadcastSubscription : public InstalledDaemonTest {
protected:
    void SetUp() override {
        InstalledDaemonTest::SetUp();
        BroadcastRecord::clear();
    }

    // The client connection's match rules that concern the daemon's interface, as the bus
    // keeps them.
    std::vector<std::string> clientRulesOfTheInterface() {
        const zqtest::ProgramResult busctl = zqtest::runProgram(
            {"busctl", "--system", "--json=short", "call", kBusName, kBusPath,
             "org.freedesktop.DBus.Debug.Stats", "GetAllMatchRules"});
        EXPECT_EQ(busctl.status, 0) << busctl.errors;
        const Json::Value rules = parse(busctl.output)["data"][0][clientName()];
        std::vector<std::string> found;
        for (const Json::Value& rule : rules)
            if (rule.asString().find("interface='" + DBUS_SERVICE_NAME + "'") != std::string::npos)
                found.push_back(rule.asString());
        return found;
    }

    // A change through the client; the daemon broadcasts as it answers.
    void change(const std::string& name) {
        VESKCfg identity(api);
        ASSERT_EQ(identity.setPropValue(name, "name"), CfgStatus::OK);
    }
};

TEST_F(BroadcastSubscription, NothingIsCollectedBeforeTheSubscription) {
    // The client has called the daemon (and been answered) but not subscribed yet.
    EXPECT_EQ(clientRulesOfTheInterface(), std::vector<std::string>{});
    for (int round = 0; round < 20; ++round) {
        change("unsubscribed-" + std::to_string(round));
        const zqtest::BusReply reply = zqtest::DaemonBus::call(
            "updateConfig", "s",
            {R"({"vesk": {"data": {"venue": "v)" + std::to_string(round) + R"("}}})"});
        ASSERT_TRUE(reply.ok) << reply.errors;
    }

    ASSERT_EQ(api->eventSubscription("any", "any", &BroadcastRecord::first), CfgStatus::OK);
    const std::vector<std::string> rules = clientRulesOfTheInterface();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_NE(rules[0].find("sender='" + DBUS_SERVICE_NAME + "'"), std::string::npos) << rules[0];

    // Had the forty broadcasts (or the daemon's start) been kept, they would come first.
    change("subscribed");
    ASSERT_TRUE(BroadcastRecord::waitFor(&BroadcastRecord::first, kUpdateBroadcast, kArrival));
    EXPECT_EQ(BroadcastRecord::received(&BroadcastRecord::first),
              std::vector<std::string>{kUpdateBroadcast});
}

TEST_F(BroadcastSubscription, AnotherProcesssSignalsNeverReachTheCallback) {
    ASSERT_EQ(api->eventSubscription("any", "any", &BroadcastRecord::first), CfgStatus::OK);
    zqtest::LogCapture log("FAPILogger");
    ForeignConnection forger;
    const std::string self = clientName();
    ASSERT_FALSE(self.empty());
    const char* path = DBUS_OBJECT_PATH.c_str();
    const char* interface = DBUS_SERVICE_NAME.c_str();

    // To everyone (the bus passes it on only to those who asked for anybody's), to the
    // client alone, and to the client alone after a made-up announcement that the forger
    // now owns the daemon's name.
    forger.emit("", path, interface, "broadcastMessage", {"FW Upgraded successfully"});
    forger.emit(self, path, interface, "broadcastMessage", {"FW Upgraded successfully"});
    forger.emit(self, kBusPath, kBusName, "NameOwnerChanged",
                {DBUS_SERVICE_NAME, forger.ownerOf(DBUS_SERVICE_NAME), forger.uniqueName()});
    forger.emit(self, path, interface, "broadcastMessage", {"Factory reset done"});
    forger.sync();

    // The bus hands the client the daemon's broadcast after the forged signals.
    change("after the forged ones");
    ASSERT_TRUE(BroadcastRecord::waitFor(&BroadcastRecord::first, kUpdateBroadcast, kArrival));
    EXPECT_EQ(BroadcastRecord::received(&BroadcastRecord::first),
              std::vector<std::string>{kUpdateBroadcast});
    EXPECT_EQ(ignoredFrom(forger.uniqueName()), 2u)
        << "the two signals sent to the client alone were not both seen and dropped";
}

TEST_F(BroadcastSubscription, BroadcastsFollowTheDaemonAcrossARestart) {
    ASSERT_EQ(api->eventSubscription("any", "any", &BroadcastRecord::first), CfgStatus::OK);
    zqtest::LogCapture log("FAPILogger");
    ForeignConnection peer;
    const std::string before = peer.ownerOf(DBUS_SERVICE_NAME);
    ASSERT_FALSE(before.empty());

    // While nobody owns the name, a signal to the client alone is no broadcast of the daemon.
    daemon->stop();
    peer.emit(clientName(), DBUS_OBJECT_PATH.c_str(), DBUS_SERVICE_NAME.c_str(),
              "broadcastMessage", {"while away"});
    peer.sync();

    BroadcastRecord::clear();
    daemon = std::make_unique<zqtest::DaemonProcess>(std::vector<std::string>{"-d"});
    ASSERT_TRUE(daemon->start()) << daemon->log();
    const std::string after = peer.ownerOf(DBUS_SERVICE_NAME);
    EXPECT_NE(after, before);
    EXPECT_FALSE(after.empty());

    // The restarted daemon's very first broadcast already arrives.
    ASSERT_TRUE(BroadcastRecord::waitFor(&BroadcastRecord::first,
                                         zqtest::DaemonProcess::STARTED, kArrival));
    change("after the restart");
    ASSERT_TRUE(BroadcastRecord::waitFor(&BroadcastRecord::first, kUpdateBroadcast, kArrival));
    EXPECT_EQ(BroadcastRecord::received(&BroadcastRecord::first),
              (std::vector<std::string>{zqtest::DaemonProcess::STARTED, kUpdateBroadcast}));
    EXPECT_EQ(ignoredFrom(peer.uniqueName()), 1u);
}

}  // namespace
