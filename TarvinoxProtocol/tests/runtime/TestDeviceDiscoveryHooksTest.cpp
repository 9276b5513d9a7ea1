// What the test device, with the library's own discovery hooks, answers peers on
// loopback: requests over UDP by role, the common configuration under
// /configuration/device, connections to discovered devices, and goodbye over TCP. The
// device is "dev1" of class "testclass" on 127.0.0.1:4300; the peer is a capture on
// 127.0.0.2:4300 (or another 127.0.x.y), where answers to "the requester's address on the
// discovery port" go.
#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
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

constexpr uint16_t kPort = 4300;
const char* const kModel = R"({"configuration": {".type": "obj", "device": {".type": "obj",
    "classname": {".type": "param", ".value": "testclass"},
    "name": {".type": "param", ".value": "dev1"}}}})";

/// A TCP listener on 127.0.0.2:4301 that counts the connections it accepts.
class Listener {
public:
    Listener() {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(4301);
        inet_pton(AF_INET, "127.0.0.2", &address.sin_addr);
        if (::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(_fd, 8) != 0) {
            throw std::runtime_error("listen on 127.0.0.2:4301");
        }
    }
    ~Listener() {
        for (int fd : _accepted) ::close(fd);
        ::close(_fd);
    }
    /// Accepts what comes within `timeout`; the number accepted so far.
    std::size_t Accept(std::chrono::milliseconds timeout) {
        pollfd ready{_fd, POLLIN, 0};
        while (::poll(&ready, 1, static_cast<int>(timeout.count())) > 0) {
            _accepted.push_back(::accept(_fd, nullptr, nullptr));
            timeout = 0ms;
        }
        return _accepted.size();
    }

private:
    int _fd;
    std::vector<int> _accepted;
};

class TestDeviceDiscoveryHooksTest : public testing::Test {
protected:
    void SetUp() override { model = dir.write("model.json", kModel); }

    /// The test device "dev1" with the options, started and listening.
    std::unique_ptr<zqtest::ChildProcess> Start(const std::vector<std::string>& options) {
        std::vector<std::string> argv = {TESTDEVICE_PATH, "127.0.0.1", std::to_string(kPort), "255.0.0.0", model,
                                         "--class=testclass", "--name=dev1",
                                         "--guid=0123456789abcdef0123456789abcdef", "--mac=00:1a:2b:3c:4d:5e",
                                         "--discovery"};
        argv.insert(argv.end(), options.begin(), options.end());
        auto device = std::make_unique<zqtest::ChildProcess>(argv, true);
        device->launch();
        EXPECT_TRUE(device->waitForOutput("testdevice listening", 1, 10000)) << device->output() << device->errors();
        return device;
    }

    zqtest::TempDir dir;
    std::string model;
};

/// A request every device answers to the peer, later than the other answers (disco
/// replies wait a random delay first).
const char* const kMarker = R"(disco {"params":["name"],"replyport":"4300"})";

/// Sends `request` to the device from `peer`, then kMarker, and returns what arrived
/// before the answer to the marker, line feeds removed: a request left unanswered shows
/// as nothing, without waiting for a silence.
std::vector<std::string> Ask(DatagramCapture& peer, const std::string& request) {
    const std::size_t before = peer.Datagrams().size();
    peer.SendTo(request, make_address("127.0.0.1"), kPort);
    peer.SendTo(kMarker, make_address("127.0.0.1"), kPort);
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < end) {
        peer.Pump();
        std::vector<std::string> got;
        for (std::size_t i = before; i < peer.Datagrams().size(); ++i) {
            std::string bytes = peer.Datagrams()[i].bytes;
            if (bytes.compare(0, 7, "@disco ") == 0) return got;
            if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
            got.push_back(bytes);
        }
        std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "no answer to the marker after " << request;
    return {};
}

std::string Getconfig(DatagramCapture& peer) {
    const std::vector<std::string> got = Ask(peer, "getconfig {}");
    return got.empty() ? std::string() : got[0];
}

TEST_F(TestDeviceDiscoveryHooksTest, AServerAnswersThePeersRequests) {
    auto device = Start({"--role=server", "--service=http,http://127.0.0.1:8080/"});
    DatagramCapture peer(false, kPort, make_address("127.0.0.2"));
    const std::string locate =
        R"(locate {"guid":"0123456789ABCDEF0123456789ABCDEF","mac":"{00:1a:2b:3c:4d:5e}","name":"dev1"})";
    struct Case {
        std::string request;
        std::vector<std::string> answers;
    };
    const Case cases[] = {
        {R"(probe {"service":"all"})", {R"(@probe {"http":"http://127.0.0.1:8080/"})"}},
        {locate, {"@" + locate}},
        {R"(locate {"guid":"11111111222233334444555555555555","mac":"{00:1a:2b:3c:4d:5e}","name":"dev1"})", {}},
        {R"(locate {"guid":"zz","mac":"{00:1a:2b:3c:4d:5e}","name":"dev1"})", {}},
        {"getconfig {}", {R"(@getconfig {"classname":"testclass","name":"dev1"})"}},
        {R"(setconfig {"name":"dev2"})", {R"(@setconfig {"errno":"0"})"}},
        {"getconfig {}", {R"(@getconfig {"classname":"testclass","name":"dev2"})"}},
        {R"(setconfig {"name":"dev3","location":"x"})", {R"(@setconfig {"errno":"-1"})"}},
        {R"(setconfig {"name":"a\u0007b"})", {R"(@setconfig {"errno":"-1"})"}},
        {"getconfig {}", {R"(@getconfig {"classname":"testclass","name":"dev2"})"}},
    };
    // Each case from a network of its own: answers to one address are held to its budget,
    // about one a second, and to the addresses of one network to a few a second, and the
    // cases go faster.
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        DatagramCapture asker(false, kPort, make_address("127.0." + std::to_string(n + 1) + ".1"));
        EXPECT_EQ(Ask(asker, cases[n].request), cases[n].answers) << cases[n].request;
    }

    // senddisco is answered with a disco request to its sender.
    DatagramCapture other(false, 5001, make_address("127.0.0.2"));
    other.SendTo("senddisco {}", make_address("127.0.0.1"), kPort);
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (other.Datagrams().empty() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(20ms);
        other.Pump();
    }
    ASSERT_EQ(other.Datagrams().size(), 1u);
    EXPECT_EQ(other.Datagrams()[0].bytes,
              R"(disco {"params":["classname","ip","dhcp","gateway","guid","mac","port","name","subnetmask"]})"
              "\n");

    // setconfig to the subnet's broadcast arrives on the second socket, which drops it (the
    // name is asked from an address whose budget the answers above left whole).
    peer.SendTo(R"(setconfig {"name":"dev4"})", make_address("127.255.255.255"), kPort);
    DatagramCapture last(false, kPort, make_address("127.0.20.1"));
    EXPECT_EQ(Getconfig(last), R"(@getconfig {"classname":"testclass","name":"dev2"})");
}

TEST_F(TestDeviceDiscoveryHooksTest, AClientAnswersNoneOfLocateGetconfigOrSetconfig) {
    auto device = Start({});
    DatagramCapture peer(false, kPort, make_address("127.0.0.2"));
    for (const std::string& request :
         {std::string(R"(locate {"guid":"0123456789abcdef0123456789abcdef","name":"dev1"})"),
          std::string(R"(setconfig {"name":"dev2"})"), std::string("getconfig {}")}) {
        EXPECT_EQ(Ask(peer, request), std::vector<std::string>{}) << request;
    }
    peer.Pump();
    for (const auto& datagram : peer.Datagrams()) {
        EXPECT_EQ(datagram.bytes.compare(0, 7, "@disco "), 0) << datagram.bytes;
    }
    // The refused setconfig wrote nothing.
    dispatchertest::LineClient reader("127.0.0.1", kPort);
    EXPECT_EQ(reader.RoundTrip(R"(get {"path":"/configuration/device/name"})"),
              R"(@get {"path":"/configuration/device","value":{"name":"dev1"}})");
    EXPECT_TRUE(device->running());
}

TEST_F(TestDeviceDiscoveryHooksTest, ADiscoReplyOfAnotherClassNamingItsSenderMakesTheDeviceConnect) {
    Listener listener;
    auto device = Start({"--role=server"});
    DatagramCapture peer(false, kPort, make_address("127.0.0.2"));
    const auto reply = [&](const std::string& guid, const std::string& rest) {
        peer.SendTo(R"(@disco {"guid":")" + guid + "\"" + rest + "}", make_address("127.0.0.1"), kPort);
    };
    // None of these may connect; each names a GUID of its own.
    reply("21111111-2222-3333-4444-555555555555", R"(,"classname":"otherclass","ip":"127.0.0.7","port":"4301")");
    reply("31111111-2222-3333-4444-555555555555", R"(,"classname":"testclass","ip":"127.0.0.2","port":"4301")");
    reply("41111111-2222-3333-4444-555555555555", R"(,"ip":"127.0.0.2","port":"4301")");
    reply("0123456789abcdef0123456789abcdef", R"(,"classname":"otherclass","ip":"127.0.0.2","port":"4301")");
    EXPECT_EQ(listener.Accept(3s), 0u);
    reply("11111111-2222-3333-4444-555555555555", R"(,"classname":"otherclass","ip":"127.0.0.2","port":"4301")");
    EXPECT_EQ(listener.Accept(10s), 1u);
    // A port that does not read changes nothing and stops nothing.
    reply("11111111-2222-3333-4444-555555555555", R"(,"classname":"otherclass","ip":"127.0.0.2","port":"x")");
    EXPECT_EQ(Getconfig(peer), R"(@getconfig {"classname":"testclass","name":"dev1"})");
    EXPECT_TRUE(device->running());
}

TEST_F(TestDeviceDiscoveryHooksTest, AGoodbyeOverTcpEndsOnlyThatConnection) {
    auto device = Start({});
    dispatchertest::LineClient leaving("127.0.0.1", kPort);
    dispatchertest::LineClient staying("127.0.0.1", kPort);
    ASSERT_TRUE(leaving.Send("goodbye {}\n"));
    EXPECT_TRUE(leaving.WaitClosed(5s));
    EXPECT_EQ(staying.RoundTrip(R"(disco {"params":["name"]})"), R"(@disco {"name":"dev1"})");
}

}  // namespace
