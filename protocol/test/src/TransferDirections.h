#pragma once

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

#include "SocketTexts.h"
#include "TarvinoxLog.h"

namespace Tarvinox {

/// What the four timed transfers of TarvinoxSocket differ in: the system call that moves
/// the bytes, the errors that mean "wait", and the texts of their outcomes.

struct Receiving {
    static constexpr bool kSends = false;
    static bool Waits(int error) { return error == EAGAIN; }
    static const char* TimeoutText() { return g_cSocketReceiveTimeout; }
    static const char* ExceptionText() { return g_cSocketReceiveException; }
};

struct Sending {
    static constexpr bool kSends = true;
    static bool Waits(int error) { return error == EAGAIN || error == ENOBUFS; }
    static const char* TimeoutText() { return g_cSocketSendTimeout; }
    static const char* ExceptionText() { return g_cSocketSendException; }
};

/// Read: from the connected peer.
struct StreamReceive : Receiving {
    using Data = unsigned char*;
    static constexpr unsigned int kClosedLevel = TarvinoxLog::kError;
    static const char* SuccessText() { return g_cSocketReceiveOK; }
    static const char* FailText() { return g_cSocketReceiveFail; }
    ssize_t Move(int socket, Data data, size_t room) const { return recv(socket, data, room, 0); }
};

/// Get: one datagram from any sender, whose address is dropped.
struct DatagramReceive : Receiving {
    using Data = unsigned char*;
    static constexpr unsigned int kClosedLevel = TarvinoxLog::kDetail;
    static const char* SuccessText() { return nullptr; }
    static const char* FailText() { return g_cSocketGetFail; }
    ssize_t Move(int socket, Data data, size_t room) const {
        struct sockaddr_in sender = {};
        socklen_t length = sizeof sender;
        return recvfrom(socket, data, room, 0, reinterpret_cast<struct sockaddr*>(&sender),
                        &length);
    }
};

/// Write: to the connected peer; a peer that has gone fails the send instead of raising
/// SIGPIPE.
struct StreamSend : Sending {
    using Data = const unsigned char*;
    static const char* SuccessText() { return g_cSocketSendOK; }
    static const char* FailText() { return g_cSocketSendFail; }
    ssize_t Move(int socket, Data data, size_t room) const {
        return send(socket, data, room, MSG_NOSIGNAL);
    }
};

/// Put: one datagram to the destination fixed when the call starts.
struct DatagramSend : Sending {
    using Data = const unsigned char*;
    explicit DatagramSend(const struct sockaddr_in& target) : _target(target) {}
    static const char* SuccessText() { return nullptr; }
    static const char* FailText() { return g_cSocketPutFail; }
    ssize_t Move(int socket, Data data, size_t room) const {
        return sendto(socket, data, room, MSG_NOSIGNAL,
                      reinterpret_cast<const struct sockaddr*>(&_target), sizeof _target);
    }
    struct sockaddr_in _target;
};

}  // namespace Tarvinox
