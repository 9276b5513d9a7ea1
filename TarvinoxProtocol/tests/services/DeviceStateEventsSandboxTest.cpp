// The device state and event words against the test device on loopback: what a peer sends
// over TCP and UDP, what the device's program is handed, and the events its console
// reports.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "ChildProcess.h"
#include "LineClient.h"
#include "TempDir.h"

namespace {

using dispatchertest::DatagramClient;
using dispatchertest::LineClient;

// Runs the test device as a child process on loopback port 4300 and checks it from both ends: the
// replies and events that arrive on TCP and UDP sockets, and the lines its console prints. SetUp
// launches a new device for each test and waits for its listening line before any client connects;
// TearDown stops it and requires exit status 0. State changes go through Console, which waits
// until the device has acknowledged them, so that a later check knows the change has happened.
constexpr uint16_t kPort = 4300;
// How long a client must hear nothing for a check of silence to pass; with a shorter time a late
// line could go unnoticed.
constexpr std::chrono::seconds kQuiet{1};
// Has no line feed because it is compared with the whole result of ReadLine.
const char* const kBusyEvent = "event {\"path\":\"/config/devicestate\",\"value\":\"Busy\"}";

class DeviceStateEventsSandboxTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string model = dir.write("model.json", R"({"Mix": {".type": "obj"}})");
        device = std::make_unique<zqtest::ChildProcess>(
            std::vector<std::string>{TESTDEVICE_PATH, "127.0.0.1", std::to_string(kPort), "255.0.0.0", model}, true);
        device->launch();
        // A client that connected before this line appeared could be turned away. A failure here
        // is fatal, so the test body is skipped, but TearDown still runs.
        ASSERT_TRUE(device->waitForOutput("testdevice listening", 1, 10000)) << device->output() << device->errors();
    }
    void TearDown() override {
        ASSERT_TRUE(device->stop());
        EXPECT_EQ(device->status(), 0) << device->output() << device->errors();
    }

    /// Hands the line to the device's console and waits until it says it is done.
    void Console(const std::string& line, const std::string& done) {
        ASSERT_TRUE(device->console(line, done, 10000)) << device->output();
    }

    /// The next datagram without its line feed; empty when none came.
    static std::string Answer(DatagramClient& client, std::chrono::milliseconds timeout) {
        std::string datagram;
        if (!client.Receive(datagram, timeout)) return std::string();
        while (!datagram.empty() && datagram.back() == '\n') datagram.pop_back();
        return datagram;
    }

    // Declared before the device, so it is destroyed after it: the directory with the model file
    // outlives the process object that was given its path.
    zqtest::TempDir dir;
    std::unique_ptr<zqtest::ChildProcess> device;
};

TEST_F(DeviceStateEventsSandboxTest, APeerAsksSetsAndSubscribesOverTcp) {
    LineClient client("127.0.0.1", kPort);
    EXPECT_EQ(client.RoundTrip("getdevicestate {}"), "@getdevicestate {\"devicestate\":\"Running\"}");
    EXPECT_EQ(client.RoundTrip("getpresetinfo {}"), "@getpresetinfo {\"isdirty\":\"False\",\"path\":\"\"}");
    EXPECT_TRUE(device->waitForOutput(" Got getpreset request", 1, 10000)) << device->output();

    // The MAC is read in either case and written back in lower case. The addresses that are left
    // out reach the program as empty text.
    EXPECT_EQ(client.RoundTrip(R"(setip {"mac":"{00-1A-2b-3c-4d-5e}","dhcp":"TRUE"})"),
              "@setip {\"mac\":\"{00-1a-2b-3c-4d-5e}\"}");
    EXPECT_TRUE(device->waitForOutput("setip request mac=00-1a-2b-3c-4d-5e dhcp=on ip= subnetmask= gateway=\n", 1,
                                      10000))
        << device->output();
    // A MAC without braces and dashes becomes all zeros, yet the request still reaches the program
    // and is answered. A missing dhcp member means off.
    EXPECT_EQ(client.RoundTrip(R"(setip {"mac":"001a2b3c4d5e"})"), "@setip {\"mac\":\"{00-00-00-00-00-00}\"}");
    EXPECT_TRUE(device->waitForOutput("setip request mac=00-00-00-00-00-00 dhcp=off", 1, 10000)) << device->output();

    // Two commands go out in one write, separated by their line feeds, and neither gets a reply.
    ASSERT_TRUE(client.Send("mute {\"muteparam\":\"On\"}\nsetlocate {\"locatestate\":\"600000\"}\n"));
    EXPECT_TRUE(client.Silent(kQuiet));

    EXPECT_EQ(client.RoundTrip(R"(subscribeevent {"path":"/config/devicestate"})"),
              "@subscribeevent {\"path\":\"/config/devicestate\"}");
    Console("devicestate Busy", "device state Busy");
    std::string line;
    ASSERT_TRUE(client.ReadLine(line));
    EXPECT_EQ(line, kBusyEvent);
    // Answers the event as a peer does, because an event is a command and holds up later commands
    // on its connection until a reply arrives.
    ASSERT_TRUE(client.Send("@event {}\n"));

    EXPECT_EQ(client.RoundTrip("unsubscribeevent {}"), "@unsubscribeevent {}");
    Console("devicestate Idle", "device state Idle");
    // The state did change, as the next query shows, so silence here means that the subscription
    // has ended.
    EXPECT_TRUE(client.Silent(kQuiet));
    EXPECT_EQ(client.RoundTrip("getdevicestate {}"), "@getdevicestate {\"devicestate\":\"Idle\"}");
}

TEST_F(DeviceStateEventsSandboxTest, DatagramsAreAnsweredAtTheSendersAddressUnlessSetIPWasRefused) {
    DatagramClient datagrams("127.0.0.1", kPort);
    datagrams.Send("getdevicestate {}");
    EXPECT_EQ(Answer(datagrams, std::chrono::seconds(5)), "@getdevicestate {\"devicestate\":\"Running\"}");

    Console("setip refuse", "setip answer refuse");
    datagrams.Send(R"(setip {"mac":"{00-1a-2b-3c-4d-5e}"})");
    // The console line shows that the datagram reached the program, so the empty answer after it
    // comes from the refusal and not from a lost datagram.
    EXPECT_TRUE(device->waitForOutput("setip request mac=00-1a-2b-3c-4d-5e", 1, 10000)) << device->output();
    EXPECT_EQ(Answer(datagrams, kQuiet), "");

    LineClient client("127.0.0.1", kPort);
    // Over TCP a setip is answered even when the program refuses it. The count of two below shows
    // that this request was handed over as well.
    EXPECT_EQ(client.RoundTrip(R"(setip {"mac":"{00-1a-2b-3c-4d-5e}"})"), "@setip {\"mac\":\"{00-1a-2b-3c-4d-5e}\"}");
    EXPECT_EQ(zqtest::occurrences(device->output(), "setip request mac=00-1a-2b-3c-4d-5e"), 2u) << device->output();
}

TEST_F(DeviceStateEventsSandboxTest, EventPathsAreExactAndEachSubscriberGetsOneCopy) {
    LineClient capital("127.0.0.1", kPort);
    LineClient both("127.0.0.1", kPort);
    // Differs from the parent of the event's path only by a capital letter, which is enough for it
    // not to match.
    EXPECT_EQ(capital.RoundTrip(R"(subscribeevent {"path":"/Config"})"), "@subscribeevent {\"path\":\"/Config\"}");
    EXPECT_EQ(both.RoundTrip(R"(subscribeevent {"path":"/config"})"), "@subscribeevent {\"path\":\"/config\"}");
    EXPECT_EQ(both.RoundTrip(R"(subscribeevent {"path":"/config/devicestate"})"),
              "@subscribeevent {\"path\":\"/config/devicestate\"}");
    Console("devicestate Busy", "device state Busy");
    std::string line;
    ASSERT_TRUE(both.ReadLine(line));
    EXPECT_EQ(line, kBusyEvent);
    // This client holds both the path and its parent. Its one copy has been read already, so only
    // a second copy could break the silence.
    EXPECT_TRUE(both.Silent(kQuiet));
    EXPECT_TRUE(capital.Silent(kQuiet));
}

}  // namespace
