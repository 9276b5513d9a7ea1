#pragma once

// A transport for tests of the code above the transport: it records what is sent to a
// peer and does nothing else. Every handle is a reliable connection that may carry every
// word; a test transport that needs more overrides those two questions.

#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "IOstrelLibrary.h"

namespace protocoltest {

class RecordingTransport : public Tarvinox::IOstrelLibrary {
public:
    /// One SendDataToPeer call.
    struct Sent {
        Tarvinox::ConnectionHandle connection;
        std::string bytes;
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
    const char* GetVersion() override { return "test"; }
    bool IsReliableTransport(Tarvinox::ConnectionHandle) const override { return true; }
    bool IsWordAllowed(Tarvinox::ConnectionHandle, const std::string&) const override { return true; }

    /// Everything sent to a peer, oldest first.
    std::vector<Sent> sent;
    /// The loop GetIOService hands out; a test runs it itself.
    boost::asio::io_context io;

protected:
    Tarvinox::Signal<Packet> _packets;
    Tarvinox::Signal<ConnectionResult> _results;

private:
    std::string _none;
};

}  // namespace protocoltest
