#pragma once

// Helpers for the tests and fuzz targets of the multi-value messages and the JSON-RPC
// converter: a multi-value message of any word, a text listing of a message's entries, a
// line protocol that records what it receives, and a transport that records what it
// sends.

#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "IJSONMessageInfo.h"
#include "IOstrelLibrary.h"
#include "IProtocol.h"
#include "MultiSetGetWorker.h"

namespace multitest {

/// A multi-value message with any command word ("subscribe", "unsubscribe", "publish").
class WordMessage : public Tarvinox::MultiSetGetWorker {
public:
    WordMessage(const char* word, bool decimate) : MultiSetGetWorker(decimate), _word(word) {}
    const char* CommandName() const override { return _word; }
    MultiSetGetWorker* Factory() const override { return new WordMessage(_word, true); }

private:
    const char* _word;
};

/// One line per entry, in map and list order:
/// "parent|name|value|IsFlags|format|error|path", an absent parameter shown as "~".
inline std::string Entries(const Tarvinox::MultiSetGetWorker& message) {
    std::string listing;
    for (const auto& group : message.GetValues()) {
        for (const Tarvinox::MultiSetGetWorker* entry : group.second) {
            listing += group.first;
            for (const char* name : {"name", "value", "IsFlags", "format", "error", "path"}) {
                const char* value = entry->GetParameter(name);
                listing += '|';
                listing += value != nullptr ? value : "~";
            }
            listing += '\n';
        }
    }
    return listing;
}

/// Records the lines handed to MessageReceived.
class LineSink : public Tarvinox::IProtocol {
public:
    struct Line {
        void* connection;
        bool reliable;
        std::string text;
        std::string id;  ///< the id the info held when the line arrived
    };

    explicit LineSink(const Tarvinox::IJSONMessageInfo* info = nullptr) : _info(info) {}

    void ReceiveMessage(Tarvinox::IOstrelSignals::Packet&) override {}
    void MessageReceived(void* connection, bool reliable, const std::string& text,
                         const boost::asio::ip::udp::endpoint&) override {
        lines.push_back(Line{connection, reliable, text, _info != nullptr ? _info->GetJSONID() : std::string()});
    }
    void BinaryReceived(void*, const std::vector<uint8_t>&) override {}

    std::vector<Line> lines;

private:
    const Tarvinox::IJSONMessageInfo* _info;
};

/// A transport that only records SendDataToPeer.
class SentData : public Tarvinox::IOstrelLibrary {
public:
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
    boost::asio::io_context& GetIOService() override { return _io; }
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

    std::vector<Sent> sent;

private:
    Tarvinox::Signal<Packet> _packets;
    Tarvinox::Signal<ConnectionResult> _results;
    boost::asio::io_context _io;
    std::string _none;
};

}  // namespace multitest
