#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "DeviceBudget.h"
#include "LineTurns.h"
#include "SharedBytes.h"
#include "TarvinoxLoggable.h"
#include "TcpSocketSink.h"

namespace Tarvinox {

/// One stream connection, accepted by the TCP server or opened by the transport. Keeps
/// one read outstanding, hands the received bytes to its sink in its turns (see
/// LineTurns), until the sink consumes no more, for kTurn at a time: the connections whose
/// lines took little work lately, and whose next line is expected to take little, are
/// served first, also between the lines of one read, and a line expected to take long
/// always takes a turn of its own, whatever line went before it. It writes what is queued
/// in call order, everything waiting in one write, and lets each piece go once written
/// whole. Always owned through std::shared_ptr: every pending operation keeps the socket
/// alive.
/// Everything runs on the event loop's thread, except Close, which only marks and posts.
/// Once accepted or connecting, the connection is enrolled in the device's budget as the
/// holder of what passes through for it, and closed when the budget needs that room; while
/// output waits, what its peer took of it is told to the budget as the system counts it
/// (BytesAcked), at least every kTakenEvery.
class TcpSocket : public std::enable_shared_from_this<TcpSocket>, public TarvinoxLoggable {
public:
    /// Size of the read buffer, allocated when the first bytes arrive: an idle connection
    /// holds none.
    static constexpr std::size_t kReceiveBufferSize = 65535;
    /// Output waiting to be written beyond this closes the connection: a peer that reads
    /// nothing cannot make the socket hold more. So does output the device's budget has no
    /// room for: what waits is charged to it, a shared copy once for all that hold it.
    static constexpr std::size_t kMaxPendingOutput = 4 * 1024 * 1024;
    /// A connection takes short lines the budget has no room for all the same, up to this
    /// much of them waiting: the refusal of a reply reaches its asker, which keeps its
    /// connection. A thousand connections hold at most a few MB so.
    static constexpr std::size_t kAlwaysOutput = 4 * 1024;
    /// How long the lines of one read are taken before the other connections get their
    /// turn: the rest of them wait, and nothing more is read meanwhile.
    static constexpr std::chrono::milliseconds kTurn{20};
    /// How long the work of the connection's lines is remembered: it weighs a third as much
    /// this long after.
    static constexpr std::chrono::seconds kWorkMemory{1};
    /// How long Close waits for the queued output to leave before it closes anyway.
    static constexpr std::chrono::milliseconds kCloseDrainTimeout = std::chrono::seconds(2);
    /// How often, while output waits, what its peer took is asked of the system.
    static constexpr std::chrono::seconds kTakenEvery{1};

    explicit TcpSocket(boost::asio::io_context& ioService);
    virtual ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    /// The one receiver of this socket's events; set before OnAccept or Connect.
    void Subscribe(TcpSocketSink* sink) { _sink = sink; }
    /// Sets SO_REUSEADDR, SO_KEEPALIVE and TCP_NODELAY; throws system_error "set_option".
    void SetSocketOptions();
    /// Called by the TCP server once a connection was accepted into GetBasicSocket(): sets
    /// the options, then starts the handshake (TLS) or reading. A socket whose options
    /// cannot be set is closed and reported closed.
    void OnAccept();
    /// Opens the socket ("open" on failure, also when already open), sets the options and
    /// starts connecting; the outcome arrives as SocketConnected or SocketRejected.
    void Connect(const boost::asio::ip::address& address, unsigned short port);
    /// Ends the connection: from the call on, no received byte reaches the sink and no new
    /// write is queued. What was queued before is written first, for at most
    /// kCloseDrainTimeout; then the connection closes. Pending operations end with
    /// operation-aborted, which the sink learns as SocketClosed or SocketRejected.
    void Close();
    /// Queues a copy of the bytes; they are written in call order, whole. Bytes given
    /// before the connection is ready (TLS handshake) wait for it. A socket that has ended
    /// or is closing drops them.
    void SendData(const std::vector<unsigned char>& data);
    /// The same for bytes the caller no longer needs: with nothing else waiting they are
    /// queued as they are, without a copy.
    void SendData(std::vector<unsigned char>&& data);
    /// The same for a copy that other connections may hold too: it is queued as it is.
    /// These are the commands the device sends unasked (publications, events, log rows),
    /// charged to the device's budget as such.
    void SendShared(const SharedBytesPtr& data);
    /// How many bytes SendData takes now without ending the connection: what
    /// kMaxPendingOutput leaves beside the output waiting, or less when the device's budget
    /// has less room; `byBudget` tells whether the budget was the tighter bound.
    std::size_t OutputRoom(bool& byBudget) const;
    /// The output waiting to be written, in bytes.
    std::size_t OutputWaiting() const { return _ownOutput + _sharedOutput; }

    /// The TCP socket that carries the connection.
    virtual boost::asio::ip::tcp::socket& GetBasicSocket();
    /// The peer's address and port: the one Connect asked for, or the accepted peer's; the
    /// default endpoint until then. It stays known after the close.
    const boost::asio::ip::tcp::endpoint& RemoteEndpoint() const { return _remote; }
    /// Called by the TCP server with the accepted peer's endpoint, before the sink learns
    /// of the connection.
    void SetRemoteEndpoint(const boost::asio::ip::tcp::endpoint& peer) { _remote = peer; }
    /// When the connection was last active: it heard its peer, or its output moved.
    std::chrono::steady_clock::time_point LastActive() const { return std::max(_lastHeard, _lastMoved); }
    /// Whether the connection is quiet both ways at `now`: nothing heard from its peer and
    /// none of its output moving for `after` (a connection never heard from and without
    /// output at once), or still in its handshake.
    bool IsQuiet(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::duration after) const;
    /// Whether the connection is ending (Close or Abort was called).
    bool IsClosing() const { return _closing; }
    /// Posts closing the connection at once, whatever waits to be written.
    void Abort();

protected:
    /// Starts the byte stream of a new connection: here, at once.
    virtual void Handshake();
    /// Arms one read into the read buffer; the completion calls OnRead.
    virtual void ReadSome();
    /// Starts writing some of `_outgoingBuffers`; the completion calls OnWrote.
    virtual void WriteSome();

    /// The stream may carry data: flushes what was queued and starts reading.
    void StreamReady();
    /// Arms the next read: at first a wait for the first bytes, so that the read buffer
    /// is allocated only when there is something to read.
    virtual void Receive();
    /// A read completed: hands the bytes on and reads again while the connection lasts.
    void OnRead(const boost::system::error_code& error, std::size_t bytes);
    void OnConnect(const boost::system::error_code& error);
    void OnReceive(const boost::system::error_code& error, std::size_t bytes);
    /// Waits for the connection's next turn (LineTurns) to Resume; nothing is read until
    /// the lines received are taken.
    void WaitTurn();
    /// Hands the received lines to the sink for one turn (kTurn), or until the next line
    /// is one known to take long (see LineCosts), which waits for a turn of its own; when
    /// lines are left then, waits for its next turn.
    void TakeLines();
    /// Whether the next line waiting is expected to take long: it is no light turn's.
    bool NextLineHeavy() const;
    /// The seconds of work the lines took lately, as remembered at `now`.
    double WorkLately(std::chrono::steady_clock::time_point now) const;
    /// What the connection asks for with its next turn: the seconds of what its lines took
    /// lately, what its next line is expected to take, and what the whole lines waiting
    /// behind it would take at what a cheap line takes (LineCosts::CheapLine), as far as
    /// one turn goes; and whether lines wait behind the next one, which makes it no light
    /// turn: a connection's lines count from its first read on, and many fresh connections
    /// of cheap lines go after another connection's single line.
    LineTurns::Asked WorkAsked() const;
    /// How many whole lines wait behind the next one, counted up to `most`.
    std::size_t LinesBehind(std::size_t most) const;
    /// Takes the lines left from the turn before, then reads again.
    void Resume();
    /// Some of the outgoing bytes were written: what was written whole is let go, and the
    /// rest is written next.
    void OnWrote(const boost::system::error_code& error, std::size_t bytes);
    /// Reports the end of the socket once: SocketRejected or SocketClosed. A closed report
    /// also closes the connection and drops unconsumed bytes: nothing more is read after it.
    void ReportRejected(const boost::system::error_code& error);
    void ReportClosed(const boost::system::error_code& error);

    boost::asio::io_context& _loop;                ///< the event loop it runs on
    TcpSocketSink* _sink;                          ///< not owned; null until Subscribe
    boost::asio::ip::tcp::socket _socket;          ///< the plain connection
    std::vector<unsigned char> _pendingData;       ///< received; consumed up to _pendingOffset
    std::size_t _pendingOffset;                    ///< bytes of _pendingData the sink consumed
    /// kReceiveBufferSize bytes, null while the connection waits for bytes (made when they
    /// arrive, dropped after a read that did not fill it). Not zeroed when made: its pages
    /// become resident only as received bytes fill them.
    std::unique_ptr<unsigned char[]> _receiveBuffer;
    /// One piece of output: bytes of the connection's own, gathered from its sends, or a
    /// shared copy.
    struct Output {
        std::vector<unsigned char> own;
        SharedBytesPtr shared;  ///< null for own bytes
        std::size_t Size() const { return shared ? shared->Size() : own.size(); }
    };
    /// Being written. A vector: an empty deque costs an idle connection over half a KiB.
    std::vector<Output> _outgoing;
    std::size_t _outgoingFirst = 0;                ///< the first of `_outgoing` not written whole
    std::size_t _outgoingWritten = 0;              ///< of that one, the bytes written
    std::size_t _batchBytes = 0;                   ///< written of the batch in `_outgoing`, for the log
    /// The bytes of `_outgoing` left to write, in order, as far as one write gathers them.
    std::vector<boost::asio::const_buffer> _outgoingBuffers;
    std::deque<Output> _queued;                    ///< waiting for the write of _outgoing to end
    std::size_t _ownOutput;                        ///< own bytes in `_outgoing` and `_queued`
    std::size_t _sharedOutput;                     ///< shared bytes in `_outgoing` and `_queued`
    std::size_t _overdrawn;                        ///< of `_ownOutput`, what was counted past the budget
    bool _writing;                                 ///< a write of _outgoing is outstanding
    bool _holdingWrites;                           ///< the sink is taking a read: its replies wait to go out together
    bool _yielding;                                ///< lines wait for Resume; nothing is read meanwhile
    bool _streamReady;                             ///< connected (and handshaken)
    bool _ended;                                   ///< SocketRejected or SocketClosed was reported
    std::atomic<bool> _closing;                    ///< Close was called
    bool _draining;                                ///< Close runs: the connection closes once the output left
    boost::asio::steady_timer _drainTimer;         ///< bounds the wait for the output to leave
    boost::asio::ip::tcp::endpoint _remote;        ///< the peer, as RemoteEndpoint tells it
    /// When the peer last sent bytes (a TLS handshake's do not count); the socket's making
    /// until it does.
    std::chrono::steady_clock::time_point _lastHeard;
    bool _heard;                                   ///< the peer sent bytes
    /// When its output last moved (some of it left, or it began to wait); the socket's
    /// making while it had none.
    std::chrono::steady_clock::time_point _lastMoved;
    bool _hadOutput;                               ///< some output was queued
    double _work;                                  ///< seconds its lines took, as remembered at `_workAt`
    /// LinesBehind as last counted, and from where to where of `_pendingData` (what waits
    /// does not change while the connection waits for its turn).
    mutable std::size_t _linesBehind = 0;
    mutable std::size_t _linesFrom = 0;
    mutable std::size_t _linesTo = 0;
    mutable std::size_t _linesMost = 0;  ///< counted up to
    std::chrono::steady_clock::time_point _workAt;
    /// What this connection holds of what passes through; null until enrolled.
    std::shared_ptr<DeviceBudget::Holder> _holder;
    DeviceBudget::Charge _outputCharge = DeviceBudget::Charge::Passing();  ///< for the own output
    uint64_t _acked = 0;                           ///< what the peer took, as last told
    bool _watchingTaken = false;                   ///< `_takenTimer` runs
    boost::asio::steady_timer _takenTimer;         ///< asks what the peer took while output waits

private:
    /// Enrolls the connection in the device's budget, which may close it to make room.
    void Enroll();
    /// Tells the budget what the peer took since last asked, as the system counts it;
    /// false when the system does not tell.
    bool TellTaken();
    /// Asks what the peer took every kTakenEvery while output waits.
    void WatchTaken();
    /// Fills `_outgoingBuffers` from what is left to write.
    void GatherOutgoing();
    /// Whether `size` more bytes (`shared`, when not null) may be queued; logs and ends
    /// the connection when they may not.
    bool MayQueue(std::size_t size, SharedBytes* shared);
    /// Queues own bytes, gathered with the own bytes queued last when nothing came between.
    void QueueOwn(const unsigned char* data, std::size_t size);
    /// Forgets written or dropped output, and what it counted; it is left empty, so that
    /// forgetting it again does nothing.
    void Forget(Output& output);
    /// Starts a write of everything queued when the stream is ready and no write is
    /// outstanding.
    void WriteNext();
    /// On the loop's thread: closes now when nothing waits to be written, else once it
    /// was written or the drain time ran out.
    void CloseWhenDrained();
    /// Closes the basic socket now, on the loop's thread.
    void CloseNow();
};

}  // namespace Tarvinox
