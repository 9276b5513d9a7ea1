// Feeds arbitrary device bytes to the compliance tester through a socket pair: the bytes
// go out in pieces (one length byte, then up to that many bytes), the device side then
// stops sending, and the tester reads message after message until none is left. Each
// message goes through the reply checks and, after its "block " prefix, the getfile block
// reading. The checks: nothing thrown, every message within the bytes sent, and only the
// last one without its line feed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "ComplianceTest.h"
#include "GetFileBlock.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

/// Sends the pieces; returns the bytes sent.
size_t SendPieces(int peer, const uint8_t* data, size_t size) {
    size_t sent = 0;
    for (size_t at = 0; at < size;) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        ++at;
        if (length > 0) {
            const ssize_t n = send(peer, data + at, length, MSG_NOSIGNAL);
            if (n > 0) sent += static_cast<size_t>(n);
        }
        at += length;
    }
    return sent;
}

void CheckMessage(Tarvinox::ComplianceTest& tester, const std::string& message) {
    tester._reply = message;
    tester.GetResponsePathValue("/CommonConfig", "name", nullptr);
    tester.GetResponsePathValue("/channel 1", "gain", "0.125");
    tester.GetResponsePathValue("/CommonConfig", nullptr, nullptr);
    if (message.compare(0, 6, "block ") == 0) {
        std::string bytes;
        for (uint32_t number = 1; number <= 2; ++number) {
            Tarvinox::ReadGetFileBlock(message.substr(6), number, bytes);
            Check(bytes.size() <= message.size());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends) != 0) return 0;
    const size_t sent = SendPieces(ends[1], data, size);
    // The device goes quiet: reads end at the last byte instead of waiting.
    shutdown(ends[1], SHUT_WR);

    Tarvinox::ComplianceTest tester;
    tester._channel._socket = ends[0];
    size_t read = 0;
    std::string message;
    try {
        while (tester.GetTarvinoxMessage(message)) {
            Check(!message.empty() && message.back() == '\n');
            read += message.size();
            CheckMessage(tester, message);
        }
        read += message.size();
        CheckMessage(tester, message);
    } catch (...) {
        Check(false);
    }
    Check(read == sent);
    tester._channel.CloseSocket();
    close(ends[1]);
    return 0;
}
