#pragma once

// Helpers for the tests and fuzz targets of the multi-value messages and the JSON-RPC
// converter: a multi-value message of any word, a text listing of a message's entries, the
// line of a message written through a JSON tree and a line protocol that records what it
// receives.

#include <strings.h>

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "IJSONMessageInfo.h"
#include "IProtocol.h"
#include "JsonText.h"
#include "MultiSetGetWorker.h"
#include "MultiSetValue.h"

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

/// The line of `message` written through a JSON tree, as the JSON library writes it: the
/// form the message writes member by member. Per object path, in entry order, an entry
/// with an error is a member of the path's value object (and, where names only travel, a
/// path object of its own); one in the default format is a member (or, names only, a path
/// object); one in another format is a path object with its format. A name given twice
/// keeps its last member.
inline std::string TreeLine(const Tarvinox::MultiSetGetWorker& message, bool isCommand) {
    const auto same = [](const char* a, const char* b) { return strcasecmp(a, b) == 0; };
    const char* word = message.CommandName();
    const bool omitting = same(word, "unsubscribe") || (isCommand && (same(word, "get") || same(word, "subscribe")));
    const auto value = [](const Tarvinox::MultiValueEntry& entry) {
        if (entry.Value() == nullptr) return Json::Value();
        return entry.IsFlags() ? Tarvinox::MultiSetValue(true).ConvertCSVToArray(entry.Value())
                               : Json::Value(entry.Value());
    };
    Json::Value items(Json::arrayValue);
    for (const auto& group : message.GetValues()) {
        Json::Value valueSet(Json::objectValue);
        for (const Tarvinox::MultiValueEntry& entry : group.second) {
            const char* name = entry.Name().c_str();
            Json::Value item(Json::objectValue);
            item["path"] = (boost::filesystem::path(group.first) / name).string();
            const char* format = entry.Format();
            if (entry.Error() != nullptr) {
                Json::Value error(Json::objectValue);
                error["error"] = entry.Error();
                valueSet[name] = error;
                item["error"] = entry.Error();
                if (omitting) items.append(item);
            } else if (format == nullptr || same(format, "Default")) {
                if (omitting) {
                    items.append(item);
                } else {
                    valueSet[name] = value(entry);
                }
            } else {
                item["format"] = format;
                if (!omitting) item["value"] = value(entry);
                items.append(item);
            }
        }
        if (!valueSet.empty()) {
            Json::Value groupObject(Json::objectValue);
            groupObject["path"] = group.first;
            groupObject["value"] = valueSet;
            items.append(groupObject);
        }
    }
    const Json::Value root = items.size() == 1 ? items[0] : items.empty() ? Json::Value(Json::objectValue) : items;
    return std::string(isCommand ? "" : "@") + word + " " + Tarvinox::JsonText::Compact(root);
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
