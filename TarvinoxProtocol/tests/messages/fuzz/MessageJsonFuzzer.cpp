// Reads arbitrary text as the JSON form of the message classes, checks that what was read
// writes back the same line through a clone, that the text written as a JSON string reads
// as the JSON library writes it, and dispatches the text as a received line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "Bye.h"
#include "LineRecorder.h"
#include "MachineParser.h"
#include "MessageSignalMap.h"
#include "RaiseLine.h"
#include "TestMessages.h"

namespace {

using Tarvinox::Message;

class Dispatcher : public messagestest::LineRecorder {
public:
    Dispatcher() {
        map.SetMessageSignalFactory(Tarvinox::MessageSignalFactory("cmd", &signal, CreateCmdMessage, nullptr));
        map.SetMessageSignalFactory(Tarvinox::MessageSignalFactory("alias", &signal, CreateVarArgsTestMessage, nullptr));
        map.SetMessageSignalFactory(Tarvinox::MessageSignalFactory("call", &signal, CreateContainerTestMessage, nullptr));
        map.SetMessageSignalFactory(Tarvinox::MessageSignalFactory("disco", &signal, CreateInOrderTestMessage, nullptr));
        map.SetMessageSignalFactory(Tarvinox::MessageSignalFactory("bye", &signal, CreateBye, nullptr));
        map.SetMessageSignalFactory(Tarvinox::MessageSignalFactory("unrecognized", &signal, CreateServiceMessage, nullptr));
        signal.Connect([](Tarvinox::MessageSignalData& data) {
            if (data.Command() == nullptr) abort();
            data.Command()->GetParameters();
        });
    }

    void MessageReceived(void* connection, bool reliable, const std::string& text,
                         const boost::asio::ip::udp::endpoint&) override {
        Tarvinox::TarvinoxParser parser(this, connection);
        Raise(text, parser, reliable);
    }

    void Raise(const std::string& text, Tarvinox::IParser& parser, bool reliable) {
        messagestest::RaiseLine(map, this, reliable, text, parser);
    }

    Tarvinox::MessageSignalMap map;
    Tarvinox::Signal<Tarvinox::MessageSignalData> signal;
};

void RoundTrip(Message* created, const std::string& text) {
    const std::unique_ptr<Message> message(created);
    std::string error;
    if (!message->FromNetworkFormat(true, text, error)) return;
    const std::string line = message->ToNetworkFormat(true);
    const std::unique_ptr<Message> clone(message->Clone());
    if (!clone || clone->ToNetworkFormat(true) != line) abort();
}

/// A fixed-order message reads any text as the JSON library reads it: the same outcome,
/// and each scalar member of an object without a NUL in its value set in the library's
/// member order.
void ReadsAsTheLibrary(const std::string& text) {
    messagestest::CmdMessage message;
    std::string error;
    const bool read = message.FromNetworkFormat(true, text, error);
    messagestest::CmdMessage expected;
    Json::Value root;
    const bool parsed = Message::ParseJson(text, root, error) && root.isObject();
    if (read != parsed) abort();
    if (!parsed) return;
    for (auto member = root.begin(); member != root.end(); ++member) {
        if (!Tarvinox::JsonText::IsScalar(*member)) continue;
        const std::string value = member->asString();
        if (value.find('\0') == std::string::npos) expected.SetParameter(member.name().c_str(), value.c_str());
    }
    for (const char* name : {"a", "b"}) {
        const char* got = message.GetParameter(name);
        const char* want = expected.GetParameter(name);
        if ((got == nullptr) != (want == nullptr) || (got != nullptr && std::string(got) != want)) abort();
    }
}

/// A string written member by member is written as the JSON library writes it, and
/// weighed as long as it is written.
void WritesStringsAsTheLibrary(const std::string& text) {
    std::string written;
    Tarvinox::JsonText::AppendString(text, written);
    if (written != Tarvinox::JsonText::Compact(Json::Value(text))) abort();
    if (Tarvinox::JsonText::StringSize(text) != written.size()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    WritesStringsAsTheLibrary(text);
    RoundTrip(CreateCmdMessage(), text);
    RoundTrip(CreateVarArgsTestMessage(), text);
    RoundTrip(CreateContainerTestMessage(), text);
    RoundTrip(CreateBye(), text);
    ReadsAsTheLibrary(text);

    Dispatcher dispatcher;
    for (const char* word : {"cmd ", "alias ", "call ", "bye ", "disco ", "@disco ", "[a&b][c]cmd "}) {
        dispatcher.FeedDatagram(&dispatcher, word + text);
    }
    Tarvinox::MachineParser machine;
    dispatcher.Raise(text, machine, true);
    return 0;
}
