#pragma once

namespace Tarvinox {

/// What one poll of a descriptor found, told the way select() tells it: `result` is the
/// number of conditions found (0 when none, -1 with errno set when the poll failed), and
/// each flag says whether the descriptor would be in that set.
struct SocketReadiness {
    int result = 0;
    bool readable = false;
    bool writable = false;
    bool exception = false;
};

/// Polls `descriptor` once, without waiting, for the conditions asked for: readable,
/// writable and exception (urgent data). A pending error or hang-up counts as readable, and
/// a pending error as writable, as select() counts them; any descriptor number is taken.
SocketReadiness PollSocket(int descriptor, bool read, bool write, bool exception);

/// Sleeps one wait tick of 10 ms; a sleep cut short by a signal goes on for the time left.
void SleepOneTick();

/// Reads (and so clears) the descriptor's pending error into `error`, which starts at 0.
/// False, with `error` 0, when it cannot be read.
bool ReadPendingError(int descriptor, int& error);

/// Sets the socket-level integer option `option` to `value`; false with errno set when
/// refused.
bool SetSocketOption(int descriptor, int option, int value);

}  // namespace Tarvinox
