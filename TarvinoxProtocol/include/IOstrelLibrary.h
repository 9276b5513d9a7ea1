#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ConnectionHandle.h"
#include "EP_STRUCT.h"
#include "ICryptoInfo.h"
#include "IOstrelSignals.h"
#include "SharedBytes.h"
#include "TRANSPORT_TYPE.h"

namespace Tarvinox {

/// The transport: the library's one network endpoint and event loop. Every operation runs
/// on the loop's thread. Ended with Destroy, never deleted through this interface.
class IOstrelLibrary : public IOstrelSignals, public ICryptoInfo {
public:
    /// What one reply to a peer may hold now, and why a larger one is refused.
    struct ReplyRoom {
        std::size_t bytes;    ///< the most bytes one reply may take, its line feed included
        const char* refusal;  ///< the error to answer with instead of a larger reply
    };
    /// The most one datagram brings back: the largest UDP payload that one 1500-byte
    /// Ethernet frame carries over IPv6 (40-byte header) as over IPv4, so that whatever
    /// address a datagram claims, its answer is one unfragmented packet.
    static constexpr std::size_t kMaxDatagramReply = 1500 - 40 - 8;
    /// The refusal of an answer to a datagram that would not fit one.
    static constexpr const char* kNeedsConnection = "Reply too large for a datagram: it needs a connection.";
    /// The refusal of a reply larger than a connection's output bound leaves room for.
    static constexpr const char* kReplyTooLarge = "Reply too large.";
    /// The same while output waits to be written on the connection: the reply may fit once
    /// the peer read it.
    static constexpr const char* kOutputFull =
        "Output of the connection is full: read what was sent, then ask again.";

    /// Opens what `type` names on the endpoint; returns 1. Bind and TLS file errors throw.
    virtual int Start(const EP_STRUCT& endpoint, TRANSPORT_TYPE type) = 0;
    /// Closes the server, hands every live TCP handle to `onClose` before closing it, then
    /// closes the UDP sockets.
    virtual void Stop(std::function<void(ConnectionHandle)> onClose) = 0;
    virtual void Destroy() = 0;
    virtual boost::asio::io_context& GetIOService() = 0;
    /// Sends on a live TCP/TLS connection, or answers the datagram being dispatched on a
    /// UDP handle, once and within TakeAnswer: one datagram brings back one datagram, of at
    /// most kMaxDatagramReply bytes (a larger answer leaves as a short error saying that it
    /// needs a connection). Anything else is dropped.
    virtual void SendDataToPeer(ConnectionHandle connection, const std::vector<uint8_t>& bytes) = 0;
    /// The same for bytes the caller no longer needs: a connection may queue them as they
    /// are, without a copy.
    void SendDataToPeer(ConnectionHandle connection, std::vector<uint8_t>&& bytes) {
        TakeDataToPeer(connection, bytes);
    }
    /// The same for a copy that other connections may be given too: a connection queues it
    /// as it is, one copy for all of them. Null sends nothing. For the commands the device
    /// sends unasked (the command queue's): see TcpSocket::SendShared.
    virtual void SendSharedToPeer(ConnectionHandle connection, const SharedBytesPtr& bytes) {
        if (bytes) SendDataToPeer(connection, bytes->Bytes());
    }
    /// One datagram from the first UDP socket; port 0 means its own port. Bytes over
    /// kMaxDatagramReply leave as the short error in their place. A datagram sent in
    /// answer to one takes TakeAnswer first.
    virtual void SendFrame(const std::vector<uint8_t>& bytes, boost::asio::ip::address to, uint16_t port) = 0;
    /// Whether a discovery answer of `bytes` to a datagram from `to`, sent later or to
    /// another port, may go now. Any host may send a datagram from any address, so every
    /// datagram sent in answer to one, whatever its word and whichever socket took the
    /// request, is weighed against one budget (ReplyBudget), which it then spends; an
    /// answer beyond it is not sent. Answers taken here are counted too (a handful at once,
    /// then one a second for each destination): honest askers of discovery ask rarely.
    /// False while a reply is dispatched: no reply is answered.
    virtual bool TakeAnswer(const boost::asio::ip::address& to, std::size_t bytes) = 0;
    /// The datagram being dispatched on `connection` leads with `word` (its forward header
    /// taken off): until its dispatch ends, its answers are weighed as that word's. Nothing
    /// answers a reply (a word beginning "@": SendDataToPeer on the handle drops,
    /// TakeAnswer refuses). The answers of a word any host of the network may send
    /// (IsOpenDatagramWord: discovery's and the device state's) are counted as TakeAnswer
    /// counts them, however small. Nothing happens outside the dispatch of a datagram.
    virtual void WeighAnswers(ConnectionHandle connection, const std::string& word) = 0;
    virtual void SendMulticastMessage(const std::vector<uint8_t>& bytes, uint16_t port) = 0;
    /// Starts an outgoing connection to a numeric address; the new handle, or null.
    virtual ConnectionHandle Connect(const char* host, uint16_t port) = 0;
    virtual void Disconnect(ConnectionHandle connection) = 0;
    /// A copy of the endpoint given to Start (address, port, subnet mask); the default
    /// record before Start.
    virtual EP_STRUCT GetEndpoint() = 0;
    virtual const char* GetVersion() = 0;
    /// False for the UDP socket handles, true otherwise.
    virtual bool IsReliableTransport(ConnectionHandle connection) const = 0;
    /// Whether a line with this command word (with or without the "@" of a reply),
    /// received on `connection`, may be dispatched. False only on a UDP socket: for a
    /// word that needs a connection (IsConnectionWord) on either, and for a word outside
    /// IsOpenDatagramWord on the wildcard one; the dispatcher asks before it raises a
    /// datagram's message and drops the line on false.
    virtual bool IsWordAllowed(ConnectionHandle connection, const std::string& word) const = 0;
    /// The room for one reply to `connection` now: kMaxDatagramReply on a UDP handle
    /// (kNeedsConnection beyond); on a connection what its bound of pending output and the
    /// device's budget leave beside what waits to be written (kReplyTooLarge, kOutputFull
    /// while output waits, or DeviceBudget::kNoRoom beyond, after the tighter); nothing on
    /// a handle that is neither.
    /// A reply that could be large is weighed against it before it is built, and refused
    /// with the error instead of being built past it.
    virtual ReplyRoom RoomForReply(ConnectionHandle connection) const = 0;

protected:
    ~IOstrelLibrary() = default;
    /// Sends `bytes` as SendDataToPeer does, and may take them, leaving them empty.
    virtual void TakeDataToPeer(ConnectionHandle connection, std::vector<uint8_t>& bytes) {
        SendDataToPeer(connection, static_cast<const std::vector<uint8_t>&>(bytes));
    }
};

/// A new transport on the heap, idle; every call makes another. The caller ends it with
/// Destroy.
IOstrelLibrary* GetOstrelLibrary();

}  // namespace Tarvinox
