/*
 * Checks the discovery messages as tables of cases: their parameter names, the text they write,
 * the text they accept, and the older positional form. A message is built through its factory,
 * filled either with SetAll or by parsing, then compared through ToNetworkFormat or Given.
 * Direction matters throughout, because the same message writes and reads different parameters as
 * a command than as an answer, whose line starts with "@". Only the old text form goes through
 * MessageHandlerService, which needs the factories registered in a signal map first. The tests
 * share constant tables and no mutable state.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Getconfig.h"
#include "Hello.h"
#include "Identify.h"
#include "Locate.h"
#include "MessageHandlerService.h"
#include "MessageSignalMap.h"
#include "Parameters.h"
#include "Probe.h"
#include "SendDiscoMsg.h"
#include "Setconfig.h"

namespace {

using discoverytest::Given;
using discoverytest::Parameters;
using discoverytest::SetAll;
using Tarvinox::Message;

using Factory = Message* (*)();

struct Kind {
    Factory create;
    const char* word;
};

// Drives the empty-object test and the registration in OldTextForm. The other tests keep their own
// case tables, so a kind added here gets no model, wire or reading checks until rows are added
// there too.
const Kind kKinds[] = {
    {CreateHello, "hello"},         {CreateProbe, "probe"},         {CreateLocate, "locate"},
    {CreateIdentify, "identify"},   {CreateGetconfig, "getconfig"}, {CreateSetconfig, "setconfig"},
    {CreateSendDisco, "senddisco"},
};

// Serves both as input and as the expected read-back, so the pairs must stay in the order of the
// getconfig table. It leaves out errno, which the setconfig cases append themselves.
const Parameters kConfig = {
    {"classname", "testclass"}, {"descriptorlocation", "/d"}, {"devicestate", "ok"}, {"firmwareversion", "1.2"},
    {"guid", "g"}, {"location", "hall"}, {"name", "dev1"}, {"node", "n1"}, {"protocolversion", "3"},
    {"softwareversion", "4"}, {"version", "5"}};
// The same eleven pairs as kConfig in written form, compared character by character: no spaces,
// keys in alphabetical order. A change to either constant needs the same change in the other.
const char* const kConfigObject =
    R"({"classname":"testclass","descriptorlocation":"/d","devicestate":"ok","firmwareversion":"1.2",)"
    R"("guid":"g","location":"hall","name":"dev1","node":"n1","protocolversion":"3","softwareversion":"4",)"
    R"("version":"5"})";

// The factories return a raw pointer that the caller owns; wrapping it at once frees the message
// even when an ASSERT leaves the test early.
std::unique_ptr<Message> Make(Factory create) {
    return std::unique_ptr<Message>(create());
}

TEST(DiscoveryMessages, Model) {
    const struct {
        Factory create;
        const char* word;
        // Compared as a vector, so order counts as well as content. Locate has guid, mac, name
        // while identify has guid, name, mac, and that order decides which word fills which
        // parameter in the old text form.
        std::vector<std::string> table;
        // Whether the message also derives from ParameterContainer, found by dynamic_cast; locate
        // and identify are the two that do not.
        bool container;
    } cases[] = {
        {CreateHello, "hello", {"metric", "proxy"}, true},
        {CreateProbe, "probe", {"http", "https", "metric", "ntp", "proxy", "service", "ssh"}, true},
        {CreateLocate, "locate", {"guid", "mac", "name"}, false},
        {CreateIdentify, "identify", {"guid", "name", "mac"}, false},
        {CreateGetconfig, "getconfig",
         {"classname", "descriptorlocation", "devicestate", "firmwareversion", "guid", "location", "name", "node",
          "protocolversion", "softwareversion", "version"},
         true},
        {CreateSetconfig, "setconfig",
         {"classname", "descriptorlocation", "devicestate", "firmwareversion", "guid", "location", "name", "node",
          "protocolversion", "softwareversion", "version", "errno"},
         true},
        {CreateSendDisco, "senddisco", {"service"}, true},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<Message> message = Make(c.create);
        EXPECT_STREQ(message->CommandName(), c.word);
        EXPECT_EQ(message->MessageType(), Message::FIXED_ORDER) << c.word;
        EXPECT_EQ(message->AllParameterNames(), c.table) << c.word;
        EXPECT_EQ(dynamic_cast<Tarvinox::ParameterContainer*>(message.get()) != nullptr, c.container) << c.word;
        for (const std::string& name : c.table) {
            // An unset parameter reads back as its own name, not as null or an empty string, so a
            // caller needs HasValue to tell "unset" from a real value.
            EXPECT_STREQ(message->GetParameter(name.c_str()), name.c_str()) << c.word;
            EXPECT_FALSE(Tarvinox::HasValue(*message, name.c_str())) << c.word;
        }
        EXPECT_FALSE(message->SetParameter("nosuch", "x")) << c.word;
        const std::unique_ptr<Message> fresh(message->NewInstance());
        EXPECT_STREQ(fresh->CommandName(), c.word);
    }
}

TEST(DiscoveryMessages, FreshMessagesWriteEmptyObjects) {
    for (const Kind& kind : kKinds) {
        const std::unique_ptr<Message> message = Make(kind.create);
        EXPECT_EQ(message->ToNetworkFormat(true), std::string(kind.word) + " {}");
        EXPECT_EQ(message->ToNetworkFormat(false), std::string("@") + kind.word + " {}");
    }
}

// Each message is set from `set`, written as `line` in its direction, and `line` reads back
// to `read`.
TEST(DiscoveryMessages, WireLines) {
    const struct {
        Factory create;
        bool isCommand;
        // SetAll accepts parameters that the chosen direction will not write. A probe command
        // given service and http writes only service, and a setconfig answer given the whole
        // configuration plus errno writes only errno. A value equal to the parameter's own name
        // counts as unset, so metric set to "metric" gives "hello {}", while "Metric" is written
        // because that comparison respects case.
        Parameters set;
        std::string line;
        // Listed in table order, not in the order of the written keys: identify writes guid, mac,
        // name but reads back as guid, name, mac.
        Parameters read;
    } cases[] = {
        {CreateHello, true, {{"proxy", "true"}, {"metric", "m1"}}, R"(hello {"metric":"m1","proxy":"true"})",
         {{"metric", "m1"}, {"proxy", "true"}}},
        {CreateHello, false, {{"proxy", "true"}}, R"(@hello {"proxy":"true"})", {{"proxy", "true"}}},
        {CreateHello, true, {{"metric", "metric"}}, "hello {}", {}},
        {CreateHello, true, {{"metric", "Metric"}}, R"(hello {"metric":"Metric"})", {{"metric", "Metric"}}},
        {CreateProbe, true, {{"service", "all"}, {"http", "h"}}, R"(probe {"service":"all"})", {{"service", "all"}}},
        {CreateProbe, true, {{"service", "disc.proxy"}}, R"(probe {"service":"disc.proxy"})",
         {{"service", "disc.proxy"}}},
        {CreateProbe, false, {{"proxy", "true"}, {"service", "all"}}, R"(@probe {"proxy":"true"})",
         {{"proxy", "true"}}},
        {CreateProbe, false,
         {{"ssh", "ssh://10.0.0.1"}, {"ntp", "n"}, {"metric", "7"}, {"https", "https://10.0.0.1"},
          {"http", "http://10.0.0.1"}},
         R"(@probe {"http":"http://10.0.0.1","https":"https://10.0.0.1","metric":"7","ntp":"n",)"
         R"("ssh":"ssh://10.0.0.1"})",
         {{"http", "http://10.0.0.1"}, {"https", "https://10.0.0.1"}, {"metric", "7"}, {"ntp", "n"},
          {"ssh", "ssh://10.0.0.1"}}},
        {CreateLocate, true, {{"name", "dev1"}, {"guid", "g"}, {"mac", "{00:1a:2b:3c:4d:5e}"}},
         R"(locate {"guid":"g","mac":"{00:1a:2b:3c:4d:5e}","name":"dev1"})",
         {{"guid", "g"}, {"mac", "{00:1a:2b:3c:4d:5e}"}, {"name", "dev1"}}},
        {CreateLocate, false, {{"guid", "g"}}, R"(@locate {"guid":"g"})", {{"guid", "g"}}},
        {CreateIdentify, true, {{"name", "dev1"}, {"guid", "g"}, {"mac", "m"}},
         R"(identify {"guid":"g","mac":"m","name":"dev1"})", {{"guid", "g"}, {"name", "dev1"}, {"mac", "m"}}},
        {CreateIdentify, false, {{"mac", "m"}}, R"(@identify {"mac":"m"})", {{"mac", "m"}}},
        {CreateGetconfig, true, kConfig, "getconfig {}", {}},
        {CreateGetconfig, false, kConfig, std::string("@getconfig ") + kConfigObject, kConfig},
        {CreateSetconfig, true, [] {
             Parameters all = kConfig;
             all.emplace_back("errno", "0");
             return all;
         }(),
         std::string("setconfig ") + kConfigObject, kConfig},
        {CreateSetconfig, false, [] {
             Parameters all = kConfig;
             all.emplace_back("errno", "-1");
             return all;
         }(),
         R"(@setconfig {"errno":"-1"})", {{"errno", "-1"}}},
        {CreateSendDisco, true, {{"service", "x"}}, R"(senddisco {"service":"x"})", {{"service", "x"}}},
        {CreateSendDisco, false, {{"service", "x"}}, R"(@senddisco {"service":"x"})", {{"service", "x"}}},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<Message> written = Make(c.create);
        ASSERT_TRUE(SetAll(*written, c.set)) << c.line;
        EXPECT_EQ(written->ToNetworkFormat(c.isCommand), c.line);
        // Parsing goes into a second, empty message, so a value can only come from the line and
        // not be left over from SetAll.
        const std::unique_ptr<Message> read = Make(c.create);
        std::string error;
        ASSERT_TRUE(read->FromNetworkFormat(c.isCommand, c.line, error)) << c.line;
        EXPECT_EQ(Given(*read), c.read) << c.line;
        // The reply flag is the inverse of isCommand, so the clone is taken from a message marked
        // for the direction it is then written in.
        written->SetIsReply(!c.isCommand);
        const std::unique_ptr<Message> clone(written->Clone());
        ASSERT_NE(clone, nullptr) << c.line;
        EXPECT_EQ(clone->ToNetworkFormat(c.isCommand), c.line);
    }
}

TEST(DiscoveryMessages, Reading) {
    const struct {
        Factory create;
        bool isCommand;
        const char* text;
        // False for an array, a bare string, an unquoted word and cut-off JSON; empty text is
        // accepted and sets nothing.
        bool ok;
        Parameters read;
    } cases[] = {
        {CreateHello, true, R"({"proxy":true})", true, {}},
        {CreateHello, true, R"({"proxy":"true"})", true, {{"proxy", "true"}}},
        {CreateHello, false, R"({"proxy":1,"metric":null})", true, {}},
        {CreateProbe, true, R"({"service":""})", true, {}},
        {CreateProbe, true, R"({"service":"\u0000all"})", true, {}},
        {CreateProbe, true, R"({"service":["all"],"http":"h"})", true, {}},
        {CreateProbe, true, R"({"service":{"all":"x"}})", true, {}},
        {CreateProbe, true, R"({"service":"all","http":"h"})", true, {{"service", "all"}}},
        {CreateProbe, false, R"({"service":"all","http":"h","tqln":"t"})", true, {{"http", "h"}}},
        {CreateProbe, true, R"(["x"])", false, {}},
        {CreateProbe, true, R"("all")", false, {}},
        {CreateProbe, true, "all", false, {}},
        {CreateProbe, true, R"({"service":)", false, {}},
        {CreateProbe, true, "", true, {}},
        {CreateGetconfig, true, R"({"name":"dev1"})", true, {}},
        {CreateSetconfig, false, R"({"name":"dev1","errno":"0"})", true, {{"errno", "0"}}},
        {CreateSetconfig, true, R"({"name":"dev1","errno":"0"})", true, {{"name", "dev1"}}},
        {CreateLocate, true, R"({"GUID":"g","Mac":"m"})", true, {}},
        {CreateLocate, true, R"(locate {"guid":"g"})", true, {{"guid", "g"}}},
        {CreateIdentify, false, R"({"guid":"g","name":"n","mac":"m","x":"y"})", true,
         {{"guid", "g"}, {"name", "n"}, {"mac", "m"}}},
        {CreateSendDisco, true, R"({"service":5})", true, {}},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<Message> message = Make(c.create);
        std::string error;
        EXPECT_EQ(message->FromNetworkFormat(c.isCommand, c.text, error), c.ok) << c.text;
        EXPECT_EQ(Given(*message), c.read) << c.text;
        // The error text must be filled exactly when reading fails, so it starts empty for each
        // case.
        EXPECT_EQ(error.empty(), c.ok) << c.text;
    }
}

TEST(DiscoveryMessages, NamesMatchExactlyOnTheWireAndAnyCaseInLookups) {
    Tarvinox::Locate locate;
    std::string error;
    ASSERT_TRUE(locate.FromNetworkFormat(true, R"({"guid":"g"})", error));
    // The lookup ignores case, whereas a "GUID" key on the wire is ignored, as the Reading cases
    // show.
    EXPECT_STREQ(locate.GetParameter("GUID"), "g");
}

// A parameter text that is not JSON is filled by the dispatcher from the old text form,
// word by word in table order.
TEST(DiscoveryMessages, OldTextForm) {
    Tarvinox::MessageSignalMap map;
    Tarvinox::Signal<Tarvinox::MessageSignalData> signal;
    for (const Kind& kind : kKinds) {
        // The map entry ties the command word to its factory, which is how BuildMessage gets from
        // the first word to a message. The entry is given the signal's address, so the signal has
        // to exist before this loop.
        map.SetMessageSignalFactory(Tarvinox::MessageSignalFactory(kind.word, &signal, kind.create, nullptr));
    }
    Tarvinox::MessageHandlerService handler(map, nullptr, nullptr);
    const struct {
        // The first word picks the message, with "@" marking an answer, and the rest fill
        // parameters by position. So "g", "m", "n" sets guid, mac, name on locate, and a single
        // "g1" sets guid and leaves the others unset.
        std::vector<std::string> words;
        Parameters read;
    } cases[] = {
        {{"locate", "g1"}, {{"guid", "g1"}}},
        {{"locate", "g", "m", "n"}, {{"guid", "g"}, {"mac", "m"}, {"name", "n"}}},
        {{"identify", "g", "n", "m"}, {{"guid", "g"}, {"name", "n"}, {"mac", "m"}}},
        {{"@hello", "7", "true"}, {{"metric", "7"}, {"proxy", "true"}}},
        {{"senddisco", "all"}, {{"service", "all"}}},
    };
    for (const auto& c : cases) {
        Tarvinox::MessageSignalFactory entry;
        const std::unique_ptr<Message> message(handler.BuildMessage(c.words, entry));
        // Given dereferences the message, so a null result has to end the test here.
        ASSERT_NE(message, nullptr) << c.words[0];
        EXPECT_EQ(Given(*message), c.read) << c.words[0];
    }
}

}  // namespace
