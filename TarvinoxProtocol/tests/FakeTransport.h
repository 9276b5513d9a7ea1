#pragma once

// A transport for the tests of the dispatcher and the services: records what is sent, tells
// reliable handles from datagram ones, can refuse words as the wildcard UDP socket does,
// and offers received bytes to its packet observers the way a TCP socket does (again and
// again until nothing more is consumed).

#include <boost/asio/ip/udp.hpp>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "RecordingTransport.h"

namespace dispatchertest {

class FakeTransport : public protocoltest::RecordingTransport {
public:
    /// Datagram handles; every other handle is a reliable connection.
    std::set<Tarvinox::ConnectionHandle> datagramHandles;
    /// Words refused on every datagram handle (the wildcard socket's filter).
    std::set<std::string> refusedDatagramWords;

    /// Offers `bytes` as a TCP socket does: the rest again after each consumed line,
    /// until an offer consumes nothing. The bytes nobody consumed.
    std::string Offer(Tarvinox::ConnectionHandle connection, const std::string& bytes) {
        std::vector<uint8_t> pending(bytes.begin(), bytes.end());
        for (;;) {
            const bool offeredNothing = pending.empty();
            Packet packet;
            packet.connection = connection;
            packet.isReliable = true;
            packet.data = pending;
            _packets.Raise(packet);
            const uint32_t consumed = static_cast<uint32_t>(packet.result);
            if (consumed == 0 || offeredNothing) break;
            pending.erase(pending.begin(), pending.begin() + std::min<size_t>(consumed, pending.size()));
        }
        return std::string(pending.begin(), pending.end());
    }

    /// Raises `bytes` once, as one read of a TCP socket; the count consumed.
    int32_t OfferOnce(Tarvinox::ConnectionHandle connection, const std::string& bytes) {
        Packet packet;
        packet.connection = connection;
        packet.isReliable = true;
        packet.data.assign(bytes.begin(), bytes.end());
        _packets.Raise(packet);
        return packet.result;
    }

    /// Raises one datagram from `sender` on a datagram handle, which its sender's budget of
    /// answers takes in as the transport's does.
    void Datagram(Tarvinox::ConnectionHandle connection, const std::string& bytes,
                  const boost::asio::ip::udp::endpoint& sender = boost::asio::ip::udp::endpoint(
                      boost::asio::ip::make_address("127.0.0.1"), 5000)) {
        Packet packet;
        packet.connection = connection;
        packet.isReliable = false;
        packet.data.assign(bytes.begin(), bytes.end());
        packet.sender = sender;
        budget.Received(sender.address(), bytes.size(), Tarvinox::ReplyBudget::Clock::now());
        _currentSender = sender;
        _packets.Raise(packet);
        _currentSender = boost::asio::ip::udp::endpoint();
        _answersRefused = false;
        _answersCounted = false;
    }

    /// Raises a close event for the handle.
    void Close(Tarvinox::ConnectionHandle connection) {
        ConnectionResult result;
        result.connection = connection;
        result.isConnected = false;
        _results.Raise(result);
    }

    /// The bytes sent to one handle, joined.
    std::string SentTo(Tarvinox::ConnectionHandle connection) const {
        std::string joined;
        for (const Sent& s : sent) {
            if (s.connection == connection) joined += s.bytes;
        }
        return joined;
    }

    bool IsReliableTransport(Tarvinox::ConnectionHandle connection) const override {
        return datagramHandles.count(connection) == 0;
    }
    bool IsWordAllowed(Tarvinox::ConnectionHandle connection, const std::string& word) const override {
        return IsReliableTransport(connection) || refusedDatagramWords.count(word) == 0;
    }
};

}  // namespace dispatchertest
