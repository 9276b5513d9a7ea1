// The list words against the test device on loopback: the alias and interface listings
// per connection, the publishers of a connection, refused listings, and the devices that
// discovery found, with every service of the library registered beside the router.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "LineClient.h"
#include "TempDir.h"
#include "TransportTestSupport.h"

namespace {

using boost::asio::ip::make_address;
using namespace std::chrono_literals;

// Fixed and shared by both tests, for the device's listener as well as for the discovery
// datagrams, so two of these tests cannot run at the same time on one machine.
constexpr uint16_t kPort = 4300;
// The gain starts at "0"; the exchanges below depend on that value and change it.
const char* const kModel = R"({"name": "testdevice", "description": "parameter access",
 "channel 1": {".type": "obj", "gain": {".type": "param", ".value": "0"}},
 "setup": {".type": "obj", "serial": {".type": "param", ".access": "ro", ".value": "s1"}}})";

/// The next `count` lines the client receives, each ended by a line feed.
std::string ReadLines(dispatchertest::LineClient& client, int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) {
        std::string line;
        // A missing line ends the text with "(no more)", so the caller's comparison fails and
        // shows how much did arrive.
        if (!client.ReadLine(line)) return lines + "(no more)";
        // The client hands over the line without its line feed. Adding it back lets an empty line
        // show up as a second "\n" in a row.
        lines += line + "\n";
    }
    return lines;
}

class ListCommandSandbox : public testing::Test {
protected:
    void SetUp() override {
        // Set before a test starts the device; the last argument replaces a value already present
        // in the environment.
        setenv("TESTDEVICE_LOG_LEVEL", "1", 1);
        // The member holds the path of the written file, which is passed to the device as an
        // argument.
        model = dir.write("model.json", kModel);
    }

    /// The test device with the options, started and listening.
    std::unique_ptr<zqtest::ChildProcess> Start(const std::vector<std::string>& options) {
        std::vector<std::string> argv = {TESTDEVICE_PATH, "127.0.0.1", std::to_string(kPort), "255.0.0.0", model};
        argv.insert(argv.end(), options.begin(), options.end());
        auto device = std::make_unique<zqtest::ChildProcess>(argv, true);
        device->launch();
        // Waits for the device's own message so that a client does not connect too early. It has
        // to be an EXPECT, because an ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(device->waitForOutput("testdevice listening", 1, 10000)) << device->output() << device->errors();
        return device;
    }

    zqtest::TempDir dir;
    std::string model;
};

TEST_F(ListCommandSandbox, EachListingIsAnsweredOnItsConnection) {
    auto device = Start({});
    // Two connections to one device, to tell what is kept per connection from what is shared.
    dispatchertest::LineClient a("127.0.0.1", kPort);
    dispatchertest::LineClient b("127.0.0.1", kPort);
    // The rows run in order and build on each other. The alias is added on A and is absent from
    // B's listing, while the gain is shared: B sets it to 3, A to 4, and B then reads 4. A null
    // reply marks a line that gets no answer.
    const struct {
        bool onA;
        const char* sent;
        const char* reply;
    } exchanges[] = {
        {true, R"(AddAlias {"AliasName":"Mute1","DefaultArgs":"ch1","InterfaceName":"TestIf","InterfaceVersion":"1"})",
         R"(@AddAlias {"AliasName":"Mute1","DefaultArgs":"ch1","InterfaceName":"TestIf","InterfaceVersion":"1"})"},
        {true, R"(list {"command":"aliases"})",
         R"(@list {"DefaultArgs":"ch1","InterfaceName":"TestIf","InterfaceVersion":"1","command":"aliases","name":"Mute1"})"},
        {false, R"(list {"command":"aliases"})", R"(@list {"command":"aliases"})"},
        {true, R"(list {"command":"interfaces"})",
         R"(@list {"InterfaceName":"TestIf","InterfaceVersion":"1","command":"interfaces"})"},
        {true, R"(list {"command":"discovered"})", R"(@list {"command":"discovered","endpoints":[]})"},
        {true, R"(list {"command":"bogus"})",
         R"(@Error {"ErrorMessage":"\"Unrecognized list option.\"","OriginalMessage":"list {\"command\":\"bogus\"}"})"},
        {true, "list", R"(@Error {"ErrorMessage":"\"command missing.\"","OriginalMessage":"list"})"},
        {false, R"(RemoveAlias {"AliasName":"set"})", R"(@RemoveAlias {"AliasName":"set"})"},
        {true, R"(get {"path":"/channel 1/gain"})", R"(@get {"path":"/channel 1","value":{"gain":"0"}})"},
        {false, R"(set {"path":"/channel 1/gain","value":"3"})", R"(@set {"path":"/channel 1","value":{"gain":"3"}})"},
        {true, R"(set {"path":"/channel 1/gain","value":"4"})", R"(@set {"path":"/channel 1","value":{"gain":"4"}})"},
        {false, R"(get {"path":"/channel 1/gain"})", R"(@get {"path":"/channel 1","value":{"gain":"4"}})"},
        {true, R"(subscribe {"path":"/channel 1/gain"})", R"(@subscribe {"path":"/channel 1","value":{"gain":"4"}})"},
        {true, R"(list {"command":"presets"})", nullptr},
    };
    for (const auto& exchange : exchanges) {
        dispatchertest::LineClient& client = exchange.onA ? a : b;
        // Reading here would wait for a reply that does not come, so the line is just sent. A
        // reply that did come would be read first by the publishers check below and fail it.
        if (exchange.reply == nullptr) {
            ASSERT_TRUE(client.Send(std::string(exchange.sent) + "\n"));
            continue;
        }
        // Each reply is read before the next line is sent, so the changes made on the two
        // connections cannot overtake each other.
        EXPECT_EQ(client.RoundTrip(exchange.sent), exchange.reply) << exchange.sent;
    }
    // The publishers listing is the subscription service's styled one, over several lines
    // and ended by an empty one.
    ASSERT_TRUE(a.Send("LIST {\"command\":\"Publishers\"}\n"));
    // Five lines: the opening, the subscribed path, the command, the closing brace and the empty
    // line. Reading fewer would leave a rest for the next round trip on this connection.
    EXPECT_EQ(ReadLines(a, 5), "@list {\n\t\"/channel 1/gain\" : \"Default\",\n\t\"command\" : \"publishers\"\n}\n\n");
    ASSERT_TRUE(b.Send("list {\"command\":\"publishers\"}\n"));
    // One line fewer than on A, because B has no subscription to list.
    EXPECT_EQ(ReadLines(b, 4), "@list {\n\t\"command\" : \"publishers\"\n}\n\n");
    // "presets" is answered by nothing: the next answer on A is that of the next line.
    EXPECT_EQ(a.RoundTrip(R"(list {"command":"interfaces"})"),
              R"(@list {"InterfaceName":"TestIf","InterfaceVersion":"1","command":"interfaces"})");
    // A failed stop ends the test here, as the exit status is checked next.
    ASSERT_TRUE(device->stop());
    EXPECT_EQ(device->status(), 0) << device->output() << device->errors();
}

TEST_F(ListCommandSandbox, TheDevicesDiscoveryFoundAreListed) {
    // The discovered peer listens on 127.0.0.2:4301 and announces itself from the discovery
    // port of 127.0.0.2; the kernel completes the device's connection without an accept.
    boost::asio::io_context io;
    // The constructor opens, binds and listens at once, so the port is ready before the device
    // learns of it. The object has to stay alive for the rest of the test, though the io_context
    // is not run.
    boost::asio::ip::tcp::acceptor peerListener(io, {make_address("127.0.0.2"), 4301});
    auto device = Start({"--class=testclass", "--name=dev1", "--guid=0123456789abcdef0123456789abcdef",
                         "--mac=00:1a:2b:3c:4d:5e", "--discovery", "--role=server"});
    transporttest::DatagramCapture peer(false, kPort, make_address("127.0.0.2"));
    dispatchertest::LineClient a("127.0.0.1", kPort);
    // Taken before the announcement, this shows that the list starts empty, so the entry found
    // later comes from the datagram.
    ASSERT_EQ(a.RoundTrip(R"(list {"command":"discovered"})"), R"(@list {"command":"discovered","endpoints":[]})");
    // The port in the text is that of the listener above, to which the device is to connect. The
    // class name differs from the device's own.
    peer.SendTo(R"(@disco {"classname":"otherclass","guid":"11111111-2222-3333-4444-555555555555","ip":"127.0.0.2","port":"4301"})",
                make_address("127.0.0.1"), kPort);
    std::string listing;
    // The announcement is handled apart from the lines on connection A, so the listing is asked
    // for repeatedly, every 50 ms for up to 10 seconds. On a timeout the last listing is kept for
    // the failure message.
    const auto end = std::chrono::steady_clock::now() + 10s;
    do {
        listing = a.RoundTrip(R"(list {"command":"discovered"})");
        // The brace after the bracket means at least one record; the empty list reads
        // "endpoints":[] and does not match.
        if (listing.find("\"endpoints\":[{") != std::string::npos) break;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < end);
    // Searching backwards from position 0 can match at the start alone, so this is a test for a
    // prefix.
    ASSERT_EQ(listing.rfind(R"(@list {"command":"discovered","endpoints":[{"dhcp":")", 0), 0u) << listing;
    // Two records would be joined by "},{", so its absence means there is exactly one and the
    // device has not listed itself.
    EXPECT_EQ(listing.find("},{"), std::string::npos) << listing;
    // The closing comma makes this match whole values, with "guid" directly followed by "ip".
    EXPECT_NE(listing.find(R"("guid":"11111111-2222-3333-4444-555555555555","ip":"127.0.0.2",)"), std::string::npos)
        << listing;
    EXPECT_NE(listing.find(R"(","port":"4301","subnetmask":")"), std::string::npos) << listing;
    // The members of the record, in the writer's key order.
    std::size_t at = 0;
    // Each search starts where the previous member was found, so the loop passes just when the
    // members appear in this order. For instance, "gateway" placed before "dhcp" would not be
    // found.
    for (const char* member : {"dhcp", "gateway", "guid", "ip", "mac", "name", "port", "subnetmask"}) {
        const std::size_t found = listing.find("\"" + std::string(member) + "\":", at);
        ASSERT_NE(found, std::string::npos) << member << " in " << listing;
        at = found;
    }
    // The device has to survive connecting to a peer that completes the connection but does not
    // accept it or answer.
    EXPECT_TRUE(device->running());
}

}  // namespace
