#include "TcpSocket.h"

#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "BudgetLog.h"
#include "BytesAcked.h"
#include "LineTurns.h"

namespace Tarvinox {

TcpSocket::TcpSocket(boost::asio::io_context& ioService)
    : _loop(ioService),
      _sink(nullptr),
      _socket(ioService),
      _pendingOffset(0),
      _ownOutput(0),
      _sharedOutput(0),
      _overdrawn(0),
      _writing(false),
      _holdingWrites(false),
      _yielding(false),
      _streamReady(false),
      _ended(false),
      _closing(false),
      _draining(false),
      _drainTimer(ioService),
      _lastHeard(std::chrono::steady_clock::now()),
      _heard(false),
      _lastMoved(_lastHeard),
      _hadOutput(false),
      _work(0.0),
      _workAt(_lastHeard),
      _takenTimer(ioService) {
    _log = &g_Log;
}

TcpSocket::~TcpSocket() {
    for (Output& output : _outgoing) Forget(output);
    for (Output& output : _queued) Forget(output);
    if (_holder) DeviceBudget::Device().Withdraw(*_holder);
}

void TcpSocket::Enroll() {
    std::weak_ptr<TcpSocket> weak = shared_from_this();
    _holder = DeviceBudget::Device().Enroll(this, [weak]() {
        std::shared_ptr<TcpSocket> alive = weak.lock();
        if (alive) alive->Abort();
    });
    _outputCharge = DeviceBudget::Charge::Passing(DeviceBudget::Device(), _holder);
}

boost::asio::ip::tcp::socket& TcpSocket::GetBasicSocket() { return _socket; }

void TcpSocket::SetSocketOptions() {
    boost::asio::ip::tcp::socket& socket = GetBasicSocket();
    socket.set_option(boost::asio::socket_base::reuse_address(true));
    socket.set_option(boost::asio::socket_base::keep_alive(true));
    socket.set_option(boost::asio::ip::tcp::no_delay(true));
}

void TcpSocket::OnAccept() {
    Enroll();
    try {
        SetSocketOptions();
    } catch (const boost::system::system_error& e) {
        // The sink already holds this socket: it must learn that the connection is gone.
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "TcpSocket::OnAccept()", e.what());
        CloseNow();
        ReportClosed(e.code());
        return;
    }
    Handshake();
}

void TcpSocket::Connect(const boost::asio::ip::address& address, unsigned short port) {
    const boost::asio::ip::tcp::endpoint endpoint(address, port);
    _remote = endpoint;
    GetBasicSocket().open(endpoint.protocol());
    if (!_holder) Enroll();
    SetSocketOptions();
    std::shared_ptr<TcpSocket> self = shared_from_this();
    GetBasicSocket().async_connect(endpoint, [self](const boost::system::error_code& error) {
        self->OnConnect(error);
    });
}

void TcpSocket::OnConnect(const boost::system::error_code& error) {
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kDetail, "TQ7340I TcpSocket::OnConnect", error.message());
    if (error.value() != 0) {
        ReportRejected(error);
        return;
    }
    _sink->SocketConnected(shared_from_this());
    Handshake();
}

void TcpSocket::Close() {
    // Marked at once: a handler that ends the connection stops the lines already received
    // behind its own.
    _closing = true;
    std::shared_ptr<TcpSocket> self = shared_from_this();
    boost::asio::post(GetBasicSocket().get_executor(), [self]() { self->CloseWhenDrained(); });
}

void TcpSocket::CloseWhenDrained() {
    if (_ended) {
        CloseNow();
        return;
    }
    if (_draining) return;
    _draining = true;
    if (!_streamReady || (!_writing && _queued.empty())) {
        CloseNow();
        return;
    }
    std::weak_ptr<TcpSocket> weak = shared_from_this();
    _drainTimer.expires_after(kCloseDrainTimeout);
    _drainTimer.async_wait([weak](const boost::system::error_code& error) {
        std::shared_ptr<TcpSocket> alive = weak.lock();
        if (alive && !error) alive->CloseNow();
    });
}

void TcpSocket::Abort() {
    _closing = true;
    std::shared_ptr<TcpSocket> self = shared_from_this();
    boost::asio::post(GetBasicSocket().get_executor(), [self]() { self->CloseNow(); });
}

void TcpSocket::CloseNow() {
    _drainTimer.cancel();
    _takenTimer.cancel();
    boost::system::error_code error;
    // The end of stream follows the bytes already handed to the system.
    GetBasicSocket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, error);
    GetBasicSocket().close(error);
    if (error) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning, "TQ7300W Exception posted on TCP socket shutdown");
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "TQ7300W", error.message());
    }
}

bool TcpSocket::IsQuiet(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::duration after) const {
    if (!_streamReady) return true;
    const bool heard = _heard && now - _lastHeard < after;
    const bool moving = _hadOutput && now - _lastMoved < after;
    return !heard && !moving;
}

void TcpSocket::Handshake() { StreamReady(); }

void TcpSocket::StreamReady() {
    _streamReady = true;
    // What the peer takes counts from here (a TLS handshake's bytes do not).
    _acked = BytesAcked(GetBasicSocket().native_handle()).value_or(0);
    if (OutputWaiting() > 0) WatchTaken();
    WriteNext();
    Receive();
}

void TcpSocket::Receive() {
    if (_receiveBuffer) {
        ReadSome();
        return;
    }
    std::shared_ptr<TcpSocket> self = shared_from_this();
    GetBasicSocket().async_wait(boost::asio::ip::tcp::socket::wait_read,
                                [self](const boost::system::error_code& error) {
                                    if (error.value() != 0) {
                                        self->OnRead(error, 0);
                                        return;
                                    }
                                    self->_receiveBuffer.reset(new unsigned char[kReceiveBufferSize]);
                                    self->ReadSome();
                                });
}

void TcpSocket::ReadSome() {
    std::shared_ptr<TcpSocket> self = shared_from_this();
    _socket.async_read_some(boost::asio::buffer(_receiveBuffer.get(), kReceiveBufferSize),
                            [self](const boost::system::error_code& error, std::size_t bytes) {
                                self->OnRead(error, bytes);
                            });
}

void TcpSocket::OnRead(const boost::system::error_code& error, std::size_t bytes) {
    OnReceive(error, bytes);
    // A read that did not fill the buffer took what there was: the connection waits for
    // its next bytes without a buffer, so that a thousand quiet connections do not hold a
    // buffer each; the bytes are in _pendingData already.
    if (bytes < kReceiveBufferSize) _receiveBuffer.reset();
    // While lines of this read wait for their turn, nothing more is read.
    if (error.value() == 0 && !_ended && !_yielding) Receive();
}

void TcpSocket::OnReceive(const boost::system::error_code& error, std::size_t bytes) {
    if (error.value() != 0) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "TcpSocket::OnReceive()", error.message());
        ReportClosed(error);
        return;
    }
    // Bytes that were already on their way when the end was reported, or that arrive once
    // the connection is closing, belong to no connection the sink still serves.
    if (_ended || _closing) return;
    _lastHeard = std::chrono::steady_clock::now();
    _heard = true;
    _pendingData.insert(_pendingData.end(), _receiveBuffer.get(), _receiveBuffer.get() + bytes);
    WaitTurn();
}

void TcpSocket::WaitTurn() {
    _yielding = true;
    std::shared_ptr<TcpSocket> self = shared_from_this();
    boost::asio::use_service<LineTurns>(_loop).Wait(
        _loop, [self]() { self->Resume(); }, [self]() { return self->WorkAsked(); });
}

double TcpSocket::WorkLately(std::chrono::steady_clock::time_point now) const {
    const double since = std::chrono::duration<double>(now - _workAt).count();
    return _work * std::exp(-since / std::chrono::duration<double>(kWorkMemory).count());
}

LineTurns::Asked TcpSocket::WorkAsked() const {
    // A connection that ends has nothing left to take: its turn only lets it go.
    if (_ended || _closing) return LineTurns::Asked();
    const std::size_t offset = std::min(_pendingOffset, _pendingData.size());
    const std::string word = LineCosts::Word(_pendingData.data() + offset, _pendingData.size() - offset);
    const LineCosts& costs = boost::asio::use_service<LineTurns>(_loop).Costs();
    // Lines behind the next one count up to what one turn takes: enough to tell a flood of
    // cheap lines from one line.
    const double cheap = costs.CheapLine();
    const auto most = static_cast<std::size_t>(std::chrono::duration<double>(kTurn).count() / cheap) + 1;
    const std::size_t behind = LinesBehind(most);
    return LineTurns::Asked(WorkLately(std::chrono::steady_clock::now()) + costs.Expected(word) +
                                static_cast<double>(behind) * cheap,
                            behind > 0);
}

std::size_t TcpSocket::LinesBehind(std::size_t most) const {
    const std::size_t offset = std::min(_pendingOffset, _pendingData.size());
    if (offset == _linesFrom && _pendingData.size() == _linesTo && (most <= _linesMost || _linesBehind < _linesMost)) {
        return std::min(_linesBehind, most);
    }
    const unsigned char* at = _pendingData.data() + offset;
    const unsigned char* const end = _pendingData.data() + _pendingData.size();
    std::size_t lines = 0;
    // The next line's own line feed first; then every further one ends a line behind it.
    for (bool next = true; at < end && lines < most; next = false) {
        const void* feed = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        if (feed == nullptr) break;
        at = static_cast<const unsigned char*>(feed) + 1;
        if (!next) ++lines;
    }
    _linesBehind = lines;
    _linesFrom = offset;
    _linesTo = _pendingData.size();
    _linesMost = most;
    return lines;
}

bool TcpSocket::NextLineHeavy() const {
    const std::string word =
        LineCosts::Word(_pendingData.data() + _pendingOffset, _pendingData.size() - _pendingOffset);
    return boost::asio::use_service<LineTurns>(_loop).Costs().Expected(word) >= LineTurns::kLightWork;
}

void TcpSocket::TakeLines() {
    std::shared_ptr<TcpSocket> self = shared_from_this();
    // The replies to all lines taken in one turn leave together, in one write.
    struct ReleaseWrites {
        TcpSocket& socket;
        ~ReleaseWrites() {
            socket._holdingWrites = false;
            socket.WriteNext();
        }
    } releaseWrites{*this};
    _holdingWrites = true;
    LineCosts& costs = boost::asio::use_service<LineTurns>(_loop).Costs();
    const auto turnEnds = std::chrono::steady_clock::now() + kTurn;
    for (;;) {
        const bool offeredNothing = _pendingOffset >= _pendingData.size();
        const std::size_t offered = offeredNothing ? 0 : _pendingData.size() - _pendingOffset;
        const auto began = std::chrono::steady_clock::now();
        // The count is taken as unsigned: a negative answer consumes everything.
        const uint32_t consumed = static_cast<uint32_t>(_sink->MessageReceived(self, _pendingData, _pendingOffset));
        const auto ended = std::chrono::steady_clock::now();
        const double took = std::chrono::duration<double>(ended - began).count();
        _work = WorkLately(ended) + took;
        _workAt = ended;
        // Nothing can be consumed from nothing: whatever the answer, asking again would
        // only spin.
        if (consumed == 0 || offeredNothing || _ended) break;
        const std::size_t taken = std::min<std::size_t>(consumed, offered);
        // Only a whole line tells what its word costs: the start of one that goes on in
        // the next read took nothing yet.
        const unsigned char* const line = _pendingData.data() + _pendingOffset;
        if (std::memchr(line, '\n', taken) != nullptr) costs.Learn(LineCosts::Word(line, taken), took);
        // The peer moves by what makes work: a flood of blank lines is no movement.
        if (_holder) _holder->Received(LineCosts::WorkBytes(line, taken));
        _pendingOffset += taken;
        if (_closing) break;
        if (_pendingOffset < _pendingData.size() && (ended >= turnEnds || NextLineHeavy())) {
            // The other connections are served before the rest of these lines, those
            // asking for less work first: a line known to take long waits for a turn of
            // its own, weighed as such, whatever went before it in this one.
            WaitTurn();
            break;
        }
    }
    if (_ended) return;
    // Consumed bytes leave once per turn, not once per line.
    _pendingData.erase(_pendingData.begin(), _pendingData.begin() + static_cast<std::ptrdiff_t>(_pendingOffset));
    _pendingOffset = 0;
    // Nothing left over: the bytes of the next read need no room kept for them here, and a
    // thousand quiet connections hold no read's worth each.
    if (_pendingData.empty()) std::vector<unsigned char>().swap(_pendingData);
}

void TcpSocket::Resume() {
    _yielding = false;
    if (!_ended && !_closing) TakeLines();
    // Reading goes on once the lines are taken; a connection closed meanwhile learns of
    // its end from the read.
    if (!_ended && !_yielding) Receive();
}

bool TcpSocket::MayQueue(std::size_t size, SharedBytes* shared) {
    if (_ended || _closing) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kDetail, "TCP: dropped a write on an ended connection");
        return false;
    }
    const std::size_t pending = _ownOutput + _sharedOutput + size;
    if (pending > kMaxPendingOutput) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning,
                                         "TCP: pending output over the limit, closing the connection",
                                         static_cast<uint32_t>(pending));
        Abort();
        return false;
    }
    const bool charged =
        shared != nullptr ? shared->Charge(_holder.get()) : _outputCharge.Resize(_ownOutput + size);
    if (!charged && shared == nullptr && _overdrawn + size <= kAlwaysOutput) {
        // A short line (the refusal of a reply, say) reaches its peer whatever the budget
        // holds: counted past its limit, up to kAlwaysOutput a connection.
        _outputCharge.Settle(_ownOutput + size);
        _overdrawn += size;
    } else if (!charged) {
        BudgetLog::Full(_log, "closing a connection whose output has no room", std::to_string(pending) + " bytes");
        Abort();
        return false;
    }
    if (pending == size) {
        _lastMoved = std::chrono::steady_clock::now();
        _hadOutput = true;
        WatchTaken();
    }
    return true;
}

void TcpSocket::QueueOwn(const unsigned char* data, std::size_t size) {
    if (_queued.empty() || _queued.back().shared) _queued.emplace_back();
    _queued.back().own.insert(_queued.back().own.end(), data, data + size);
    _ownOutput += size;
}

std::size_t TcpSocket::OutputRoom(bool& byBudget) const {
    const std::size_t pending = _ownOutput + _sharedOutput;
    const std::size_t bound = pending < kMaxPendingOutput ? kMaxPendingOutput - pending : 0;
    // What MayQueue takes whatever the budget holds counts as room too.
    const std::size_t always = kAlwaysOutput - _overdrawn;
    const std::size_t budget = std::max(_outputCharge.Room(bound), always);
    byBudget = budget < bound;
    return byBudget ? budget : bound;
}

void TcpSocket::SendData(const std::vector<unsigned char>& data) {
    if (!MayQueue(data.size(), nullptr)) return;
    QueueOwn(data.data(), data.size());
    WriteNext();
}

void TcpSocket::SendData(std::vector<unsigned char>&& data) {
    if (!MayQueue(data.size(), nullptr)) return;
    if (_queued.empty() || _queued.back().shared) {
        // A large reply is not copied into fresh pages once more.
        _ownOutput += data.size();
        _queued.push_back(Output{std::move(data), nullptr});
    } else {
        QueueOwn(data.data(), data.size());
    }
    WriteNext();
}

void TcpSocket::SendShared(const SharedBytesPtr& data) {
    if (!data || !MayQueue(data->Size(), data.get())) return;
    _queued.push_back(Output{{}, data});
    _sharedOutput += data->Size();
    if (_holder) _holder->HoldShared(*data);
    WriteNext();
}

void TcpSocket::Forget(Output& output) {
    if (output.shared) {
        _sharedOutput -= output.shared->Size();
        if (_holder) _holder->LetShared(*output.shared);
        output.shared.reset();
    } else {
        _ownOutput -= output.own.size();
        std::vector<unsigned char>().swap(output.own);
    }
}

void TcpSocket::WriteNext() {
    if (_writing || _holdingWrites || !_streamReady || _ended || _queued.empty()) return;
    _outgoing.assign(std::make_move_iterator(_queued.begin()), std::make_move_iterator(_queued.end()));
    _queued.clear();
    _outgoingFirst = 0;
    _outgoingWritten = 0;
    _batchBytes = 0;
    _writing = true;
    GatherOutgoing();
    WriteSome();
}

void TcpSocket::GatherOutgoing() {
    // One write gathers at most this many pieces (as many as the system takes at once).
    constexpr std::size_t kGathered = 64;
    _outgoingBuffers.clear();
    for (std::size_t at = _outgoingFirst; at < _outgoing.size() && _outgoingBuffers.size() < kGathered; ++at) {
        const Output& output = _outgoing[at];
        const std::size_t skip = _outgoingBuffers.empty() ? _outgoingWritten : 0;
        const unsigned char* bytes = output.shared ? output.shared->Bytes().data() : output.own.data();
        _outgoingBuffers.push_back(boost::asio::buffer(bytes + skip, output.Size() - skip));
    }
}

void TcpSocket::WriteSome() {
    std::shared_ptr<TcpSocket> self = shared_from_this();
    _socket.async_write_some(_outgoingBuffers, [self](const boost::system::error_code& error, std::size_t bytes) {
        self->OnWrote(error, bytes);
    });
}

void TcpSocket::OnWrote(const boost::system::error_code& error, std::size_t bytes) {
    _batchBytes += bytes;
    if (bytes > 0) _lastMoved = std::chrono::steady_clock::now();
    // What was written whole leaves the connection's books now, not once all is written.
    for (std::size_t left = bytes; _outgoingFirst < _outgoing.size();) {
        const std::size_t rest = _outgoing[_outgoingFirst].Size() - _outgoingWritten;
        if (left < rest) {
            _outgoingWritten += left;
            break;
        }
        left -= rest;
        Forget(_outgoing[_outgoingFirst]);
        ++_outgoingFirst;
        _outgoingWritten = 0;
    }
    const bool unwritten = _outgoingFirst < _outgoing.size();
    // What the peer took matters while output waits for it; the system is asked only then.
    if ((unwritten || !_queued.empty()) && !TellTaken() && _holder) _holder->Took(bytes);
    if (error.value() == 0 && unwritten) {
        _outputCharge.Resize(_ownOutput);
        GatherOutgoing();
        WriteSome();
        return;
    }
    _writing = false;
    _outgoingBuffers.clear();
    for (Output& output : _outgoing) Forget(output);
    _outgoing.clear();
    if (error.value() != 0) {
        for (Output& output : _queued) Forget(output);
        _queued.clear();
    }
    _outputCharge.Resize(_ownOutput);
    // What was counted past the budget is the last of the output: it left with the rest.
    _overdrawn = std::min(_overdrawn, _ownOutput);
    if (error.value() != 0) {
        ReportClosed(error);
        return;
    }
    // The line is built only when it is written: this runs once per batch.
    if (_log != nullptr && _log->_level >= TarvinoxLog::kDetail) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kDetail,
                                  ("TCP: Wrote " + std::to_string(_batchBytes) + " bytes").c_str());
    }
    if (_draining && _queued.empty()) {
        CloseNow();
        return;
    }
    WriteNext();
}

bool TcpSocket::TellTaken() {
    const std::optional<uint64_t> acked = BytesAcked(GetBasicSocket().native_handle());
    if (!acked) return false;
    if (*acked > _acked && _holder) _holder->Took(static_cast<std::size_t>(*acked - _acked));
    _acked = std::max(_acked, *acked);
    return true;
}

void TcpSocket::WatchTaken() {
    if (_watchingTaken || _ended) return;
    _watchingTaken = true;
    std::weak_ptr<TcpSocket> weak = shared_from_this();
    _takenTimer.expires_after(kTakenEvery);
    _takenTimer.async_wait([weak](const boost::system::error_code& error) {
        std::shared_ptr<TcpSocket> alive = weak.lock();
        if (!alive) return;
        alive->_watchingTaken = false;
        if (error || alive->_ended || !alive->_streamReady) return;
        alive->TellTaken();
        if (alive->OutputWaiting() > 0) alive->WatchTaken();
    });
}

void TcpSocket::ReportRejected(const boost::system::error_code& error) {
    if (_ended) return;
    _ended = true;
    _sink->SocketRejected(shared_from_this(), error);
}

void TcpSocket::ReportClosed(const boost::system::error_code& error) {
    if (_ended) return;
    _ended = true;
    // The sink forgets the connection now: nothing more may be read from it or wait for it.
    CloseNow();
    std::vector<unsigned char>().swap(_pendingData);
    _pendingOffset = 0;
    _sink->SocketClosed(shared_from_this(), error);
}

}  // namespace Tarvinox
