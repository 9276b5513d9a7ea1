/*
 * Serves a small set of command words on the connection they arrive on. The constructor ties the
 * words to one signal, Register hands those entries to the dispatcher, and an arriving message
 * then reaches SignalRaised, which picks the handler by word. A block takes two steps: its
 * announcement only sets a raw size on the message data, and the answer goes out when the finished
 * block comes in through RawTextReceived or RawBinaryReceived. The transport must outlive the
 * service, whose destructor still uses it.
 */
#include "LineServerService.h"

#include <stdexcept>

#include "BlockMessage.h"
#include "DiscoReply.h"
#include "EchoMessage.h"
#include "LowerCaseWord.h"
#include "MachineParser.h"
#include "MultiGetValue.h"
#include "MultiSetValue.h"
#include "OstrelLibraryOwner.h"
#include "SameWord.h"

namespace lineserver {

namespace {

/// A failed block announcement is answered with this error text.
const char* const kBadParameter = "Bad parameter.";

// Two lower-case digits a byte, high half first and leading zeros kept: the bytes 0x0a and 0xff
// give "0aff".
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

Tarvinox::Message* CreateGet() { return new Tarvinox::MultiGetValue(true); }
Tarvinox::Message* CreateSet() { return new Tarvinox::MultiSetValue(true); }

}  // namespace

LineServerService::LineServerService(Tarvinox::IOstrelLibrary* transport, Tarvinox::IStorage* storage)
    : FolderLookup(transport, nullptr, storage) {
    using Tarvinox::MessageSignalFactory;
    // The entries all raise the same _signal, so a single observer sees every word and has to tell
    // them apart by name. A word added here also needs a branch in SignalRaised, or it is dropped
    // without an answer.
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("get", &_signal, CreateGet, nullptr));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("set", &_signal, CreateSet, nullptr));
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory(BlockMessage::kTextWord, &_signal, CreateTextBlockMessage, nullptr));
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory(BlockMessage::kBinaryWord, &_signal, CreateBinaryBlockMessage, nullptr));
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory(EchoMessage::kEchoWord, &_signal, CreateEchoMessage, nullptr));
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory(EchoMessage::kThrowWord, &_signal, CreateThrowMessage, nullptr));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("disco", &_signal, CreateDiscoReply, nullptr));
    _signalConnection = _signal.Connect(static_cast<Tarvinox::ISignalObserver<Tarvinox::MessageSignalData>*>(this));
    _closeConnection = transport->ConnectionResultSignal().Connect(
        static_cast<Tarvinox::ISignalObserver<Tarvinox::IOstrelSignals::ConnectionResult>*>(this));
}

// The close signal belongs to the transport and can be raised after this object is gone, so the
// observer has to be taken off it here.
LineServerService::~LineServerService() {
    _signal.Disconnect(_signalConnection);
    _ostrel->ConnectionResultSignal().Disconnect(_closeConnection);
}

void LineServerService::Register(Tarvinox::ICombineMessageSignalMaps& dispatcher,
                                 Tarvinox::ISignalObserver<Tarvinox::MessageSignalData>* routeLearner) {
    // Stored before the words are registered, so the learner is already in place when the first
    // "disco" reply can arrive.
    _routeLearner = routeLearner;
    for (const Tarvinox::MessageSignalFactory& entry : _messageMap.GetMessageSignals()) {
        dispatcher.SetMessageSignalFactory(entry);
    }
    dispatcher.SetRawTextSink(this);
    dispatcher.SetRawBinarySink(this);
}

void LineServerService::SignalRaised(Tarvinox::MessageSignalData& data) {
    const Tarvinox::Message* message = data.Command();
    if (message == nullptr) return;
    // Words are compared in place, ignoring case: a line should not cost a copy of its word.
    const char* word = message->CommandName();
    // Replies end here whatever their word. An "@echo" is therefore not echoed again, which keeps
    // two peers from answering each other without end.
    if (message->GetIsReply()) {
        if (Tarvinox::SameWord(word, "disco") && _routeLearner != nullptr) _routeLearner->SignalRaised(data);
        return;
    }
    const bool isSet = Tarvinox::SameWord(word, "set");
    const bool binary = Tarvinox::SameWord(word, "binaryblock");
    if (isSet || Tarvinox::SameWord(word, "get")) {
        AnswerGetSet(data, isSet);
    } else if (binary || Tarvinox::SameWord(word, "textblock")) {
        AnnounceBlock(data, binary);
    } else if (Tarvinox::SameWord(word, "echo")) {
        Tarvinox::MachineParser parser;
        BuildAndSendMessage(data.Source(), *message, false, parser, data.GetSender());
    } else if (Tarvinox::SameWord(word, "throw")) {
        throw std::runtime_error("the throw word always fails");
    }
}

void LineServerService::AnswerGetSet(Tarvinox::MessageSignalData& data, bool isSet) {
    const auto* request = dynamic_cast<const Tarvinox::MultiSetGetWorker*>(data.Command());
    if (request == nullptr) return;
    // The room is asked for before anything is built, because it limits how much a get collects
    // and is then passed on to SendReply. A set is not bounded here.
    const Tarvinox::IOstrelLibrary::ReplyRoom room = _ostrel->RoomForReply(data.Source());
    Tarvinox::ObjectParamContainer container;
    if (!isSet) container.BoundValues(room.bytes);
    BuildObjects(request->GetValues(), container, isSet, false);
    SendReply(data, *request, container, room);
}

void LineServerService::AnnounceBlock(Tarvinox::MessageSignalData& data, bool binary) {
    const auto* block = dynamic_cast<const BlockMessage*>(data.Command());
    if (block == nullptr) return;
    const char* marker = block->GetParameter("Marker");
    // An "End" marker sent as a command is dropped without an error, before its size is looked at.
    if (marker != nullptr && LowerCaseWord(marker) == "end") return;
    uint64_t size = 0;
    // A missing or unknown marker, and a size that is absent, malformed, zero or above
    // kMaxBlockSize, all get the same error text, and no raw size is set.
    if (marker == nullptr || LowerCaseWord(marker) != "begin" ||
        !block->ReadSize(Tarvinox::OstrelLibraryOwner::kMaxBlockSize, size)) {
        BuildAndSendErrorMessage(data.Source(), kBadParameter, data.Text().c_str());
        return;
    }
    if (binary) {
        data.SetRawBinarySize(size);
    } else {
        data.SetRawTextSize(size);
    }
}

// The reply goes out on the connection alone, with no sender, since the announcing message is no
// longer at hand when the block completes.
void LineServerService::AnswerBlock(void* connection, const char* word, uint64_t size, const std::string& value) {
    BlockMessage reply(word);
    reply.SetParameter("Marker", "End");
    reply.SetParameter("Size", std::to_string(size).c_str());
    reply.SetParameter("Value", value.c_str());
    Tarvinox::MachineParser parser;
    BuildAndSendMessage(connection, reply, false, parser, nullptr);
}

void LineServerService::RawTextReceived(void* connection, const std::string& text) {
    // "Size" counts the text actually handed over, which need not equal the announced number.
    AnswerBlock(connection, BlockMessage::kTextWord, text.size(), text);
}

void LineServerService::RawBinaryReceived(void* connection, const std::vector<uint8_t>& bytes) {
    // "Size" counts raw bytes while "Value" holds their hex form, so a block of 2 bytes is
    // answered with size 2 and 4 characters.
    AnswerBlock(connection, BlockMessage::kBinaryWord, bytes.size(), Hex(bytes));
}

void LineServerService::SignalRaised(Tarvinox::IOstrelSignals::ConnectionResult& result) {
    if (!result.isConnected) ConnectionClosed(result.connection);
}

}  // namespace lineserver
