#pragma once

#include <cstdint>

#include "TarvinoxBuffer.h"
#include "TarvinoxSocket.h"

namespace Tarvinox {

/// A TCP connection with an input buffer, a budget of waiting time and a small serving
/// state machine that reads one command line at a time and answers it with "@Unknown".
///
/// Operations return 1 or -1 and record failures as TarvinoxSocket does. The budget
/// _timeout is a remaining time shared by the reads and writes of one exchange until it is
/// set again; reads through GetBytes also end at a wall-clock deadline of _timeout
/// seconds. One thread uses a channel at a time.
class TarvinoxChannel : public TarvinoxSocket {
public:
    /// States of the serving machine.
    static constexpr uint32_t kInitState = 0;         ///< waiting for the first bytes
    static constexpr uint32_t kNeedCommandState = 1;  ///< reading a command line
    static constexpr uint32_t kHaveCommandState = 2;  ///< answering the line read
    static constexpr uint32_t kFinishedState = 3;     ///< set from outside to end the machine

    /// Longest command kept; the rest of a longer line starts the next command.
    static constexpr uint32_t kMaxCommand = 998;
    /// Waiting time that starts each command read, in seconds.
    static constexpr uint32_t kDefaultTimeout = 300;

    /// Failure numbers of the channel's own.
    static constexpr int kErrorBadState = 5503;

    TarvinoxChannel();
    ~TarvinoxChannel();

    /// Restarts the machine and the budgets; the buffers and the socket are left alone.
    void Init();
    void Reset();

    /// One timed read of at least `minimum` (up to the free space) and at most `maximum`
    /// bytes into _input. Bytes that came before a failure are kept in _input too;
    /// `received` gets their count. A read of nothing wanted returns 1 at once.
    int Read(uint32_t minimum, uint32_t maximum, uint32_t& received);
    /// Takes up to `maximum` bytes out of _input into `destination` (null discards them),
    /// reading the socket while _input is empty, until `maximum` bytes were taken or the
    /// budget or its deadline runs out. `received` gets the count taken; the result is 1
    /// when it reached min(minimum, maximum).
    int GetBytes(unsigned char* destination, uint32_t minimum, uint32_t maximum,
                 uint32_t& received);
    /// Sends `length` bytes with the budget _timeout; `length` receives the count sent.
    int Write(const unsigned char* data, uint32_t& length);

    /// Sends "@Unknown\r\n" when the socket is writable now; sends nothing (and succeeds)
    /// otherwise.
    int PutResponse();
    /// Reads one command line into _command, without its line end: up to a line feed, a
    /// carriage return and line feed, or kMaxCommand bytes. A carriage return followed by
    /// another byte fails with 5505. Fails when no byte came at all.
    int GetCommand();
    int DoInitState();
    int DoInitReadableState();
    int DoNeedCommandState();
    int DoHaveCommandState();
    /// Runs one step of the serving machine.
    int Do();

    uint8_t _done;              ///< set when the machine has finished or failed for good
    uint32_t _state;            ///< state of the machine
    uint32_t _defaultTimeout;   ///< budget that starts each command read, in seconds
    TarvinoxBuffer _command;    ///< the command line last read
    uint32_t _timeout;          ///< budget of the current exchange, in seconds
    TarvinoxBuffer _input;      ///< bytes received and not yet taken

private:
    /// Takes one byte; false when none came.
    bool GetByte(unsigned char& byte);
};

}  // namespace Tarvinox
