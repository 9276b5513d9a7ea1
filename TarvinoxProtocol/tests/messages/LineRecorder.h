#pragma once

// A framing owner for tests, fuzz targets and the benchmark: keeps the parse states as the
// dispatcher does and records every line the framing hands on, with the words its
// TarvinoxParser gives.

#include <boost/asio/ip/udp.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "IConnectionContextOwner.h"
#include "TarvinoxParser.h"
#include "TarvinoxProtocol.h"

namespace messagestest {

struct ReceivedLine {
    void* connection = nullptr;
    bool reliable = false;
    std::string text;                 ///< the raw line MessageReceived got
    std::string command;              ///< the parse state's word during the call
    std::string json;                 ///< the parse state's JSON text during the call
    std::vector<std::string> words;   ///< what TarvinoxParser gave during the call
    boost::asio::ip::udp::endpoint sender;

    bool operator==(const ReceivedLine& other) const {
        return connection == other.connection && reliable == other.reliable && text == other.text &&
               command == other.command && json == other.json && words == other.words;
    }
};

class LineRecorder : public Tarvinox::TarvinoxProtocol, public Tarvinox::IConnectionContextOwner {
public:
    LineRecorder() { SetConnectionContextOwner(this); }

    std::shared_ptr<Context> getContext(void* connection) override {
        std::shared_ptr<Context>& record = _contexts[connection];
        if (!record) record = std::make_shared<Context>();
        return record;
    }
    void clearContext(void* connection) override { _contexts.erase(connection); }

    void MessageReceived(void* connection, bool reliable, const std::string& text,
                         const boost::asio::ip::udp::endpoint& sender) override {
        ReceivedLine line;
        line.connection = connection;
        line.reliable = reliable;
        line.text = text;
        line.sender = sender;
        const Tarvinox::JsonParam::Context& state = *getContext(connection)->lineState;
        line.command = state.command;
        line.json = std::string(state.jsonText());
        Tarvinox::TarvinoxParser parser(this, connection);
        parser.ParseLine(std::string(), line.words, -1);
        lines.push_back(line);
    }
    void BinaryReceived(void*, const std::vector<uint8_t>&) override {}

    /// Offers `bytes` as a TCP socket does: the unconsumed rest again, until all is taken.
    /// Returns false when a call consumed nothing of a non-empty rest.
    bool FeedStream(void* connection, const std::string& bytes) {
        std::string rest = bytes;
        while (!rest.empty()) {
            Tarvinox::IOstrelSignals::Packet packet;
            packet.connection = connection;
            packet.isReliable = true;
            packet.data.assign(rest.begin(), rest.end());
            ReceiveMessage(packet);
            if (packet.result <= 0 || static_cast<size_t>(packet.result) > rest.size()) return false;
            rest.erase(0, static_cast<size_t>(packet.result));
        }
        return true;
    }

    /// One datagram; returns packet.result.
    int32_t FeedDatagram(void* connection, const std::string& bytes,
                         const boost::asio::ip::udp::endpoint& sender = boost::asio::ip::udp::endpoint()) {
        Tarvinox::IOstrelSignals::Packet packet;
        packet.connection = connection;
        packet.isReliable = false;
        packet.data.assign(bytes.begin(), bytes.end());
        packet.sender = sender;
        ReceiveMessage(packet);
        return packet.result;
    }

    /// The parse state of an unfinished line, or null.
    const Tarvinox::JsonParam::Context* Pending(void* connection) const {
        const auto it = _contexts.find(connection);
        return it == _contexts.end() ? nullptr : it->second->lineState.get();
    }

    std::vector<ReceivedLine> lines;

private:
    std::map<void*, std::shared_ptr<Context>> _contexts;
};

}  // namespace messagestest
