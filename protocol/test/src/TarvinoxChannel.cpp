/*
 * Runs one connection's command exchange as a small state machine over a socket. A call of Do
 * makes one step: wait until the peer has sent its first bytes, read a command line, or send a
 * fixed answer and start again. Socket bytes pass through _input, from which GetBytes and GetByte
 * serve the steps. The waits of one round draw on _timeout, which the first step refills from
 * _defaultTimeout and the reads and the write count down.
 */
#include "TarvinoxChannel.h"

#include <algorithm>
#include <chrono>

#include "TarvinoxStatus.h"

namespace Tarvinox {

namespace {

const unsigned char kUnknownResponse[] = {'@', 'U', 'n', 'k', 'n', 'o', 'w', 'n', '\r', '\n'};
constexpr uint32_t kInitBytes = 3;
const char* const kInvalidEndOfCommand = "TQ5505E Invalid end-of-command detected";
const char* const kCommandReceived = "Command received";
const char* const kResponseSent = "Response sent";

}  // namespace

TarvinoxChannel::TarvinoxChannel() {
    Init();
}

TarvinoxChannel::~TarvinoxChannel() {
    Init();
}

void TarvinoxChannel::Init() {
    _done = 0;
    _state = kInitState;
    _defaultTimeout = kDefaultTimeout;
    _timeout = 0;
}

void TarvinoxChannel::Reset() {
    Init();
}

int TarvinoxChannel::Read(uint32_t minimum, uint32_t maximum, uint32_t& received) {
    const uint32_t room = std::min(maximum, _input.Avail());
    const uint32_t wanted = std::min(room, minimum);
    if (wanted == 0) return kTarvinoxSuccess;
    unsigned int count = 0;
    const int result =
        TarvinoxSocket::Read(_input.FreeSpace(), wanted, room, &count, &_timeout);
    // The socket wrote straight into the array, so the count is added by hand. FreeSpace has
    // already slid the held bytes to the front, which puts the new ones right behind them.
    _input._count += count;
    received = count;
    return result;
}

// Asks the socket for maximum and not minimum, so it waits for the full amount; minimum only
// decides the result once the wait has ended. With minimum 1, maximum 10 and 4 bytes before the
// time runs out it returns success with received 4. A null destination drops the bytes, as Emit
// then copies nothing.
int TarvinoxChannel::GetBytes(unsigned char* destination, uint32_t minimum, uint32_t maximum,
                              uint32_t& received) {
    using Clock = std::chrono::steady_clock;
    received = 0;
    if (maximum == 0) return kTarvinoxSuccess;
    const uint32_t needed = std::min(minimum, maximum);
    uint32_t wanted = maximum;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(_timeout);
    for (;;) {
        bool ended = false;
        if (_input._count == 0) {
            uint32_t count = 0;
            ended = Read(wanted, wanted, count) != kTarvinoxSuccess;
            // The budget handed back rounds up; the deadline keeps short waits counted.
            const Clock::duration left = deadline - Clock::now();
            const auto leftSeconds = std::chrono::ceil<std::chrono::seconds>(left).count();
            _timeout = leftSeconds <= 0
                           ? 0
                           : std::min(_timeout, static_cast<uint32_t>(leftSeconds));
            ended = ended || _timeout == 0;
        }
        // Bytes that came before a failed or timed-out read are handed over before the loop ends.
        if (_input._count > 0) {
            uint32_t given = wanted;
            destination = _input.Emit(destination, given);
            received += given;
            wanted -= given;
            if (wanted == 0) return kTarvinoxSuccess;
        }
        if (ended) break;
    }
    return received >= needed ? kTarvinoxSuccess : kTarvinoxFailure;
}

int TarvinoxChannel::Write(const unsigned char* data, uint32_t& length) {
    unsigned int count = 0;
    const int result = TarvinoxSocket::Write(data, length, length, &count, &_timeout);
    length = count;
    return result;
}

int TarvinoxChannel::PutResponse() {
    if (!IsWritable()) return kTarvinoxSuccess;
    uint32_t length = sizeof kUnknownResponse;
    return Write(kUnknownResponse, length);
}

bool TarvinoxChannel::GetByte(unsigned char& byte) {
    uint32_t received = 0;
    return GetBytes(&byte, 1, 1, received) == kTarvinoxSuccess;
}

int TarvinoxChannel::GetCommand() {
    _command.Reset();
    unsigned char byte = 0;
    bool anyByte = false;
    bool carriageReturn = false;
    while (_command._count < kMaxCommand && GetByte(byte)) {
        anyByte = true;
        if (byte == '\r') {
            carriageReturn = true;
            break;
        }
        if (byte == '\n') break;
        uint32_t one = 1;
        _command.Append(&byte, one);
    }
    if (!anyByte) return kTarvinoxFailure;
    // A line feed alone also ends a line, but a carriage return must have a line feed right behind
    // it. The command keeps neither.
    if (carriageReturn) {
        if (!GetByte(byte)) return kTarvinoxFailure;
        if (byte != '\n') return FailAlone(kInvalidEndOfCommand);
    }
    _state = kHaveCommandState;
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kTrace, kCommandReceived);
    return kTarvinoxSuccess;
}

int TarvinoxChannel::DoInitState() {
    return DoInitReadableState();
}

int TarvinoxChannel::DoInitReadableState() {
    _timeout = _defaultTimeout;
    unsigned char first[kInitBytes];
    uint32_t received = 0;
    const int result = GetBytes(first, kInitBytes, kInitBytes, received);
    // The bytes only show that the peer has begun: they go back for the command read, and
    // are kept for the next try when too few came.
    _input.PutBack(first, received);
    if (result != kTarvinoxSuccess) return kTarvinoxFailure;
    _state = kNeedCommandState;
    return kTarvinoxSuccess;
}

int TarvinoxChannel::DoNeedCommandState() {
    return GetCommand() == kTarvinoxSuccess ? kTarvinoxSuccess : kTarvinoxFailure;
}

int TarvinoxChannel::DoHaveCommandState() {
    // The state moves on only when PutResponse succeeds, so after a failed write the next Do tries
    // the answer again.
    if (PutResponse() != kTarvinoxSuccess) return kTarvinoxFailure;
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kTrace, kResponseSent);
    _state = kInitState;
    return kTarvinoxSuccess;
}

int TarvinoxChannel::Do() {
    switch (_state) {
    case kInitState:
        return DoInitState();
    case kNeedCommandState:
        return DoNeedCommandState();
    case kHaveCommandState:
        return DoHaveCommandState();
    case kFinishedState:
        _done = 1;
        return kTarvinoxSuccess;
    // No step leads out of an unknown state, so the channel is marked done along with the failure.
    default:
        _lastError = kErrorBadState;
        _done = 1;
        return kTarvinoxFailure;
    }
}

}  // namespace Tarvinox
