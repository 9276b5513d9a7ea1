#pragma once

// What the kernel shows of the queues of the sockets of this network namespace (a sandbox
// test's own): how much of what a client sent the program at the other end has not read
// yet, and how much waits unread in a program's datagram sockets. A test knows from them
// that a program took in what it was sent, without asking the program anything.
// Header only.

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace zqtest {

namespace socketqueues {

/// The port of an address of a /proc/net table ("0100007F:1065").
inline unsigned long portOf(const std::string& address) {
    return std::stoul(address.substr(address.find(':') + 1), nullptr, 16);
}

/// The receive queue of a "tx_queue:rx_queue" field.
inline std::size_t receiveQueueOf(const std::string& queues) {
    return std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
}

/// Calls `row` with the local address, the remote address and the queues of each socket
/// of the IPv4 table `table` (/proc/net/tcp or /proc/net/udp).
inline void eachSocket(const char* table,
                       const std::function<void(const std::string&, const std::string&, const std::string&)>& row) {
    std::ifstream lines(table);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        if (fields >> slot >> local >> remote >> state >> queues) row(local, remote, queues);
    }
}

}  // namespace socketqueues

/// How many of the bytes sent on the connected IPv4 TCP socket `fd` the program at its
/// other end has not read yet: those the kernel has not passed to the other end (SIOCOUTQ)
/// and those waiting in the receive queue of the other end.
inline std::size_t unreadByPeer(int fd) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    sockaddr_in remote{};
    socklen_t remoteLength = sizeof remote;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0) {
        return 0;
    }
    int unsent = 0;
    std::size_t unread = ioctl(fd, SIOCOUTQ, &unsent) == 0 && unsent > 0 ? static_cast<std::size_t>(unsent) : 0;
    socketqueues::eachSocket("/proc/net/tcp", [&](const std::string& mine, const std::string& theirs,
                                                  const std::string& queues) {
        if (socketqueues::portOf(mine) == ntohs(remote.sin_port) && socketqueues::portOf(theirs) == ntohs(local.sin_port))
            unread += socketqueues::receiveQueueOf(queues);
    });
    return unread;
}

/// The bytes waiting unread in the IPv4 datagram sockets bound to `port`, whatever their
/// address.
inline std::size_t datagramsUnread(uint16_t port) {
    std::size_t unread = 0;
    socketqueues::eachSocket("/proc/net/udp", [&](const std::string& mine, const std::string&, const std::string& queues) {
        if (socketqueues::portOf(mine) == port) unread += socketqueues::receiveQueueOf(queues);
    });
    return unread;
}

}  // namespace zqtest
