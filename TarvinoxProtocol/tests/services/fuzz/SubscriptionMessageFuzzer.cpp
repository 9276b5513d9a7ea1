// Reads arbitrary text as the parameters of a subscription word, as a command or a reply,
// and checks what a reader may rely on: a refusal, or a line refused for what it would
// cost, always says why, and what was read is written to a line that reads back; the
// poll, log-row and default forms and the publishers listing read back to the same
// parameters, targets, row texts and publishers (a line written as the prefix alone
// carries nothing to compare).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "GetMeters.h"
#include "JSONSync.h"
#include "LineRefused.h"
#include "ListPublishers.h"
#include "LogRow.h"
#include "MultiPublishValue.h"
#include "ParameterSync.h"
#include "PollSubscription.h"
#include "SubLog.h"
#include "Subscribe.h"
#include "SubscribePoll.h"
#include "UnsubLog.h"
#include "Unsubscribe.h"
#include "UnsubscribePoll.h"

namespace {

using Tarvinox::Message;

typedef Message* (*Factory)();

const Factory kFactories[] = {
    CreateSubscribe, CreateUnsubscribe, CreatePublish, CreateSubscribePoll, CreateUnsubscribePoll,
    CreatePollSubscription, CreateLogRow, CreateSubLog, CreateUnsubLog, CreateParameterSync,
    CreateJSONSync, CreateGetMeters, CreateListPublishers,
};
const size_t kFactoryCount = sizeof(kFactories) / sizeof(kFactories[0]);

/// Appends `text` with its length in front, so that no two contents read the same.
void Put(std::string& contents, const std::string& text) {
    contents += std::to_string(text.size()) + ':' + text;
}

/// Everything a message holds, as one text: its parameters, and the lists of the classes
/// that have them.
std::string Contents(const Message& message) {
    std::string contents;
    for (const auto& parameter : message.GetParameters()) {
        // A value equal to its own name reads as a placeholder: it is never written.
        if (parameter.ParameterName() == parameter.ParameterValue(0)) continue;
        Put(contents, parameter.ParameterName());
        Put(contents, parameter.ParameterValue(0));
    }
    if (const auto* poll = dynamic_cast<const Tarvinox::SubscribePollWorker*>(&message)) {
        for (const std::string& target : poll->GetTargets()) Put(contents, target);
    }
    if (const auto* row = dynamic_cast<const Tarvinox::LogRow*>(&message)) {
        for (const std::string& param : row->GetParams()) Put(contents, param);
    }
    if (const auto* list = dynamic_cast<const Tarvinox::ListPublishers*>(&message)) {
        for (const auto& publisher : list->GetPublishers()) {
            Put(contents, publisher.first);
            // A path without formats is written, and so read back, as "default".
            if (publisher.second.empty()) Put(contents, "default");
            for (const std::string& format : publisher.second) Put(contents, format);
        }
    }
    return contents;
}

/// True when `text` is well-formed UTF-8: no stray or missing continuation bytes, no
/// overlong forms, no surrogates, nothing above U+10FFFF.
bool IsUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char first = static_cast<unsigned char>(text[i]);
        size_t length;
        uint32_t point;
        if (first < 0x80) {
            ++i;
            continue;
        } else if (first >= 0xC2 && first <= 0xDF) {
            length = 2;
            point = first & 0x1Fu;
        } else if (first >= 0xE0 && first <= 0xEF) {
            length = 3;
            point = first & 0x0Fu;
        } else if (first >= 0xF0 && first <= 0xF4) {
            length = 4;
            point = first & 0x07u;
        } else {
            return false;
        }
        if (text.size() - i < length) return false;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3Fu);
        }
        static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

void Check(Factory factory, bool isCommand, const std::string& text) {
    const std::unique_ptr<Message> message(factory());
    std::string error;
    try {
        if (!message->FromNetworkFormat(isCommand, text, error)) {
            if (error.empty()) abort();
            return;
        }
    } catch (const Tarvinox::LineRefused& refused) {
        // More than one line may ask for: refused, with the reason.
        if (*refused.what() == '\0') abort();
        return;
    }
    const std::string line = message->ToNetworkFormat(isCommand);
    const std::string prefix = (isCommand ? "" : "@") + std::string(message->CommandName()) + ' ';
    if (line.compare(0, prefix.size(), prefix) != 0) abort();

    const std::unique_ptr<Message> back(factory());
    if (!back->FromNetworkFormat(isCommand, line.substr(prefix.size()), error)) abort();
    // A multi-value form re-splits odd paths ("/" is written "//"): it need only read back.
    if (dynamic_cast<const Tarvinox::MultiSetGetWorker*>(message.get()) != nullptr) return;
    // The JSON writer replaces text that is not UTF-8, so only UTF-8 comes back unchanged.
    if (IsUtf8(text)) {
        if (back->ToNetworkFormat(isCommand) != line) abort();
        if (line != prefix && Contents(*back) != Contents(*message)) abort();
    }

    message->SetIsReply(!isCommand);
    const std::unique_ptr<Message> copy(message->Clone());
    // A line without JSON (the prefix alone) has no copy.
    if (copy && copy->Compare(*message) != message->Compare(*copy)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the word and the direction, the rest is the parameter text.
    if (size == 0) return 0;
    const Factory factory = kFactories[(data[0] >> 1) % kFactoryCount];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    Check(factory, (data[0] & 1) == 0, text);
    return 0;
}
