// Event subscription: the subscribers' bookkeeping, and the service behind the dispatcher
// on a fake transport, with the runtime that raises the device state event.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ConsoleLogCapture.h"
#include "EventSubscriptionModel.h"
#include "EventSubscriptionService.h"
#include "FakeTransport.h"
#include "JSONStorage.h"
#include "OstrelLibraryOwner.h"
#include "RecordingDeviceState.h"
#include "RunTarvinox.h"

namespace {

using dispatchertest::FakeTransport;
using Tarvinox::ConnectionHandle;
using Tarvinox::EventSubscriptionModel;
using Tarvinox::EventSubscriptionService;

// Checks event subscription in three layers: the model that records which connection wants which
// path, the service that answers peers and sends events, and the runtime that turns a change of
// device state into an event. A subscribeevent line goes from the fake transport through the
// dispatcher to the service, which records it in its model and replies; RaiseEvent then sends one
// command to each subscriber the model finds. These commands wait in a queue shared by the whole
// process, so tests call ReplyArrived to release the next one and close their connections when
// done.
ConnectionHandle const kA = reinterpret_cast<ConnectionHandle>(0x1000);
ConnectionHandle const kB = reinterpret_cast<ConnectionHandle>(0x2000);
ConnectionHandle const kC = reinterpret_cast<ConnectionHandle>(0x3000);
ConnectionHandle const kEventSubscriptionUdp = reinterpret_cast<ConnectionHandle>(0x4000);

typedef std::vector<ConnectionHandle> Handles;

TEST(EventSubscriptionModelTest, SubscribersOfThePathItsParentsAndAllEventsEachOnce) {
    EventSubscriptionModel model;
    model.AddSubscription(kC, "/config/devicestate");
    model.AddSubscription(kB, "/config/devicestate");
    model.AddSubscription(kA, "/config");
    model.AddSubscription(kB, "/config");
    model.AddSubscription(kC, "/");
    // A null path subscribes to every event. Doing it twice leaves a single entry.
    model.AddSubscription(kEventSubscriptionUdp, nullptr);
    model.AddSubscription(kEventSubscriptionUdp, nullptr);
    // The walk goes from the path to its parents and ends with the subscribers of every event.
    // Within one path the handles are in ascending order, so kB precedes kC although kC came
    // first. Then /config adds kA, and kB and kC are not repeated when they turn up again under
    // /config and /.
    EXPECT_EQ(model.GetSubscribers("/config/devicestate"), (Handles{kB, kC, kA, kEventSubscriptionUdp}));
    EXPECT_EQ(model.GetSubscribers("/config"), (Handles{kA, kB, kC, kEventSubscriptionUdp}));
    EXPECT_EQ(model.GetSubscribers("/other"), (Handles{kC, kEventSubscriptionUdp}));
}

TEST(EventSubscriptionModelTest, PathsAreComparedWithRegardToCase) {
    EventSubscriptionModel model;
    model.AddSubscription(kA, "/Config");
    model.AddSubscription(kB, "/config/DeviceState");
    EXPECT_TRUE(model.GetSubscribers("/config/devicestate").empty());
    // Case matters, but the walk to the parent works as usual: /Config/x leads to /Config.
    EXPECT_EQ(model.GetSubscribers("/Config/x"), (Handles{kA}));
}

TEST(EventSubscriptionModelTest, ARelativePathReachesItsRelativeParentsButNotTheRoot) {
    EventSubscriptionModel model;
    model.AddSubscription(kA, "config/devicestate");
    model.AddSubscription(kB, "config");
    model.AddSubscription(kC, "/");
    // Without a leading slash the walk ends at config and does not go on to /, so kC hears
    // nothing. The absolute path below has the same names but matches neither relative
    // subscription.
    EXPECT_EQ(model.GetSubscribers("config/devicestate"), (Handles{kA, kB}));
    EXPECT_EQ(model.GetSubscribers("/config/devicestate"), (Handles{kC}));
}

TEST(EventSubscriptionModelTest, OddPathsEndTheirWalk) {
    EventSubscriptionModel model;
    model.AddSubscription(kA, "/");
    model.AddSubscription(kB, "//");
    // These calls only have to return. If taking the parent of some path gave the same path again,
    // the walk would never end and the test would hang here.
    for (const char* path : {"", "/", "//", "///a//", "a/", "..", "/a/../b", "//net/x"}) {
        model.GetSubscribers(path);
    }
    EXPECT_EQ(model.GetSubscribers("/"), (Handles{kA}));
    // A slash at the end does not keep the walk from reaching the root. The subscriber of // is
    // not found by either check, since // and / are different paths.
    EXPECT_EQ(model.GetSubscribers("/a/b/"), (Handles{kA}));
}

// A connection hears either every event or the paths it named. Naming a path ends its subscription
// to every event, and this holds even when the path is named only to unsubscribe from it and that
// call returns false. Unsubscribing with no path removes everything and returns true even if there
// was nothing to remove. Subscriptions are not counted, so one removal undoes two additions of the
// same path.
TEST(EventSubscriptionModelTest, SubscriptionsEndAsEachFormSays) {
    struct Step {
        ConnectionHandle connection;
        const char* path;  // null: every event
        bool subscribe;
        bool result;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        // The handles expected for /config/devicestate after the last step; onOther is the same
        // for /x.
        Handles onDeviceState;
        Handles onOther;
    } cases[] = {
        {"a path ends every event", {{kA, nullptr, true, true}, {kA, "/x", true, true}}, {}, {kA}},
        {"no path ends everything",
         {{kA, nullptr, true, true}, {kA, "/config", true, true}, {kA, "/x", true, true},
          {kA, nullptr, false, true}},
         {},
         {}},
        {"every event, then no path", {{kA, nullptr, true, true}, {kA, nullptr, false, true}}, {}, {}},
        {"one path ends every event too",
         {{kA, nullptr, true, true}, {kA, "/y", false, false}},
         {},
         {}},
        {"a path not subscribed", {{kA, "/config", true, true}, {kA, "/y", false, false}}, {kA}, {}},
        {"one of two paths", {{kA, "/config", true, true}, {kA, "/x", true, true}, {kA, "/config", false, true}},
         {},
         {kA}},
        {"twice, then once", {{kA, "/x", true, true}, {kA, "/x", true, true}, {kA, "/x", false, true}}, {}, {}},
        {"nothing at all", {{kA, nullptr, false, true}, {kA, "/x", false, false}}, {}, {}},
    };
    for (const auto& c : cases) {
        EventSubscriptionModel model;
        // A second connection that no step touches. It must not appear in either result.
        model.AddSubscription(kB, "/unrelated");
        for (const Step& step : c.steps) {
            const bool result = step.subscribe ? model.AddSubscription(step.connection, step.path)
                                               : model.RemoveSubscription(step.connection, step.path);
            EXPECT_EQ(result, step.result) << c.name;
        }
        EXPECT_EQ(model.GetSubscribers("/config/devicestate"), c.onDeviceState) << c.name;
        EXPECT_EQ(model.GetSubscribers("/x"), c.onOther) << c.name;
    }
}

TEST(EventSubscriptionModelTest, OnlyRegisteredPathsOutliveTheirSubscribers) {
    EventSubscriptionModel model;
    // AddEvent registers the path by itself, so it stays known after its last subscriber leaves. A
    // path that exists only because a peer subscribed to it goes away with that peer.
    model.AddEvent("/config/devicestate");
    model.AddSubscription(kA, "/config/devicestate");
    model.AddSubscription(kA, "/peer/made/this");
    model.RemoveSubscription(kA, nullptr);
    EXPECT_FALSE(model.IsSubscribed(kA));
    EXPECT_TRUE(model.HasEvent("/config/devicestate"));
    EXPECT_FALSE(model.HasEvent("/peer/made/this"));
    // Empty refers to subscriptions: the registered path is still there, as HasEvent has just
    // shown.
    EXPECT_TRUE(model.IsEmpty());
    model.AddEvent("/config/devicestate");
    model.AddSubscription(kB, "/config/devicestate");
    // Registering a path again must leave its present subscribers in place, which the next two
    // checks confirm.
    model.AddEvent("/config/devicestate");
    EXPECT_TRUE(model.IsSubscribed(kB));
    EXPECT_EQ(model.GetSubscribers("/config/devicestate"), (Handles{kB}));
}

// Joins a service and a dispatcher to the fake transport, so a line passed to Offer has been
// handled and answered when the call returns.
class EventSubscriptionServiceTest : public testing::Test {
protected:
    void SetUp() override {
        transport.datagramHandles.insert(kEventSubscriptionUdp);
        dispatcher = new Tarvinox::OstrelLibraryOwner(nullptr);
        service.GiveMessageMapToMessageReceiver(dispatcher);
        ASSERT_TRUE(dispatcher->Start(&transport, "*"));
    }
    void TearDown() override {
        dispatcher->Stop();
        // The command queue is process-wide: leave no connection awaiting a reply.
        for (ConnectionHandle handle : {kA, kB, kC}) service.ConnectionClosed(handle);
    }

    FakeTransport transport;
    // Takes the address of the transport, so it has to be declared after it.
    EventSubscriptionService service{&transport};
    Tarvinox::OstrelLibraryOwner* dispatcher = nullptr;
};

TEST_F(EventSubscriptionServiceTest, ASubscriberIsAnsweredAndThenSentTheEvent) {
    transport.Offer(kA, "subscribeevent {\"path\":\"/config/devicestate\"}\n");
    EXPECT_EQ(transport.SentTo(kA), "@subscribeevent {\"path\":\"/config/devicestate\"}\n");
    // Drops the reply, so that SentTo shows only what RaiseEvent sends.
    transport.sent.clear();
    service.RaiseEvent("/config/devicestate", "Running");
    EXPECT_EQ(transport.SentTo(kA), "event {\"path\":\"/config/devicestate\",\"value\":\"Running\"}\n");
}

TEST_F(EventSubscriptionServiceTest, ASubscriberOfAPathAndItsParentGetsOneCopy) {
    // Three ways in which a subscriber could be counted twice or missed: kA holds the path and its
    // parent, kB asks for the same path twice, and kC names no path and so hears every event.
    transport.Offer(kA, "subscribeevent {\"path\":\"/config\"}\nsubscribeevent {\"path\":\"/config/devicestate\"}\n");
    transport.Offer(kB,
                    "subscribeevent {\"path\":\"/config/devicestate\"}\n"
                    "subscribeevent {\"path\":\"/config/devicestate\"}\n");
    transport.Offer(kC, "SubscribeEvent {}\n");
    transport.sent.clear();
    service.RaiseEvent("/config/devicestate", "Busy");
    const std::string event = "event {\"path\":\"/config/devicestate\",\"value\":\"Busy\"}\n";
    EXPECT_EQ(transport.SentTo(kA), event);
    EXPECT_EQ(transport.SentTo(kB), event);
    EXPECT_EQ(transport.SentTo(kC), event);
}

TEST_F(EventSubscriptionServiceTest, EventsAreCommandsThroughTheConnectionsQueue) {
    transport.Offer(kA, "subscribeevent {}\n");
    transport.sent.clear();
    service.RaiseEvent("/a", "1");
    service.RaiseEvent("/a", "2");
    // The second waits for the peer's answer to the first, and does not replace it.
    EXPECT_EQ(transport.SentTo(kA), "event {\"path\":\"/a\",\"value\":\"1\"}\n");
    // Stands for the peer's reply to the first event, which lets the second one go. SentTo still
    // includes the first, as nothing was cleared in between.
    service.ReplyArrived(kA);
    EXPECT_EQ(transport.SentTo(kA),
              "event {\"path\":\"/a\",\"value\":\"1\"}\n"
              "event {\"path\":\"/a\",\"value\":\"2\"}\n");
}

TEST_F(EventSubscriptionServiceTest, TheThreeRaiseFormsWriteValueNamedOrPositionalArguments) {
    transport.Offer(kA, "subscribeevent {\"path\":\"/\"}\n");
    transport.sent.clear();
    service.RaiseEvent("/e", std::map<std::string, std::string>{{"b", "2"}, {"a", "1"}});
    // Without this the next event would stay in the queue and be missing from the final
    // comparison.
    service.ReplyArrived(kA);
    service.RaiseEvent("/e", std::vector<std::string>{"x", "y"});
    service.ReplyArrived(kA);
    // The cast selects the form that takes a value as text. With null the event is sent without a
    // value member.
    service.RaiseEvent("/e", static_cast<const char*>(nullptr));
    EXPECT_EQ(transport.SentTo(kA),
              "event {\"arguments\":{\"a\":\"1\",\"b\":\"2\"},\"path\":\"/e\"}\n"
              "event {\"arguments\":[\"x\",\"y\"],\"path\":\"/e\"}\n"
              "event {\"path\":\"/e\"}\n");
}

TEST_F(EventSubscriptionServiceTest, UnsubscribingIsAnsweredWithThePathItNamed) {
    // Each unsubscribe gets the same kind of reply whether or not the path was subscribed, so the
    // peer cannot tell from it that nothing was removed. The error member it sent is not returned.
    // All four replies go out at once, since replies do not wait for an answer as commands do.
    transport.Offer(kA,
                    "subscribeevent {\"path\":\"/config/devicestate\"}\n"
                    "unsubscribeevent {\"path\":\"/not/subscribed\",\"error\":\"x\"}\n"
                    "unsubscribeevent {\"path\":\"/config/devicestate\"}\n"
                    "unsubscribeevent {}\n");
    EXPECT_EQ(transport.SentTo(kA),
              "@subscribeevent {\"path\":\"/config/devicestate\"}\n"
              "@unsubscribeevent {\"path\":\"/not/subscribed\"}\n"
              "@unsubscribeevent {\"path\":\"/config/devicestate\"}\n"
              "@unsubscribeevent {}\n");
    transport.sent.clear();
    service.RaiseEvent("/config/devicestate", "Busy");
    EXPECT_TRUE(transport.sent.empty());
}

TEST_F(EventSubscriptionServiceTest, AConnectionsSubscriptionsAreBoundedInNumberAndPathLength) {
    const size_t most = EventSubscriptionModel::kMaxSubscriptions;
    std::string lines;
    // Fills the connection exactly to its limit with /e/0, /e/1 and so on, so that one more new
    // path is too many.
    for (size_t i = 0; i < most; ++i) lines += "subscribeevent {\"path\":\"/e/" + std::to_string(i) + "\"}\n";
    transport.Offer(kA, lines);
    transport.sent.clear();
    sturmetest::ConsoleLogCapture log(2);
    // The connection stays full throughout. A new path is refused, but /e/0 is accepted again
    // because it adds no entry. The last path is a slash and kMaxPathLength letters, one character
    // over the limit. Its reply names the length and not the number, which shows that the length
    // is checked first.
    const struct {
        std::string path;
        const char* reply;
    } cases[] = {
        {"/e/one more", "@subscribeevent {\"error\":\"Too many event subscriptions.\"}\n"},
        {"/e/0", "@subscribeevent {\"path\":\"/e/0\"}\n"},
        {"/" + std::string(EventSubscriptionModel::kMaxPathLength, 'p'), "@subscribeevent {\"error\":\"Path too long.\"}\n"},
    };
    for (const auto& c : cases) {
        // Shortened because the last path is as long as the limit allows and more.
        SCOPED_TRACE(c.path.substr(0, 20));
        transport.Offer(kA, "subscribeevent {\"path\":\"" + c.path + "\"}\n");
        EXPECT_EQ(transport.SentTo(kA), c.reply);
        transport.sent.clear();
    }
    const std::string logged = log.Text();
    EXPECT_NE(logged.find("Event subscription refused (Too many event subscriptions.)"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Event subscription refused (Path too long.)"), std::string::npos) << logged;
    // Neither the two refusals nor the repeated path changed the number held.
    EXPECT_EQ(service.Model().SubscriptionCount(kA), most);
    // Other connections, and the connection's subscription to every event, are not held back.
    transport.Offer(kB, "subscribeevent {\"path\":\"/e/b\"}\n");
    transport.Offer(kA, "subscribeevent {}\n");
    EXPECT_EQ(transport.SentTo(kB), "@subscribeevent {\"path\":\"/e/b\"}\n");
    EXPECT_EQ(transport.SentTo(kA), "@subscribeevent {}\n");
    // One path fewer makes room for one more.
    transport.Offer(kA, "unsubscribeevent {\"path\":\"/e/1\"}\nsubscribeevent {\"path\":\"/e/one more\"}\n");
    EXPECT_TRUE(service.Model().IsSubscribed(kA, "/e/one more"));
}

TEST_F(EventSubscriptionServiceTest, RepliesAndEventsFromPeersChangeNoSubscription) {
    bool handled = false;
    service.AddMessageHandler("event", [&](Tarvinox::MessageSignalData&) { handled = true; });
    transport.Offer(kA,
                    "@subscribeevent {\"path\":\"/a\"}\n"
                    "@event {\"path\":\"/a\",\"value\":\"1\"}\n"
                    "event {\"path\":\"/a\",\"value\":\"1\"}\n"
                    "@unsubscribeevent {}\n");
    EXPECT_TRUE(handled);
    // A reply mistaken for a command would itself be answered. This matters because
    // @unsubscribeevent, if obeyed, could undo @subscribeevent and leave the model empty all the
    // same.
    EXPECT_EQ(transport.SentTo(kA), "");
    EXPECT_TRUE(service.Model().IsEmpty());
}

TEST_F(EventSubscriptionServiceTest, AnEventWithoutAPathNeverStopsTheDevice) {
    // The reader refuses these; the dispatcher then takes the parameter text as the
    // first parameter, or, with no parameter text, hands on the event without a path.
    std::vector<std::string> written;
    service.AddMessageHandler("event", [&](Tarvinox::MessageSignalData& data) {
        written.push_back(data.Command()->ToNetworkFormat(true));
        // Cloning has to work for an event without a path too. The caller owns the copy and
        // deletes it.
        delete data.Command()->Clone();
    });
    transport.Offer(kA, "event {\"value\":\"1\"}\nevent {}\nevent\n");
    // The first path is the whole parameter text with its quotes escaped, and the second is the
    // two characters {}. Only the bare word arrives with no path.
    EXPECT_EQ(written, (std::vector<std::string>{"event {\"path\":\"{\\\"value\\\":\\\"1\\\"}\"}",
                                                 "event {\"path\":\"{}\"}", "event {}"}));
    EXPECT_EQ(transport.SentTo(kA), "");
    EXPECT_TRUE(service.Model().IsEmpty());
}

TEST_F(EventSubscriptionServiceTest, NothingIsSentToAClosedConnection) {
    transport.Offer(kA, "subscribeevent {\"path\":\"/a\"}\n");
    transport.Offer(kB, "subscribeevent {}\n");
    transport.sent.clear();
    service.RaiseEvent("/a", "1");  // awaits its answer on both
    service.RaiseEvent("/a", "2");  // queued on both
    // The service is not called here: closing the connection on the transport has to reach it by
    // way of the dispatcher.
    transport.Close(kA);
    transport.Close(kB);
    EXPECT_TRUE(service.Model().IsEmpty());
    transport.sent.clear();
    // A reply would release the second event if it were still queued. Silence after this shows
    // that closing dropped the queued commands as well as the subscriptions.
    service.ReplyArrived(kA);
    service.ReplyArrived(kB);
    service.RaiseEvent("/a", "3");
    EXPECT_TRUE(transport.sent.empty());
}

TEST_F(EventSubscriptionServiceTest, ReplyEventAndTheSubscribeCommandsGoToOnePeer) {
    // Two replies can go to kA one after the other, because replies do not wait in the queue. The
    // two commands go to separate connections, where neither has to wait for the other. A null
    // path or value is left out of the text.
    service.ReplyEvent(kA, "/a", "done");
    service.ReplyEvent(kA, nullptr, nullptr);
    service.SendSubscribeEvent(kB, "/config/devicestate");
    service.SendUnsubscribeEvent(kC, nullptr);
    EXPECT_EQ(transport.SentTo(kA), "@event {\"path\":\"/a\",\"value\":\"done\"}\n@event {}\n");
    EXPECT_EQ(transport.SentTo(kB), "subscribeevent {\"path\":\"/config/devicestate\"}\n");
    EXPECT_EQ(transport.SentTo(kC), "unsubscribeevent {}\n");
}

TEST(EventRuntimeTest, ADeviceStateChangeRaisesTheDeviceStateEvent) {
    FakeTransport transport;
    Tarvinox::JSONStorage storage{nullptr, "{}"};
    servicestest::RecordingDeviceState device;
    {
        // The runtime sets the device's events pointer to itself and resets it to null when it is
        // destroyed, so the program keeps no pointer to a runtime that is gone. The inner block
        // ends its life early enough to check this.
        Tarvinox::RunTarvinox runtime(&transport, &storage, &device, nullptr, nullptr);
        ASSERT_EQ(device.events, &runtime);
        ASSERT_NE(runtime.GetEventSubscriptionService(), nullptr);
        // The path is registered by the runtime itself, before any peer has subscribed.
        EXPECT_TRUE(runtime.GetEventSubscriptionService()->Model().HasEvent("/config/devicestate"));
        transport.Offer(kA, "subscribeevent {\"path\":\"/config\"}\ngetdevicestate {}\n");
        EXPECT_EQ(transport.SentTo(kA),
                  "@subscribeevent {\"path\":\"/config\"}\n@getdevicestate {\"devicestate\":\"Running\"}\n");
        transport.sent.clear();
        // The program reports its change through the pointer it was given. The peer subscribed to
        // /config only, so the event reaches it through the parent path.
        device.events->OnDeviceStateChanged("Busy");
        EXPECT_EQ(transport.SentTo(kA), "event {\"path\":\"/config/devicestate\",\"value\":\"Busy\"}\n");
        // The event above was never answered. Closing kA takes it out of the process-wide queue,
        // and this must happen while the runtime still owns the service.
        runtime.GetEventSubscriptionService()->ConnectionClosed(kA);
    }
    EXPECT_EQ(device.events, nullptr);
}

}  // namespace
