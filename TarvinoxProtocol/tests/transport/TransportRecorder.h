#pragma once

#include <boost/asio/ip/udp.hpp>
#include <boost/signals2/connection.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "IOstrelLibrary.h"
#include "OstrelLibraryImpl.h"

namespace transporttest {

/// A transport made by GetOstrelLibrary, ended by Destroy, with everything its two
/// signals raise recorded. Reliable packets are consumed one line at a time, like the
/// line framing does; datagrams whole.
class TransportRecorder {
public:
    struct PacketRecord {
        Tarvinox::ConnectionHandle connection;
        bool isReliable;
        std::string data;
        boost::asio::ip::udp::endpoint sender;
    };
    struct ResultRecord {
        Tarvinox::ConnectionHandle connection;
        bool isConnected;
        bool isClient;
        boost::system::error_code error;  ///< copied while the signal ran
        bool hasError;
        time_t eventTime;
        std::string remote;  ///< the peer as "address:port"
    };

    TransportRecorder() : library(static_cast<Tarvinox::OstrelLibraryImpl*>(Tarvinox::GetOstrelLibrary())) {
        library->PacketSignal().Connect([this](Tarvinox::IOstrelSignals::Packet& packet) { OnPacket(packet); });
        library->ConnectionResultSignal().Connect([this](Tarvinox::IOstrelSignals::ConnectionResult& result) {
            results.push_back({result.connection, result.isConnected, result.isClient,
                               result.error.errorCode ? *result.error.errorCode : boost::system::error_code(),
                               result.error.errorCode != nullptr, result.eventTime,
                               result.remoteInfo.GetIPAddressStr() + ":" + std::to_string(result.remoteInfo._port)});
            if (onResult) onResult(result);
        });
    }
    ~TransportRecorder() { library->Destroy(); }
    TransportRecorder(const TransportRecorder&) = delete;
    TransportRecorder& operator=(const TransportRecorder&) = delete;

    boost::asio::io_context& Loop() { return library->GetIOService(); }

    /// The complete lines received on one connection, in order.
    std::vector<std::string> Lines(Tarvinox::ConnectionHandle connection) const {
        std::vector<std::string> lines;
        for (const PacketRecord& packet : packets) {
            if (packet.connection == connection) lines.push_back(packet.data);
        }
        return lines;
    }
    /// The handles reported connected, in order.
    std::vector<Tarvinox::ConnectionHandle> Connected() const { return Handles(true); }
    std::vector<Tarvinox::ConnectionHandle> Disconnected() const { return Handles(false); }

    Tarvinox::OstrelLibraryImpl* library;
    std::vector<PacketRecord> packets;  ///< one per complete line (TCP) or datagram (UDP)
    std::vector<ResultRecord> results;
    /// Runs inside the packet signal for each recorded packet (to answer it, say).
    std::function<void(const PacketRecord&)> onPacket;
    std::function<void(Tarvinox::IOstrelSignals::ConnectionResult&)> onResult;

private:
    void OnPacket(Tarvinox::IOstrelSignals::Packet& packet) {
        std::string data(packet.data.begin() + static_cast<std::ptrdiff_t>(packet.offset), packet.data.end());
        if (packet.isReliable) {
            const std::size_t end = data.find('\n');
            if (end == std::string::npos) return;
            data.resize(end + 1);
        }
        packet.result = static_cast<int32_t>(data.size());
        packets.push_back({packet.connection, packet.isReliable, data, packet.sender});
        if (onPacket) onPacket(packets.back());
    }

    std::vector<Tarvinox::ConnectionHandle> Handles(bool connected) const {
        std::vector<Tarvinox::ConnectionHandle> handles;
        for (const ResultRecord& result : results) {
            if (result.isConnected == connected) handles.push_back(result.connection);
        }
        return handles;
    }
};

inline std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

}  // namespace transporttest
