// Discovery of the test device on loopback, as peers see it: disco answered over TCP and
// UDP, the periodic requests of a client, the hello and bye of a server, the goodbye at
// its stop, and senddisco to one peer. The device is "dev1" of class "testclass" on
// 127.0.0.1:4300; peers are captures on 127.0.0.2 or on the discovery port itself.
// Timing checks hold order and generous bounds only; the exact pacing is the unit tests'.
#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "LineClient.h"
#include "TempDir.h"
#include "TransportTestSupport.h"

namespace {

using boost::asio::ip::make_address;
using transporttest::DatagramCapture;
using namespace std::chrono_literals;

// Runs the device as a child process and checks the datagrams and lines it sends. Start builds the
// command line and waits for the device to listen; a test then sends requests through a
// DatagramCapture or a LineClient and polls with WaitFor, which pumps the capture, while Matching
// and Dump turn what was collected into text to compare or print. Tests of what the device sends
// unasked bind their capture before calling Start, or the first datagrams could be missed. A
// capture accumulates datagrams, so counts run from the start of the test.
constexpr uint16_t kPort = 4300;
// Holds no line feed, since Matching takes it as a prefix; expected values add "\n" themselves.
// The text is compared byte for byte, so the order of the params matters.
const char* const kRequestAll =
    R"(disco {"params":["protocolversion","firmwareversion","ip","port","name","mac","classname","path","subnetmask","gateway","dhcp","devicestate","guid"],"replyport":"4197"})";

class TestDeviceDiscoveryTest : public testing::Test {
protected:
    void SetUp() override { model = dir.write("model.json", R"({"Name": {".type": "param", ".value": "x"}})"); }

    /// The test device "dev1" with the discovery `options`, started and listening.
    std::unique_ptr<zqtest::ChildProcess> Start(const std::vector<std::string>& options) {
        std::vector<std::string> argv = {TESTDEVICE_PATH,
                                         "127.0.0.1",
                                         std::to_string(kPort),
                                         "255.0.0.0",
                                         model,
                                         "--class=testclass",
                                         "--name=dev1",
                                         "--guid=0123456789abcdef0123456789abcdef",
                                         "--mac=00:1a:2b:3c:4d:5e"};
        // The caller's options follow the fixed ones. "--discovery" is not among the fixed ones,
        // so a test that expects broadcasts has to pass it.
        argv.insert(argv.end(), options.begin(), options.end());
        auto device = std::make_unique<zqtest::ChildProcess>(argv, true);
        device->launch();
        // EXPECT rather than ASSERT, because the fatal macros return without a value and this
        // function returns one. After a failed start the test therefore goes on with the device it
        // got.
        EXPECT_TRUE(device->waitForOutput("testdevice listening", 1, 10000)) << device->output() << device->errors();
        return device;
    }

    // The fixture outlives the locals of a test body, so the device is destroyed before the
    // directory that holds its model file.
    zqtest::TempDir dir;
    std::string model;
};

/// Reads the capture until `done` holds or `timeout` passes; true when done.
bool WaitFor(DatagramCapture& capture, const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Pumping comes first because the conditions only look at what has already been collected.
        capture.Pump();
        if (done()) return true;
        // Checked after the condition, so even a zero timeout tests the condition once, and what
        // arrived during the last sleep still counts.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
}

/// The datagrams whose bytes start with `start`, as "bytes -> destination".
std::vector<std::string> Matching(const DatagramCapture& capture, const std::string& start) {
    std::vector<std::string> found;
    for (const auto& datagram : capture.Datagrams()) {
        // A datagram shorter than the prefix compares unequal instead of throwing. The match is
        // anchored at the first byte, so "disco {" finds neither "@disco {" nor "senddisco {".
        if (datagram.bytes.compare(0, start.size(), start) == 0) {
            found.push_back(datagram.bytes + " -> " + datagram.destination);
        }
    }
    return found;
}

/// Everything the capture holds, for failure messages.
std::string Dump(const DatagramCapture& capture) {
    std::string text;
    for (const auto& datagram : capture.Datagrams()) {
        text += datagram.sender + " -> " + datagram.destination + ": " + datagram.bytes;
    }
    return text;
}

/// User and system CPU time of a process, in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Fields after the command (which may hold blanks): state is field 3, utime 14, stime 15.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    // Counting starts at 3 because the text now begins with the state. Only fields 14 and 15 are
    // converted, as std::stol would throw on a letter such as "S".
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

TEST_F(TestDeviceDiscoveryTest, DiscoOverTcpIsAnsweredAtOnceWithWhatWasAskedFor) {
    auto device = Start({});
    dispatchertest::LineClient client("127.0.0.1", kPort);
    // The answer lists its keys alphabetically, not in the order asked, and puts braces around the
    // mac given on the command line.
    EXPECT_EQ(client.RoundTrip(R"(disco {"params":["classname","ip","mac","dhcp","port","path","name"]})"),
              R"(@disco {"classname":"testclass","dhcp":"static","ip":"127.0.0.1","mac":"{00:1a:2b:3c:4d:5e}","name":"dev1","path":"","port":"4300"})");
    EXPECT_EQ(client.RoundTrip(R"(disco {"params":[]})"), "@disco {}");
}

TEST_F(TestDeviceDiscoveryTest, DiscoOverUdpIsAnsweredToTheSenderOnItsReplyPort) {
    auto device = Start({});
    DatagramCapture peer(false, 5000, make_address("127.0.0.2"));
    const std::string reply = "@disco {\"guid\":\"0123456789abcdef0123456789abcdef\",\"name\":\"dev1\"}\n";
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 1; i <= 3; ++i) {
        peer.SendTo(R"(disco {"params":["name","guid"],"replyport":"5000"})", make_address("127.0.0.1"), kPort);
        // Each request waits for its own answer. The count must equal i exactly, so a surplus
        // answer makes the wait run out instead of passing.
        ASSERT_TRUE(WaitFor(peer, [&] { return peer.Datagrams().size() == i; }, 2s)) << i << Dump(peer);
    }
    // The single waits would allow 6 s in total; this holds all three answers together to less
    // than 2 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    for (const auto& datagram : peer.Datagrams()) {
        EXPECT_EQ(datagram.bytes, reply);
        EXPECT_EQ(datagram.sender, "127.0.0.1:4300");
        EXPECT_EQ(datagram.destination, "127.0.0.2");
    }

    // Without a usable "replyport" the answer goes to the default port. Asked from another
    // address: the three answers above are what one address may get at once.
    DatagramCapture asker(false, 5000, make_address("127.0.0.3"));
    // Shares the asker's address but not its port, so an answer sent back to the source port 5000
    // would land in the other capture. A "replyport" of "80" is expected to be handled like a
    // missing one.
    DatagramCapture defaultPort(false, 4197, make_address("127.0.0.3"));
    for (const char* request : {R"(disco {"params":["name"]})", R"(disco {"params":["name"],"replyport":"80"})"}) {
        const std::size_t before = defaultPort.Datagrams().size();
        asker.SendTo(request, make_address("127.0.0.1"), kPort);
        ASSERT_TRUE(WaitFor(defaultPort, [&] { return defaultPort.Datagrams().size() == before + 1; }, 2s))
            << request << Dump(defaultPort);
        EXPECT_EQ(defaultPort.Datagrams().back().bytes, "@disco {\"name\":\"dev1\"}\n");
    }
    asker.Pump();
    EXPECT_TRUE(asker.Datagrams().empty()) << Dump(asker);
    EXPECT_EQ(peer.Datagrams().size(), 3u) << Dump(peer);
}

TEST_F(TestDeviceDiscoveryTest, AClientProbesForAProxyAsksEveryoneForDiscoThenProbesForServices) {
    DatagramCapture network(false, kPort);
    auto device = Start({"--discovery"});
    const std::string proxyProbe = R"(probe {"service":"disc.proxy"})";
    ASSERT_TRUE(WaitFor(network, [&] { return Matching(network, kRequestAll).size() >= 2; }, 15s)) << Dump(network);
    EXPECT_EQ(Matching(network, proxyProbe), (std::vector<std::string>{proxyProbe + "\n -> 127.255.255.255",
                                                                       proxyProbe + "\n -> 255.255.255.255"}))
        << Dump(network);
    EXPECT_EQ(Matching(network, kRequestAll),
              (std::vector<std::string>{std::string(kRequestAll) + "\n -> 127.255.255.255",
                                        std::string(kRequestAll) + "\n -> 255.255.255.255"}));
    // The proxy probe went first.
    EXPECT_EQ(network.Datagrams().front().bytes, proxyProbe + "\n") << Dump(network);

    const std::string servicesProbe = R"(probe {"service":"all"})";
    // The limit is longer than for the disco requests because this probe is expected later. The
    // earlier proxy probe cannot match, as its service value differs.
    ASSERT_TRUE(WaitFor(network, [&] { return Matching(network, servicesProbe).size() >= 2; }, 25s))
        << Dump(network);
    EXPECT_EQ(Matching(network, servicesProbe), (std::vector<std::string>{servicesProbe + "\n -> 127.255.255.255",
                                                                           servicesProbe + "\n -> 255.255.255.255"}));
}

TEST_F(TestDeviceDiscoveryTest, AServerSaysHelloAndAtSigtermByeAndGoodbyeToItsConnections) {
    DatagramCapture network(false, kPort);
    auto device = Start({"--role=server", "--discovery"});
    ASSERT_TRUE(WaitFor(network, [&] { return !Matching(network, "hello {}\n").empty(); }, 15s)) << Dump(network);
    dispatchertest::LineClient idle("127.0.0.1", kPort);
    // The round trip proves that the device has taken up this connection before it is told to
    // stop; without it, the goodbye might have no connection to go to.
    EXPECT_EQ(idle.RoundTrip(R"(disco {"params":["name"]})"), R"(@disco {"name":"dev1"})");

    ASSERT_TRUE(device->stop());
    EXPECT_EQ(device->status(), 0) << device->output() << device->errors();
    std::string line;
    // Read after the process has ended: the line is still waiting in the client's socket. It has
    // to be read before the check for the close, which comes behind it in the stream.
    ASSERT_TRUE(idle.ReadLine(line, 5s));
    EXPECT_EQ(line, R"(goodbye {"reason":"shutdown"})");
    EXPECT_TRUE(idle.WaitClosed(5s));
    ASSERT_TRUE(WaitFor(network, [&] { return !Matching(network, "bye {}\n").empty(); }, 5s)) << Dump(network);
}

TEST_F(TestDeviceDiscoveryTest, SendDiscoPokesThePeerAsOftenAsAsked) {
    DatagramCapture peer(false, kPort, make_address("127.0.0.2"));
    auto device = Start({"--senddisco=127.0.0.2,3,1", "--discovery"});
    // Waits for at least three, so that a surplus is reported by the exact count below and not as
    // a timeout. The pause that follows gives a fourth datagram time to show up.
    ASSERT_TRUE(WaitFor(peer, [&] { return Matching(peer, "senddisco {}\n").size() >= 3; }, 10s)) << Dump(peer);
    std::this_thread::sleep_for(3s);
    peer.Pump();
    EXPECT_EQ(Matching(peer, "senddisco {}\n").size(), 3u) << Dump(peer);
    for (const auto& datagram : peer.Datagrams()) EXPECT_EQ(datagram.sender, "127.0.0.1:4300");
}

TEST_F(TestDeviceDiscoveryTest, SendDiscoWithoutAnIntervalSendsNothingAndDoesNotSpin) {
    DatagramCapture peer(false, kPort, make_address("127.0.0.2"));
    auto device = Start({"--senddisco=127.0.0.2,3,0", "--discovery"});
    // Measured only once the device is listening, so its start-up work is not counted.
    const long before = CpuTicks(device->pid());
    std::this_thread::sleep_for(5s);
    const long used = CpuTicks(device->pid()) - before;
    peer.Pump();
    EXPECT_TRUE(Matching(peer, "senddisco").empty()) << Dump(peer);
    // The limit is half a second of CPU time in the 5 s. At 100 ticks a second that is 50 ticks,
    // while a loop that kept one core busy would use about 500.
    EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 2) << used << " ticks";
}

TEST_F(TestDeviceDiscoveryTest, AnUnknownDiscoveryOptionIsAUsageError) {
    // Built directly, since Start would wait for a device that listens. "--role" itself is a known
    // option, as the server test shows; it is the value "boss" that must be refused, with exit
    // status 2.
    zqtest::ChildProcess device({TESTDEVICE_PATH, "127.0.0.1", std::to_string(kPort), "255.0.0.0", model, "--role=boss"});
    device.launch();
    EXPECT_EQ(device.wait(10000), 2) << device.errors();
    EXPECT_NE(device.errors().find("usage: testdevice"), std::string::npos) << device.errors();
}

}  // namespace
