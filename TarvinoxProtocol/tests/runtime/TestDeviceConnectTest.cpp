// The test device's connect line against a peer listening on loopback: one connection
// per peer uuid while it is up, a new one once the peer has closed it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "TempDir.h"

namespace {

constexpr uint16_t kDevicePort = 4362;
constexpr uint16_t kPeerPort = 4301;
const char* const kPeerAddress = "127.0.0.2";
const char* const kPeer = "01234567-89ab-cdef-0123-456789abcdef";
const std::string kConnectLine = std::string("connect ") + kPeer + " 127.0.0.2 4301\n";

/// A peer that listens on TCP and takes the device's connections one by one.
class ListeningPeer {
public:
    ListeningPeer() : _socket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const int on = 1;
        setsockopt(_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(kPeerPort);
        inet_pton(AF_INET, kPeerAddress, &address.sin_addr);
        _listening = bind(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     listen(_socket, 8) == 0;
    }
    ~ListeningPeer() { close(_socket); }
    ListeningPeer(const ListeningPeer&) = delete;
    ListeningPeer& operator=(const ListeningPeer&) = delete;

    bool Listening() const { return _listening; }
    /// Whether a connection is waiting within `timeoutMs`.
    bool Pending(int timeoutMs) const {
        pollfd waiting{_socket, POLLIN, 0};
        return poll(&waiting, 1, timeoutMs) == 1;
    }
    /// The next connection, or -1 when none came within 10 s.
    int Accept() const { return Pending(10000) ? accept4(_socket, nullptr, nullptr, SOCK_CLOEXEC) : -1; }

private:
    int _socket;
    bool _listening = false;
};

TEST(TestDeviceConnectTest, TheConnectLineOpensOneConnectionPerPeerWhileItIsUp) {
    zqtest::TempDir dir;
    const std::string model = dir.write("model.json", R"({"Mix": {".type": "obj"}})");
    ListeningPeer peer;
    ASSERT_TRUE(peer.Listening());
    zqtest::ChildProcess device(
        {TESTDEVICE_PATH, "127.0.0.1", std::to_string(kDevicePort), "255.0.0.0", model}, true);
    device.launch();
    ASSERT_TRUE(device.waitForOutput("testdevice listening", 1, 10000)) << device.output() << device.errors();

    ASSERT_TRUE(device.writeInput(kConnectLine));
    ASSERT_TRUE(device.waitForOutput(std::string("connecting to ") + kPeer, 1, 10000)) << device.output();
    const int first = peer.Accept();
    ASSERT_GE(first, 0);

    // The device has a connection to that peer: the line opens none.
    ASSERT_TRUE(device.writeInput(kConnectLine));
    ASSERT_TRUE(device.waitForOutput(std::string("already connected to ") + kPeer, 1, 10000)) << device.output();
    EXPECT_FALSE(peer.Pending(0));

    // Once the device has seen the close, the line connects again; until then it answers
    // that the connection is up.
    close(first);
    std::size_t answers = 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (zqtest::occurrences(device.output(), std::string("connecting to ") + kPeer) < 2 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(device.writeInput(kConnectLine));
        ASSERT_TRUE(device.waitForOutput(kPeer, ++answers, 10000)) << device.output();
    }
    ASSERT_EQ(zqtest::occurrences(device.output(), std::string("connecting to ") + kPeer), 2u) << device.output();
    const int second = peer.Accept();
    EXPECT_GE(second, 0);
    EXPECT_FALSE(peer.Pending(0));
    close(second);

    ASSERT_TRUE(device.writeInput("connect nouuid 127.0.0.2 4301\nexit\n"));
    EXPECT_EQ(device.wait(10000), 0) << device.output() << device.errors();
    EXPECT_EQ(zqtest::occurrences(device.output(), "usage: connect UUID ADDRESS PORT"), 1u) << device.output();
}

}  // namespace
