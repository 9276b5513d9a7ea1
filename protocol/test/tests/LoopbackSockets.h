#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "TarvinoxSocket.h"
#include "TarvinoxStatus.h"

namespace brendiqtest {

constexpr uint32_t kLoopback = INADDR_LOOPBACK;

/// The port a descriptor is bound to.
inline uint16_t BoundPort(int descriptor) {
    struct sockaddr_in address = {};
    socklen_t length = sizeof address;
    if (getsockname(descriptor, reinterpret_cast<struct sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

/// Milliseconds since `start`.
inline long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - start)
        .count();
}

/// A test socket listening on a free loopback port; closed with the object.
struct LoopbackListener {
    Tarvinox::TarvinoxSocket socket;
    uint16_t port = 0;

    LoopbackListener() {
        socket._family = AF_INET;
        socket._localAddress = kLoopback;
        if (socket.Stream() == kTarvinoxSuccess && socket.Bind() == kTarvinoxSuccess &&
            socket.Listen() == kTarvinoxSuccess) {
            port = BoundPort(socket._socket);
        }
    }
    ~LoopbackListener() { socket.Close(); }

    /// Waits (up to about 5 s) for a connection and returns its descriptor, or 0.
    unsigned int AcceptOne() {
        unsigned int accepted = 0;
        for (int i = 0; i < 5000 && accepted == 0; ++i) {
            if (socket.Accept(&accepted) != kTarvinoxSuccess) return 0;
            if (accepted == 0) usleep(1000);
        }
        return accepted;
    }
};

/// A loopback port that nothing listens on: bound once, then released.
inline uint16_t ClosedPort() {
    LoopbackListener listener;
    return listener.port;
}

/// Two connected test sockets over loopback TCP: `client` made by Stream and Connect,
/// `server` wrapping the accepted descriptor. Both are closed with the object.
struct ConnectedPair {
    LoopbackListener listener;
    Tarvinox::TarvinoxSocket client;
    Tarvinox::TarvinoxSocket server;

    ConnectedPair() {
        client._remoteAddress = kLoopback;
        client._remotePort = listener.port;
        unsigned int polls = 500;
        if (listener.port == 0 || client.Stream() != kTarvinoxSuccess ||
            client.Connect(&polls) != kTarvinoxSuccess) {
            return;
        }
        server._socket = static_cast<int32_t>(listener.AcceptOne());
    }
    ~ConnectedPair() {
        client.Close();
        server.Close();
    }
    bool Ready() const { return client._socket > 0 && server._socket > 0; }
};

}  // namespace brendiqtest
