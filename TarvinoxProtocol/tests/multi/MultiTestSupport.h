#pragma once

// Helpers for the tests and fuzz targets of the multi-value messages and the JSON-RPC
// converter: a multi-value message of any word, a text listing of a message's entries and
// a line protocol that records what it receives.

#include <cstdint>
#include <string>
#include <vector>

#include "IJSONMessageInfo.h"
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
        for (const Tarvinox::MultiValueEntry& entry : group.second) {
            listing += group.first;
            for (const char* name : {"name", "value", "IsFlags", "format", "error", "path"}) {
                const char* value = entry.GetParameter(name);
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

}  // namespace multitest
