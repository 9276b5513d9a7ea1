#pragma once

// A transport for the dispatcher and command queue tests: records what is sent, tells
// reliable handles from datagram ones, can refuse words as the wildcard UDP socket does,
// and offers received bytes to its packet observers the way a TCP socket does (again and
// again until nothing more is consumed).

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "IOstrelLibrary.h"

namespace dispatchertest {

class FakeTransport : public Tarvinox::IOstrelLibrary {
public:
    struct Sent {
        Tarvinox::ConnectionHandle connection;
        std::string bytes;
    };

    /// Datagram handles; every other handle is a reliable connection.
    std::set<Tarvinox::ConnectionHandle> datagramHandles;
    /// Words refused on every datagram handle (the wildcard socket's filter).
    std::set<std::string> refusedDatagramWords;
    std::vector<Sent> sent;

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

    /// Raises one datagram from `sender` on a datagram handle.
    void Datagram(Tarvinox::ConnectionHandle connection, const std::string& bytes,
                  const boost::asio::ip::udp::endpoint& sender = boost::asio::ip::udp::endpoint(
                      boost::asio::ip::make_address("127.0.0.1"), 5000)) {
        Packet packet;
        packet.connection = connection;
        packet.isReliable = false;
        packet.data.assign(bytes.begin(), bytes.end());
        packet.sender = sender;
        _packets.Raise(packet);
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

    Tarvinox::Signal<Packet>& PacketSignal() override { return _packets; }
    Tarvinox::Signal<ConnectionResult>& ConnectionResultSignal() override { return _results; }
    const std::string& GetTlsCertFile() override { return _none; }
    const std::string& GetTlsKeyFile() override { return _none; }
    const std::string& GetTlsDhFile() override { return _none; }
    void SetTlsCertFile(const std::string&) override {}
    void SetTlsKeyFile(const std::string&) override {}
    void SetTlsDhFile(const std::string&) override {}
    void SetTlsLevel(uint8_t) override {}
    int Start(const Tarvinox::EP_STRUCT&, Tarvinox::TRANSPORT_TYPE) override { return 1; }
    void Stop(std::function<void(Tarvinox::ConnectionHandle)>) override {}
    void Destroy() override {}
    boost::asio::io_context& GetIOService() override { return io; }
    void SendDataToPeer(Tarvinox::ConnectionHandle connection, const std::vector<uint8_t>& bytes) override {
        sent.push_back(Sent{connection, std::string(bytes.begin(), bytes.end())});
    }
    void SendFrame(const std::vector<uint8_t>&, boost::asio::ip::address, uint16_t) override {}
    void SendMulticastMessage(const std::vector<uint8_t>&, uint16_t) override {}
    Tarvinox::ConnectionHandle Connect(const char*, uint16_t) override { return nullptr; }
    void Disconnect(Tarvinox::ConnectionHandle) override {}
    boost::asio::ip::address GetEndpoint() override { return boost::asio::ip::address(); }
    const char* GetVersion() override { return "1.0.0.0"; }
    bool IsReliableTransport(Tarvinox::ConnectionHandle connection) const override {
        return datagramHandles.count(connection) == 0;
    }
    bool IsWordAllowed(Tarvinox::ConnectionHandle connection, const std::string& word) const override {
        return IsReliableTransport(connection) || refusedDatagramWords.count(word) == 0;
    }

    boost::asio::io_context io;

private:
    Tarvinox::Signal<Packet> _packets;
    Tarvinox::Signal<ConnectionResult> _results;
    std::string _none;
};

}  // namespace dispatchertest
