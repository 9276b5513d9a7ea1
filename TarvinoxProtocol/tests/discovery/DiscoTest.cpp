/*
 * Checks the text form of disco and goodbye messages in both directions, mostly through tables. A
 * case fills a message, compares the line it writes, then reads that line into a new message and
 * compares the parameters. Requests and replies differ in shape: a disco request lists the wanted
 * names in a `params` array, while a reply carries names with values. The remaining tests cover
 * malformed text, the name lookups and how a message stores repeated or unknown parameters. No
 * transport or service takes part.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Disco.h"
#include "Goodbye.h"
#include "Parameters.h"

namespace {

using discoverytest::Given;
using discoverytest::Parameters;
using discoverytest::SetAll;
using Tarvinox::Disco;
using Tarvinox::Goodbye;
using Tarvinox::IDiscoveryService;

// The names stand in the order in which the parameters were set, and the reply port is a member of
// its own beside the array.
const char* const kPeriodicRequest =
    R"(disco {"params":["protocolversion","firmwareversion","ip","port","name","mac","classname","path",)"
    R"("subnetmask","gateway","dhcp","devicestate","guid"],"replyport":"4197"})";

// Each line is written from `set` and read back to `read` in its direction.
struct WireCase {
    // Chooses the request form or the reply form, which starts with `@`, for both writing and
    // reading.
    bool isCommand;
    Parameters set;
    const char* line;
    // May differ from `set`, because writing drops or merges some parameters.
    Parameters read;
};

TEST(Disco, WireLines) {
    const WireCase cases[] = {
        {true, {}, R"(disco {"params":[]})", {}},
        {true, {{"ostrelversion", ""}}, R"(disco {"params":[]})", {}},
        {true, {{"classname", ""}, {"ip", ""}}, R"(disco {"params":["classname","ip"]})",
         {{"classname", ""}, {"ip", ""}}},
        {true,
         {{"protocolversion", ""}, {"firmwareversion", ""}, {"ip", ""}, {"port", ""}, {"name", ""}, {"mac", ""},
          {"classname", ""}, {"path", ""}, {"subnetmask", ""}, {"gateway", ""}, {"dhcp", ""},
          {"devicestate", ""}, {"guid", ""}, {"replyport", "4197"}},
         kPeriodicRequest,
         {{"protocolversion", ""}, {"firmwareversion", ""}, {"ip", ""}, {"port", ""}, {"name", ""}, {"mac", ""},
          {"classname", ""}, {"path", ""}, {"subnetmask", ""}, {"gateway", ""}, {"dhcp", ""},
          {"devicestate", ""}, {"guid", ""}, {"replyport", "4197"}}},
        {true, {{"replyport", "replyport"}, {"ip", ""}, {"replyport", "4197"}},
         R"(disco {"params":["ip"],"replyport":"4197"})", {{"ip", ""}, {"replyport", "4197"}}},
        {true, {{"IP", ""}, {"ip", ""}}, R"(disco {"params":["ip","ip"]})", {{"ip", ""}, {"ip", ""}}},
        {false, {}, "@disco {}", {}},
        {false, {{"name", "dev1"}, {"classname", "testclass"}, {"ostrelversion", "1.0.0.0"}},
         R"(@disco {"classname":"testclass","name":"dev1","ostrelversion":"1.0.0.0"})",
         {{"classname", "testclass"}, {"name", "dev1"}, {"ostrelversion", "1.0.0.0"}}},
        {false, {{"ip", "10.0.0.1"}, {"path", ""}, {"ip", "10.0.0.2"}},
         R"(@disco {"ip":"10.0.0.2","path":""})", {{"ip", "10.0.0.2"}, {"path", ""}}},
    };
    for (const WireCase& c : cases) {
        Disco written;
        ASSERT_TRUE(SetAll(written, c.set)) << c.line;
        EXPECT_EQ(written.ToNetworkFormat(c.isCommand), c.line);
        Disco read;
        std::string error;
        // Reads the whole line including its word; the Reading test passes the JSON alone, and
        // both forms are accepted.
        ASSERT_TRUE(read.FromNetworkFormat(c.isCommand, c.line, error)) << c.line << ": " << error;
        EXPECT_EQ(Given(read), c.read) << c.line;
    }
}

// Names inside `params` match in any case, but the member `ReplyPort` must be spelled in lower
// case to count. Numbers and booleans become text, null becomes an empty value, and objects or
// arrays are skipped. A request needs a `params` array, so empty text fails, whereas an empty
// reply is valid.
TEST(Disco, Reading) {
    const struct {
        bool isCommand;
        const char* text;
        bool ok;
        Parameters read;
    } cases[] = {
        {true, R"({"params":["ip","port"],"replyport":4197})", true, {{"ip", ""}, {"port", ""}, {"replyport", "4197"}}},
        {true, R"({"params":["ip"],"ReplyPort":"5000"})", true, {{"ip", ""}}},
        {true, R"({"params":["IP","nosuch",5,true,null,{"a":1},["ip"]],"replyport":null})", true,
         {{"ip", ""}, {"replyport", ""}}},
        {true, R"({"params":["ip"],"replyport":{"a":1}})", true, {{"ip", ""}}},
        {true, R"({"params":["ip"],"replyport":["5000"]})", true, {{"ip", ""}}},
        {true, R"({"params":"ip"})", false, {}},
        {true, "{}", false, {}},
        {true, "", false, {}},
        {true, R"(["ip"])", false, {}},
        {true, "ip port", false, {}},
        {false, R"({"ip":"10.0.0.2","other":"x"})", true, {{"ip", "10.0.0.2"}}},
        {false, R"({"port":4300,"dhcp":true,"path":null,"name":{"a":1},"mac":[1]})", true,
         {{"dhcp", "true"}, {"path", ""}, {"port", "4300"}}},
        {false, R"({"params":["ip"]})", true, {}},
        {false, R"(["ip","1"])", false, {}},
        {false, "", true, {}},
    };
    for (const auto& c : cases) {
        Disco disco;
        std::string error;
        EXPECT_EQ(disco.FromNetworkFormat(c.isCommand, c.text, error), c.ok) << c.text;
        EXPECT_EQ(Given(disco), c.read) << c.text;
        // The error text is filled exactly when reading fails.
        EXPECT_EQ(error.empty(), c.ok) << c.text;
    }
}

TEST(Disco, Model) {
    // The factory returns a raw pointer that the caller has to delete.
    std::unique_ptr<Tarvinox::Message> made(CreateDisco());
    ASSERT_NE(dynamic_cast<Disco*>(made.get()), nullptr);
    EXPECT_STREQ(made->CommandName(), "disco");
    EXPECT_EQ(made->MessageType(), Tarvinox::Message::IN_ORDER);
    EXPECT_FALSE(made->SetParameter("nosuch", "x"));
    EXPECT_TRUE(made->SetParameter("IP", "10.0.0.1"));
    EXPECT_TRUE(made->SetParameter("ip", "10.0.0.2"));
    EXPECT_STREQ(made->GetParameter("Ip"), "10.0.0.2");
    // Setting a name again appends a second entry instead of overwriting the first; GetParameter
    // returned the later value. Writing a reply relies on this when it keeps the last one.
    EXPECT_EQ(made->GetParameters().size(), 2u);

    std::unique_ptr<Tarvinox::Message> other(made->NewInstance());
    EXPECT_TRUE(other->GetParameters().empty());
    EXPECT_FALSE(made->Compare(*other));
    // A disco message does not compare equal even to itself.
    EXPECT_FALSE(made->Compare(*made));
}

// The numbers 1, 8, 14 and 15 have no parameter name and must give null. The table holds plain
// integers so that such values can be passed through the cast.
TEST(Disco, ParameterFor) {
    const struct {
        int param;
        const char* name;
    } cases[] = {
        {0, "ostrelversion"}, {1, nullptr}, {2, "ip"}, {3, "port"}, {4, "name"}, {5, "path"},
        {6, "mac"}, {7, "classname"}, {8, nullptr}, {9, "subnetmask"}, {10, "gateway"}, {11, "dhcp"},
        {12, "devicestate"}, {13, "guid"}, {14, nullptr}, {15, nullptr},
    };
    for (const auto& c : cases) {
        const char* name = Disco::ParameterFor(static_cast<IDiscoveryService::DISCO_PARAM>(c.param));
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr) << c.param;
        } else {
            EXPECT_STREQ(name, c.name) << c.param;
        }
    }
}

TEST(Goodbye, Reasons) {
    const struct {
        int reason;
        const char* request;
        const char* reply;
    } cases[] = {
        {IDiscoveryService::GOODBYE_NO_REASON, "goodbye {}", "@goodbye {}"},
        {IDiscoveryService::GOODBYE_KEEPALIVETIMEOUT, R"(goodbye {"reason":"keepalivetimeout"})",
         R"(@goodbye {"reason":"keepalivetimeout"})"},
        {IDiscoveryService::GOODBYE_REBOOTING, R"(goodbye {"reason":"rebooting"})",
         R"(@goodbye {"reason":"rebooting"})"},
        {IDiscoveryService::GOODBYE_BUSY, R"(goodbye {"reason":"busy"})", R"(@goodbye {"reason":"busy"})"},
        {IDiscoveryService::GOODBYE_SHUTDOWN, R"(goodbye {"reason":"shutdown"})", R"(@goodbye {"reason":"shutdown"})"},
        {7, "goodbye {}", "@goodbye {}"},
    };
    for (const auto& c : cases) {
        Goodbye goodbye;
        // A reason is set beforehand so that the second call has something to replace. For no
        // reason, and for the unknown number 7, the earlier shutdown must disappear from the line.
        goodbye.SetReason(IDiscoveryService::GOODBYE_SHUTDOWN);
        goodbye.SetReason(static_cast<IDiscoveryService::GOODBYE_REASON>(c.reason));
        EXPECT_EQ(goodbye.ToNetworkFormat(true), c.request);
        EXPECT_EQ(goodbye.ToNetworkFormat(false), c.reply);
        for (const bool isCommand : {true, false}) {
            Goodbye read;
            std::string error;
            ASSERT_TRUE(read.FromNetworkFormat(isCommand, isCommand ? c.request : c.reply, error));
            EXPECT_EQ(Given(read), Given(goodbye)) << c.request;
            // A value is present after reading just when the reason has a text, which separates a
            // missing reason from an empty one.
            EXPECT_EQ(Tarvinox::HasValue(read, "reason"), Goodbye::ReasonText(
                static_cast<IDiscoveryService::GOODBYE_REASON>(c.reason)) != nullptr);
        }
    }
}

TEST(Goodbye, Model) {
    std::unique_ptr<Tarvinox::Message> made(CreateGoodbye());
    ASSERT_NE(dynamic_cast<Goodbye*>(made.get()), nullptr);
    EXPECT_STREQ(made->CommandName(), "goodbye");
    EXPECT_EQ(made->MessageType(), Tarvinox::Message::FIXED_ORDER);
    // A parameter without a value returns its own name, so this result means that no reason was
    // given.
    EXPECT_STREQ(made->GetParameter("reason"), "reason");
    EXPECT_FALSE(made->SetParameter("service", "x"));
    std::string error;
    EXPECT_FALSE(made->FromNetworkFormat(true, R"(["shutdown"])", error));
    // A reason that is an array is skipped without failing the read, and the parameter stays
    // without a value, as the next check shows.
    EXPECT_TRUE(made->FromNetworkFormat(true, R"({"reason":["x"]})", error));
    EXPECT_STREQ(made->GetParameter("reason"), "reason");
}

}  // namespace
