// Feeds arbitrary bytes, in arbitrary pieces, to the command channel's serving machine
// through a socket pair. Each piece is one length byte and up to that many bytes; after
// each piece the machine runs until it has to wait, and at the end the peer goes away.
// The checks: no command longer than its limit, the buffers within their bounds, every
// answer "@Unknown\r\n", and a machine that always comes to a stop.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "TarvinoxChannel.h"
#include "TarvinoxStatus.h"

namespace {

using Tarvinox::TarvinoxBuffer;
using Tarvinox::TarvinoxChannel;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckBuffer(const TarvinoxBuffer& buffer) {
    Check(buffer._start + buffer._count <= TarvinoxBuffer::kCapacity);
    Check(buffer._count != 0 || buffer._start == 0);
}

/// Reads what the channel answered and checks that it is a run of "@Unknown\r\n".
void DrainAnswers(int peer, size_t& answered) {
    static const char kAnswer[] = "@Unknown\r\n";
    char data[512];
    for (ssize_t n; (n = recv(peer, data, sizeof data, 0)) > 0;) {
        for (ssize_t i = 0; i < n; ++i, ++answered) {
            Check(data[i] == kAnswer[answered % (sizeof kAnswer - 1)]);
        }
    }
}

/// Steps the machine until a step fails, as it does when it has to wait.
void RunUntilWaiting(TarvinoxChannel& channel, int peer, size_t& answered, size_t limit) {
    for (size_t steps = 0; channel.Do() == kTarvinoxSuccess; ++steps) {
        Check(steps < limit);
        Check(channel._command._count <= TarvinoxChannel::kMaxCommand);
        CheckBuffer(channel._command);
        CheckBuffer(channel._input);
        if (peer >= 0) DrainAnswers(peer, answered);
    }
    Check(channel._state <= TarvinoxChannel::kHaveCommandState);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends) != 0) return 0;
    TarvinoxChannel channel;
    channel._socket = ends[0];
    channel._defaultTimeout = 0;
    int peer = ends[1];
    size_t answered = 0;
    // Every successful step takes at least one byte, or answers a command that did.
    const size_t limit = 3 * size + 8;

    for (size_t at = 0; at < size;) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        ++at;
        if (length > 0 && send(peer, data + at, length, 0) < 0) break;
        at += length;
        RunUntilWaiting(channel, peer, answered, limit);
        DrainAnswers(peer, answered);
    }
    close(peer);
    peer = -1;
    RunUntilWaiting(channel, peer, answered, limit);
    channel.CloseSocket();
    return 0;
}
