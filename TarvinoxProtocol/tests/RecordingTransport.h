#pragma once

// A transport for tests of the code above the transport: it records what is sent to a
// peer, every datagram and multicast, every connection asked for and every disconnect and
// every datagram whose answers were refused, weighs answers to datagrams against a budget
// of its own, and does nothing else. Every handle is a reliable connection that may carry
// every word; a test transport that needs more overrides those two questions.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "IOstrelLibrary.h"
#include "OpenDatagramWords.h"
#include "ReplyBudget.h"

namespace protocoltest {

class RecordingTransport : public Tarvinox::IOstrelLibrary {
public:
    /// One SendDataToPeer call.
    struct Sent {
        Tarvinox::ConnectionHandle connection;
        std::string bytes;
        /// To a datagram handle: the sender of the datagram being dispatched then, whom
        /// the answer goes to. Default on a reliable connection.
        boost::asio::ip::udp::endpoint sender = {};
    };
    /// One SendFrame call.
    struct Frame {
        std::string bytes;
        boost::asio::ip::address to;
        uint16_t port;
    };
    /// One SendMulticastMessage call.
    struct Multicast {
        std::string bytes;
        uint16_t port;
    };
    /// One Connect call and the handle it gave.
    struct Connection {
        std::string host;
        uint16_t port;
        Tarvinox::ConnectionHandle handle;
    };

    Tarvinox::Signal<Packet>& PacketSignal() override { return _packets; }
    Tarvinox::Signal<ConnectionResult>& ConnectionResultSignal() override { return _results; }
    const std::string& GetTlsCertFile() override { return _none; }
    const std::string& GetTlsKeyFile() override { return _none; }
    const std::string& GetTlsDhFile() override { return _none; }
    void SetTlsCertFile(const std::string&) override {}
    void SetTlsKeyFile(const std::string&) override {}
    void SetTlsDhFile(const std::string&) override {}
    void SetTlsLevel(uint8_t) override {}
    int Start(const Tarvinox::EP_STRUCT& endpoint, Tarvinox::TRANSPORT_TYPE) override {
        started = endpoint;
        return 1;
    }
    /// Hands every handle of `open` to `onClose`, as the transport does with its live
    /// connections.
    void Stop(std::function<void(Tarvinox::ConnectionHandle)> onClose) override {
        ++stops;
        for (Tarvinox::ConnectionHandle handle : open) {
            if (onClose) onClose(handle);
        }
    }
    void Destroy() override {}
    boost::asio::io_context& GetIOService() override { return io; }
    /// To a datagram handle only within the budget, as the transport sends.
    void SendDataToPeer(Tarvinox::ConnectionHandle connection, const std::vector<uint8_t>& bytes) override {
        const bool datagram = !IsReliableTransport(connection);
        if (datagram && (_answersRefused || !budget.Take(_currentSender.address(), bytes.size(),
                                                         Tarvinox::ReplyBudget::Clock::now(), _answersCounted))) {
            return;
        }
        sent.push_back(Sent{connection, Text(bytes),
                            datagram ? _currentSender : boost::asio::ip::udp::endpoint()});
    }
    void SendFrame(const std::vector<uint8_t>& bytes, boost::asio::ip::address to, uint16_t port) override {
        frames.push_back(Frame{Text(bytes), to, port});
    }
    void SendMulticastMessage(const std::vector<uint8_t>& bytes, uint16_t port) override {
        multicasts.push_back(Multicast{Text(bytes), port});
    }
    /// Within `budget`, a real one, counted, unless answers were refused.
    bool TakeAnswer(const boost::asio::ip::address& to, std::size_t bytes) override {
        return !_answersRefused && budget.Take(to, bytes, Tarvinox::ReplyBudget::Clock::now(), true);
    }
    /// Weighs every answer as the transport does until a test transport that raises
    /// datagrams ends the one raised.
    void WeighAnswers(Tarvinox::ConnectionHandle connection, const std::string& word) override {
        _answersRefused = !word.empty() && word[0] == '@';
        _answersCounted = Tarvinox::IsOpenDatagramWord(word);
        if (_answersRefused) refusedAnswers.push_back(connection);
    }
    /// A new fake handle for every call (kFirstConnectHandle, then every 16 bytes on).
    Tarvinox::ConnectionHandle Connect(const char* host, uint16_t port) override {
        const auto handle = reinterpret_cast<Tarvinox::ConnectionHandle>(kFirstConnectHandle + 16 * connects.size());
        connects.push_back(Connection{host != nullptr ? host : "", port, handle});
        return handle;
    }
    void Disconnect(Tarvinox::ConnectionHandle connection) override { disconnected.push_back(connection); }
    Tarvinox::EP_STRUCT GetEndpoint() override { return started; }
    const char* GetVersion() override { return "test"; }
    bool IsReliableTransport(Tarvinox::ConnectionHandle) const override { return true; }
    bool IsWordAllowed(Tarvinox::ConnectionHandle, const std::string&) const override { return true; }
    /// One datagram's worth on a datagram handle, `replyRoom` on any other.
    ReplyRoom RoomForReply(Tarvinox::ConnectionHandle connection) const override {
        if (!IsReliableTransport(connection)) return {kMaxDatagramReply, kNeedsConnection};
        return {replyRoom, kReplyTooLarge};
    }

    /// Where the handles of Connect start.
    static constexpr uintptr_t kFirstConnectHandle = 0x70000;

    /// Everything sent to a peer, oldest first.
    std::vector<Sent> sent;
    std::vector<Frame> frames;
    std::vector<Multicast> multicasts;
    std::vector<Connection> connects;
    std::vector<Tarvinox::ConnectionHandle> disconnected;
    /// The handles whose datagram WeighAnswers was told is a reply.
    std::vector<Tarvinox::ConnectionHandle> refusedAnswers;
    /// What TakeAnswer weighs answers against.
    Tarvinox::ReplyBudget budget;
    /// The handles Stop hands to its function.
    std::vector<Tarvinox::ConnectionHandle> open;
    /// How often Stop was called.
    int stops = 0;
    /// What one reply to a connection may hold; a connection's bound of pending output
    /// unless a test sets less.
    std::size_t replyRoom = 4 * 1024 * 1024;
    /// The endpoint of the last Start.
    Tarvinox::EP_STRUCT started;
    /// The loop GetIOService hands out; a test runs it itself.
    boost::asio::io_context io;

protected:
    Tarvinox::Signal<Packet> _packets;
    Tarvinox::Signal<ConnectionResult> _results;
    /// The sender of the datagram being raised; default outside.
    boost::asio::ip::udp::endpoint _currentSender;
    /// The datagram being raised is a reply (WeighAnswers).
    bool _answersRefused = false;
    /// The answers of the datagram being raised are counted (WeighAnswers).
    bool _answersCounted = false;

private:
    /// The bytes as text, copied whole (a reply may be megabytes).
    static std::string Text(const std::vector<uint8_t>& bytes) {
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    std::string _none;
};

}  // namespace protocoltest
