// The tick of the test device on loopback: a silent peer the device connected to gets a
// stay-alive disco and is then dropped; a client connected to the device gets neither;
// SIGTERM while the tick runs ends the device cleanly.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "ChildProcess.h"
#include "LineClient.h"
#include "TempDir.h"

namespace {

using namespace std::chrono_literals;
typedef std::chrono::steady_clock Clock;

constexpr uint16_t kDevicePort = 4363;
constexpr uint16_t kPeerPort = 4301;
const char* const kPeer = "01234567-89ab-cdef-0123-456789abcdef";
const char* const kStayAlive = "disco {\"params\":[\"classname\",\"ip\"]}\n";

/// A peer on 127.0.0.2 that takes one connection and never says a word.
class SilentPeer {
public:
    SilentPeer() : _listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const int on = 1;
        setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(kPeerPort);
        inet_pton(AF_INET, "127.0.0.2", &address.sin_addr);
        _listening = bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                      listen(_listener, 4) == 0;
    }
    ~SilentPeer() {
        if (_connection >= 0) close(_connection);
        close(_listener);
    }
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;

    bool Listening() const { return _listening; }
    /// Takes the device's connection; false when none came within 10 s.
    bool Accept() {
        pollfd waiting{_listener, POLLIN, 0};
        if (poll(&waiting, 1, 10000) != 1) return false;
        _connection = accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
        return _connection >= 0;
    }
    /// Reads until the device closes the connection, at most until `deadline`: true at
    /// the end of the stream. What came is in Received().
    bool ReadToEnd(Clock::time_point deadline) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd readable{_connection, POLLIN, 0};
            if (poll(&readable, 1, static_cast<int>(left)) != 1) continue;
            char bytes[512];
            const ssize_t count = read(_connection, bytes, sizeof bytes);
            if (count <= 0) return count == 0;
            _received.append(bytes, static_cast<std::size_t>(count));
        }
    }
    const std::string& Received() const { return _received; }

private:
    int _listener;
    int _connection = -1;
    bool _listening = false;
    std::string _received;
};

TEST(TestDeviceTickTest, ASilentPeerTheDeviceOpenedGetsAStayAliveDiscoAndIsThenDropped) {
    zqtest::TempDir dir;
    const std::string model = dir.write("model.json", R"({"Mix": {".type": "obj"}})");
    SilentPeer peer;
    ASSERT_TRUE(peer.Listening());
    zqtest::ChildProcess device({TESTDEVICE_PATH, "127.0.0.1", std::to_string(kDevicePort), "255.0.0.0", model,
                                 "--discovery", "--stayalive=1", "--keepalive=2"},
                                true);
    device.launch();
    ASSERT_TRUE(device.waitForOutput("testdevice listening", 1, 10000)) << device.output() << device.errors();
    dispatchertest::LineClient client("127.0.0.1", kDevicePort);

    ASSERT_TRUE(device.writeInput(std::string("connect ") + kPeer + " 127.0.0.2 4301\n"));
    ASSERT_TRUE(peer.Accept()) << device.output();
    EXPECT_TRUE(peer.ReadToEnd(Clock::now() + 10s)) << peer.Received();
    EXPECT_EQ(peer.Received(), kStayAlive);

    // The connection the client opened is neither probed nor dropped.
    EXPECT_TRUE(client.Silent(500ms));
    EXPECT_FALSE(client.WaitClosed(100ms));

    ASSERT_EQ(kill(device.pid(), SIGTERM), 0);
    EXPECT_EQ(device.wait(5000), 0) << device.errors();
    EXPECT_EQ(device.errors().find("Sanitizer"), std::string::npos) << device.errors();
}

TEST(TestDeviceTickTest, TickOptionsThatAreNoWholeSecondsAreRefused) {
    zqtest::TempDir dir;
    const std::string model = dir.write("model.json", R"({"Mix": {".type": "obj"}})");
    for (const char* option : {"--stayalive=0", "--stayalive=", "--keepalive=x", "--keepalive=-2"}) {
        zqtest::ChildProcess device({TESTDEVICE_PATH, "127.0.0.1", std::to_string(kDevicePort), "255.0.0.0", model,
                                     option});
        device.launch();
        EXPECT_EQ(device.wait(10000), 2) << option << device.errors();
    }
}

}  // namespace
