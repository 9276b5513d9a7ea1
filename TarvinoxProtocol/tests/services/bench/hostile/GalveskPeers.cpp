/*
 * Scans the kernel's TCP tables for what galvesk has left unread and which peers it still holds,
 * and tells error replies by their text. One row walker feeds both queries, and each call reads
 * the tables afresh, so two calls in a row may see different connections.
 */
#include "GalveskPeers.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace hostile {

const char* const kAddress = "127.0.0.1";

namespace {

/// Calls `row` with the peer's port and the receive queue of each established connection
/// on galvesk's side (/proc/net/tcp and tcp6).
void ForEachConnection(const std::function<void(uint16_t peerPort, uint64_t unread)>& row) {
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream file(table);
        std::string text;
        std::getline(file, text);  // the heading
        while (std::getline(file, text)) {
            std::istringstream fields(text);
            std::string slot, local, remote, state, queues;
            // Connections only: a listener's queue counts connections not yet accepted.
            if (!(fields >> slot >> local >> remote >> state >> queues) || state != "01") continue;
            const size_t colon = local.rfind(':');
            const size_t remoteColon = remote.rfind(':');
            const size_t split = queues.find(':');
            // Each loopback connection has a row for either end; local port 4197, written 1065 in
            // hex, marks galvesk's, whose remote port is then the peer's.
            if (colon == std::string::npos || remoteColon == std::string::npos || split == std::string::npos ||
                std::stoul(local.substr(colon + 1), nullptr, 16) != kPort) {
                continue;
            }
            // The queues field is transmit:receive in hex, so 00000000:0000001F gives 31 unread
            // bytes.
            row(static_cast<uint16_t>(std::stoul(remote.substr(remoteColon + 1), nullptr, 16)),
                std::stoull(queues.substr(split + 1), nullptr, 16));
        }
    }
}

}  // namespace

uint64_t UnreadBytes(uint16_t ignoredPort) {
    uint64_t unread = 0;
    ForEachConnection([&](uint16_t peerPort, uint64_t bytes) {
        if (peerPort != ignoredPort) unread += bytes;
    });
    return unread;
}

std::set<uint16_t> EstablishedPeerPorts() {
    std::set<uint16_t> ports;
    // The address is dropped, so peers on different addresses with the same port share one entry.
    ForEachConnection([&](uint16_t peerPort, uint64_t) { ports.insert(peerPort); });
    return ports;
}

uint16_t LocalPort(int fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

bool CarriesError(const std::string& reply) {
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    return reply.rfind("@Error", 0) == 0 || reply.find("\"error\"") != std::string::npos ||
           reply.find("\"Error\"") != std::string::npos;
}

}  // namespace hostile
