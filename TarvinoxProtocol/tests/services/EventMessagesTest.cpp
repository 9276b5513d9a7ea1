// The event words on the wire: what each class writes, and what it reads from a peer.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EventCommand.h"
#include "SubscribeEvent.h"
#include "UnsubscribeEvent.h"

namespace {

using Tarvinox::EventCommand;
using Tarvinox::Message;

// Checks the text form of the event words in both directions, with no transport or dispatcher
// involved. Tests either set parameters and compare what ToNetworkFormat writes, or pass JSON to
// FromNetworkFormat and read the parameters back. The boolean given to both is true for a command
// and false for a reply, which is written with a leading @. Members are written in alphabetical
// order, and a subscription word leaves out a member that was never set but writes one that was
// set to empty text.
TEST(EventMessagesTest, SubscriptionWordsWriteOnlyWhatTheyHold) {
    Tarvinox::SubscribeEvent subscribe;
    EXPECT_EQ(subscribe.ToNetworkFormat(true), "subscribeevent {}");
    subscribe.SetParameter("path", "/config/devicestate");
    EXPECT_EQ(subscribe.ToNetworkFormat(true), "subscribeevent {\"path\":\"/config/devicestate\"}");
    EXPECT_EQ(subscribe.ToNetworkFormat(false), "@subscribeevent {\"path\":\"/config/devicestate\"}");
    subscribe.SetParameter("error", "");
    EXPECT_EQ(subscribe.ToNetworkFormat(false), "@subscribeevent {\"error\":\"\",\"path\":\"/config/devicestate\"}");
    Tarvinox::UnsubscribeEvent unsubscribe;
    EXPECT_EQ(unsubscribe.ToNetworkFormat(false), "@unsubscribeevent {}");
}

// Members of the wrong type or with an unknown name are passed over without an error, and names
// must match in case. So {"path":5,"error":""} succeeds with no path and an empty error. An empty
// path counts as none, while an empty error is kept; unsubscribeevent does not read an error at
// all. Empty text is accepted just like {}.
TEST(EventMessagesTest, SubscriptionWordsReadTheirMembers) {
    const struct {
        Message* (*factory)();
        const char* text;
        const char* path;   // null: none read
        const char* error;  // null: none read
    } cases[] = {
        {CreateSubscribeEvent, R"({"path":"/a"})", "/a", nullptr},
        {CreateSubscribeEvent, R"({"path":""})", nullptr, nullptr},
        {CreateSubscribeEvent, R"({"path":5,"error":""})", nullptr, ""},
        {CreateSubscribeEvent, R"({"path":["/a"],"error":7})", nullptr, nullptr},
        {CreateSubscribeEvent, R"({"PATH":"/a","value":"v"})", nullptr, nullptr},
        {CreateSubscribeEvent, "{}", nullptr, nullptr},
        {CreateSubscribeEvent, "", nullptr, nullptr},
        {CreateUnsubscribeEvent, R"({"path":"/a","error":"x"})", "/a", nullptr},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<Message> message(c.factory());
        std::string error;
        ASSERT_TRUE(message->FromNetworkFormat(true, c.text, error)) << c.text << ": " << error;
        const char* path = message->GetParameter("path");
        const char* readError = message->GetParameter("error");
        EXPECT_EQ(path != nullptr ? std::string(path) : "(none)", c.path != nullptr ? c.path : "(none)") << c.text;
        EXPECT_EQ(readError != nullptr ? std::string(readError) : "(none)", c.error != nullptr ? c.error : "(none)")
            << c.text;
    }
}

TEST(EventMessagesTest, TextThatIsNotAJsonObjectIsRefusedWithAReason) {
    for (Message* (*factory)() : {CreateSubscribeEvent, CreateUnsubscribeEvent, CreateEventCommand}) {
        for (const char* text : {"[\"/a\"]", "{\"path\":", "\"/a\"", "nonsense"}) {
            // The caller owns what the factory returns. A new message for each text keeps one
            // parse from affecting the next.
            const std::unique_ptr<Message> message(factory());
            std::string error;
            EXPECT_FALSE(message->FromNetworkFormat(true, text, error)) << text;
            EXPECT_FALSE(error.empty()) << text;
        }
    }
}

// For a command, a path that is missing, empty or not a string gives the same error, and having a
// value does not make up for it.
TEST(EventMessagesTest, AnEventCommandWithoutAPathIsRefused) {
    for (const char* text : {"{}", R"({"path":""})", R"({"path":1,"value":"x"})", R"({"value":"x"})"}) {
        EventCommand event;
        std::string error;
        EXPECT_FALSE(event.FromNetworkFormat(true, text, error)) << text;
        EXPECT_EQ(error, "Name is required") << text;
    }
    // A reply need not name its path.
    EventCommand reply;
    std::string error;
    EXPECT_TRUE(reply.FromNetworkFormat(false, R"({"value":"x"})", error)) << error;
    EXPECT_EQ(reply.GetParameter("path"), nullptr);
    EXPECT_STREQ(reply.GetParameter("value"), "x");
    EXPECT_EQ(reply.ToNetworkFormat(false), "@event {\"value\":\"x\"}");
}

TEST(EventMessagesTest, AnEventCommandReadsPathAndValueButNotItsArguments) {
    EventCommand event;
    std::string error;
    ASSERT_TRUE(event.FromNetworkFormat(true, R"({"path":"/a/b","value":"","arguments":["1"]})", error));
    EXPECT_STREQ(event.GetParameter("path"), "/a/b");
    // An empty value is read as no value. Together with the skipped arguments this means that
    // writing the event again gives less than was read.
    EXPECT_EQ(event.GetParameter("value"), nullptr);
    EXPECT_TRUE(event.GetOrderedParms().empty());
    EXPECT_EQ(event.ToNetworkFormat(true), "event {\"path\":\"/a/b\"}");
}

TEST(EventMessagesTest, AnEventCommandWritesItsArgumentsNamedOrPositional) {
    EventCommand named;
    named.SetParameter("path", "/a");
    // Named arguments come out as an object sorted by key, so channel precedes level although
    // level is given first. The list form below becomes an array that keeps its order.
    named.SetParms(std::map<std::string, std::string>{{"level", "3"}, {"channel", "1"}});
    EXPECT_EQ(named.ToNetworkFormat(true), "event {\"arguments\":{\"channel\":\"1\",\"level\":\"3\"},\"path\":\"/a\"}");
    EventCommand positional;
    positional.SetParameter("path", "/a");
    positional.SetParameter("value", "v");
    positional.SetParms(std::vector<std::string>{"x", "y"});
    EXPECT_EQ(positional.ToNetworkFormat(true), "event {\"arguments\":[\"x\",\"y\"],\"path\":\"/a\",\"value\":\"v\"}");
}

}  // namespace
