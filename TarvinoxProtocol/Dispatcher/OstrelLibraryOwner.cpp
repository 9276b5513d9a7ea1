#include "OstrelLibraryOwner.h"

#include <memory>
#include <utility>

#include "Batch.h"
#include "BudgetLog.h"
#include "ErrorParser.h"
#include "ErrorReply.h"
#include "Formatter.h"
#include "JSONToTarvinoxConverter.h"
#include "LineBytes.h"
#include "LowerCase.h"
#include "MachineParser.h"
#include "MessageBuilder.h"
#include "MessageHandlerService.h"
#include "ProtocolAssert.h"
#include "Reboot.h"
#include "ShortParameter.h"
#include "TarvinoxParser.h"
#include "TarvinoxToJSONConverter.h"
#include "Unrecognized.h"

namespace Tarvinox {

namespace {

const char* const kOstrelLibraryOwnerUnit = "TarvinoxProtocol/OstrelLibraryOwner";

/// The words of the dispatcher itself, lower-cased: no service may remove them.
const char* const kOwnWords[] = {"batch", "unrecognized", "error", "reboot"};

/// The command word of a raw line: up to its first blank.
std::string FirstWord(const std::string& text) {
    return text.substr(0, text.find_first_of(" \t\r\n"));
}

bool IsWord(const Message& message, const char* word) {
    return LowerCase(message.CommandName()) == word;
}

}  // namespace

const char* const OstrelLibraryOwner::kBatchTooLong =
    "The requests of this JSON-RPC text took too long, this one was not run; send it again.";

OstrelLibraryOwner::OstrelLibraryOwner(ISignalObserver<MessageSignalData>* defaultObserver)
    : _library(nullptr),
      _defaultObserver(defaultObserver),
      _rawTextSink(nullptr),
      _rawBinarySink(nullptr),
      _currentArgs(nullptr) {
    _log = &g_Log;
    PopulateMessageMap();
}

OstrelLibraryOwner::~OstrelLibraryOwner() {
    for (auto& reply : _replyConnections) reply.second.disconnect();
}

void OstrelLibraryOwner::PopulateMessageMap() {
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("Batch", &_batchSignal, CreateBatch, nullptr));
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory("unrecognized", &_unrecognizedSignal, CreateUnrecognized, nullptr));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("Error", &_errorReplySignal, CreateErrorReply, nullptr));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("reboot", &_rebootSignal, CreateReboot, nullptr));
}

bool OstrelLibraryOwner::Start(IOstrelLibrary* library, const char*) {
    PELSTROM_ASSERT(library != nullptr, kOstrelLibraryOwnerUnit, "library != NULL");
    SetConnectionContextOwner(this);
    _library = library;
    AttachCallbacks();
    return true;
}

void OstrelLibraryOwner::Stop() {
    DetachCallbacks();
    SetConnectionContextOwner(nullptr);
    delete this;
}

void OstrelLibraryOwner::AttachCallbacks() {
    _packetConnection = _library->PacketSignal().Connect(static_cast<ISignalObserver<IOstrelSignals::Packet>*>(this));
    _unrecognizedConnection = _unrecognizedSignal.Connect(static_cast<ISignalObserver<MessageSignalData>*>(this));
    _batchConnection = _batchSignal.Connect(static_cast<ISignalObserver<MessageSignalData>*>(this));
    _connectionResultConnection = _library->ConnectionResultSignal().Connect(
        static_cast<ISignalObserver<IOstrelSignals::ConnectionResult>*>(this));
}

void OstrelLibraryOwner::DetachCallbacks() {
    if (_library == nullptr) return;
    _library->PacketSignal().Disconnect(_packetConnection);
    _unrecognizedSignal.Disconnect(_unrecognizedConnection);
    _batchSignal.Disconnect(_batchConnection);
    _library->ConnectionResultSignal().Disconnect(_connectionResultConnection);
}

bool OstrelLibraryOwner::SetMessageSignalFactory(const MessageSignalFactory& entry) {
    const MessageSignalFactory present = _messageMap.GetMessageSignalFactory(entry.Command().c_str());
    if (present.MessageFactory() != nullptr || present.MessageSignal() != nullptr) {
        // Peers can reach this through the alias commands: refuse, keep the first entry.
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kDetail,
                                         "Command word already registered, the first entry stays",
                                         TarvinoxLog::PeerText(entry.Command()));
        return false;
    }
    _messageMap.SetMessageSignalFactory(entry);
    if (entry.GetReplyHandler() != nullptr) ConnectReplyHandler(entry.Command());
    return true;
}

void OstrelLibraryOwner::RemoveMessageSignalFactory(const char* command) {
    if (command == nullptr) return;
    const std::string word = LowerCase(command);
    for (const char* own : kOwnWords) {
        if (word == own) return;
    }
    _messageMap.RemoveMessageSignalFactory(command);
    const auto reply = _replyConnections.find(word);
    if (reply != _replyConnections.end()) {
        reply->second.disconnect();
        _replyConnections.erase(reply);
    }
}

void OstrelLibraryOwner::SetReplyHandler(const char* command, ISignalObserver<MessageSignalData>* observer) {
    _messageMap.SetReplyHandler(command, observer);
    const MessageSignalFactory entry = _messageMap.GetMessageSignalFactory(command);
    if (entry.GetReplyHandler() != nullptr) ConnectReplyHandler(entry.Command());
}

void OstrelLibraryOwner::ConnectReplyHandler(const std::string& word) {
    if (_replyConnections.count(word) != 0) return;
    Signal<MessageSignalData>* signal = _messageMap.GetMessageSignalFactory(word.c_str()).MessageSignal();
    if (signal == nullptr) return;
    // The map looks the handler up at each reply, so a later SetReplyHandler of the same
    // word takes effect without connecting again.
    _replyConnections[word] = signal->Connect([this](MessageSignalData& data) { _messageMap.SignalRaised(data); });
}

std::shared_ptr<IConnectionContextOwner::Context> OstrelLibraryOwner::getContext(void* connection) {
    std::shared_ptr<Context>& record = _contexts[connection];
    if (!record) {
        record = std::make_shared<Context>();
        // An unfinished line is held for its connection, which the budget may close for it.
        record->lineCharge = DeviceBudget::Charge::PassingFor(connection);
    }
    return record;
}

void OstrelLibraryOwner::clearContext(void* connection) {
    _contexts.erase(connection);
}

bool OstrelLibraryOwner::GetBinaryMode(void* connection) const {
    return _binaryBlocks.count(connection) != 0;
}

bool OstrelLibraryOwner::GetMode(void* connection, const IJSONMessageInfo*& info) {
    info = nullptr;
    const auto found = _textBlocks.find(connection);
    if (found == _textBlocks.end() || !found->second->IsJSON()) return false;
    info = found->second.get();
    return true;
}

std::string OstrelLibraryOwner::ConvertToJSON(const std::string& text, const IJSONMessageInfo* info) {
    return TarvinoxToJSONConverter::ParseAndConvert(text, info);
}

void* OstrelLibraryOwner::Implements(const char* name) const {
    if (name == nullptr) return nullptr;
    auto* self = const_cast<OstrelLibraryOwner*>(this);
    if (std::string(name) == "IJSONModeConverter") return static_cast<IJSONModeConverter*>(self);
    if (std::string(name) == "IOstrelLibraryOwner") return static_cast<IOstrelLibraryOwner*>(self);
    return nullptr;
}

void OstrelLibraryOwner::SignalRaised(IOstrelSignals::Packet& packet) {
    packet.result = 0;
    // Blocks are announced on reliable connections only; a datagram is always a line.
    if (packet.isReliable) {
        if (GetBinaryMode(packet.connection)) {
            const size_t taken = ReceiveBinary(packet.connection, packet.data.data() + packet.offset,
                                               packet.data.size() - packet.offset);
            packet.result = static_cast<int32_t>(taken);
            const auto binary = _binaryBlocks.find(packet.connection);
            if (binary != _binaryBlocks.end() && !binary->second.ChargeHeld()) LogDropped("binary");
            return;
        }
        const auto text = _textBlocks.find(packet.connection);
        if (text != _textBlocks.end() && !text->second->IsJSON()) {
            // Keep the receiver alive whatever the sink or the converted lines do.
            const std::shared_ptr<TextBlockReceiver> receiver = text->second;
            const size_t taken =
                receiver->ReceiveRawLine(reinterpret_cast<const char*>(packet.data.data() + packet.offset),
                                         packet.data.size() - packet.offset);
            packet.result = static_cast<int32_t>(taken);
            if (!receiver->IsComplete()) {
                if (!receiver->ChargeHeld()) LogDropped("text");
            } else if (receiver->Dropped()) {
                _textBlocks.erase(packet.connection);
                LineOverBudget(packet.connection, "TextBlock");
            } else {
                CompleteTextBlock(packet.connection, packet.isReliable, receiver);
            }
            return;
        }
    }
    ReceiveMessage(packet);
}

void OstrelLibraryOwner::LogDropped(const char* kind) {
    BudgetLog::Full(_log, "unfinished block dropped to its end", kind);
}

void OstrelLibraryOwner::LineOverBudget(void* connection, const std::string& word) {
    BudgetLog::Full(_log, "line refused", word);
    SendRefusal(connection, std::string("\"") + DeviceBudget::kNoRoom + "\"", word);
}

size_t OstrelLibraryOwner::ReceiveBinary(void* connection, const uint8_t* data, size_t size) {
    const auto found = _binaryBlocks.find(connection);
    if (found == _binaryBlocks.end()) return 0;
    const size_t taken = found->second.Receive(data, size);
    if (!found->second.IsComplete()) return taken;
    // The connection is back in line mode before the sink runs.
    BinaryBlockReceiver complete = std::move(found->second);
    _binaryBlocks.erase(found);
    if (complete.Dropped()) {
        LineOverBudget(connection, "BinaryBlock");
    } else if (_rawBinarySink != nullptr) {
        _rawBinarySink->RawBinaryReceived(connection, complete.GetBinaryBlock());
    } else {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning, "Binary block complete but no sink is set, dropped");
    }
    return taken;
}

void OstrelLibraryOwner::BinaryReceived(void* connection, const std::vector<uint8_t>& bytes) {
    ReceiveBinary(connection, bytes.data(), bytes.size());
}

void OstrelLibraryOwner::CompleteTextBlock(void* connection, bool reliable,
                                           const std::shared_ptr<TextBlockReceiver>& receiver) {
    // The connection goes back to line mode however the sink and the converted lines end,
    // a throwing handler included; a complete receiver would take no more bytes.
    struct BackToLineMode {
        std::map<void*, std::shared_ptr<TextBlockReceiver>>& blocks;
        void* connection;
        const std::shared_ptr<TextBlockReceiver>& receiver;
        ~BackToLineMode() {
            const auto found = blocks.find(connection);
            if (found != blocks.end() && found->second == receiver) blocks.erase(found);
        }
    } backToLineMode{_textBlocks, connection, receiver};

    const std::string& block = receiver->GetTextBlock();
    if (_rawTextSink != nullptr) {
        _rawTextSink->RawTextReceived(connection, block);
    } else {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning, "Text block complete but no sink is set, dropped");
    }
    if (block.empty() || (block[0] != '[' && block[0] != '{')) return;
    // While the mark is set, the converted lines of this connection are dispatched as
    // JSON-RPC requests and GetMode reports the request id.
    receiver->SetIsJSON(true);
    _batchEnds = std::chrono::steady_clock::now() + kBatchWork;
    _batchRefused = 0;
    JSONToTarvinoxConverter converter(this, _library, reliable);
    converter.ParseAndConvertJSONRPC(connection, block, receiver.get());
    receiver->SetIsJSON(false);
    if (_batchRefused != 0) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning,
                                         "JSON-RPC requests refused unrun, their text's work spent or no room left",
                                         static_cast<uint32_t>(_batchRefused));
    }
}

bool OstrelLibraryOwner::RefuseConverted(void* connection, const std::string& text) {
    const char* reason = nullptr;
    if (std::chrono::steady_clock::now() >= _batchEnds) {
        reason = kBatchTooLong;
    } else if (_library != nullptr) {
        // A reply that cannot be sent is not worth its work: the request is refused as it
        // would be, without being run.
        const IOstrelLibrary::ReplyRoom room = _library->RoomForReply(connection);
        if (room.bytes >= kQuotedLineLength || room.refusal == nullptr) return false;
        reason = room.refusal;
    } else {
        return false;
    }
    ++_batchRefused;
    SendRefusal(connection, std::string("\"") + reason + "\"", text);
    return true;
}

void OstrelLibraryOwner::MessageReceived(void* connection, bool reliable, const std::string& text,
                                         const boost::asio::ip::udp::endpoint& sender) {
    const auto block = _textBlocks.find(connection);
    const TextBlockReceiver* converting =
        block != _textBlocks.end() && block->second->IsJSON() ? block->second.get() : nullptr;

    if (converting != nullptr && RefuseConverted(connection, text)) return;

    MessageHandlerService handler(_messageMap, this, this);
    if (_library != nullptr) {
        std::string word = FirstWord(text);
        std::unique_ptr<MessageForwardInfo> header(handler.SeparateMessageForwardHeader(word));
        if (!_library->IsWordAllowed(connection, word)) {
            TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kDetail, "Word not served on this socket, dropped",
                                             TarvinoxLog::PeerText(word));
            return;
        }
        // Anyone may send a datagram from any address: its answers are weighed by its word
        // (none for a reply, which would reflect traffic at whoever it names, and two
        // devices could answer each other for ever).
        if (!reliable) _library->WeighAnswers(connection, word);
    }

    // A framed line is read from its parse state; a converted JSON-RPC request has none
    // and is split as plain words.
    TarvinoxParser lineParser(this, connection);
    MachineParser wordParser;
    MessageHandlerArgs args;
    args.connection = connection;
    args.isReliable = reliable;
    args.text = &text;
    args.parser = converting != nullptr ? static_cast<IParser*>(&wordParser) : &lineParser;
    args.isJSON = converting != nullptr;
    if (converting != nullptr) args.jsonID = converting->GetJSONID();
    args.sender = sender;

    MessageHandlerArgs* const outer = _currentArgs;
    _currentArgs = &args;
    handler.RaiseSignal(args);
    _currentArgs = outer;

    if (!args.refusal.empty()) {
        AnswerRefusal(connection, reliable, args.refusal, text);
        return;
    }

    if (args.rawTextSize == 0 && args.rawBinarySize == 0) return;
    if (!reliable || converting != nullptr) {
        // A datagram has no following bytes, and a converted request has no stream of
        // its own: neither can carry a block.
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kDetail, "Block announcement ignored on this line");
        return;
    }
    AcceptAnnouncement(connection, args);
}

void OstrelLibraryOwner::AcceptAnnouncement(void* connection, const MessageHandlerArgs& args) {
    const uint64_t size = args.rawTextSize != 0 ? args.rawTextSize : args.rawBinarySize;
    if (size > kMaxBlockSize) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "Announced block too large, ignored",
                                         std::to_string(size));
        return;
    }
    if (args.rawTextSize != 0) {
        _textBlocks[connection] = std::make_shared<TextBlockReceiver>(connection, size);
    } else {
        _binaryBlocks.erase(connection);
        _binaryBlocks.emplace(connection, BinaryBlockReceiver(connection, size));
    }
}

void OstrelLibraryOwner::SignalRaised(MessageSignalData& data) {
    const Message* message = data.Command();
    if (message == nullptr) return;
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kDebug, "TQD200I Command found in OstrelLibraryOwner::SignalRaise",
                                     TarvinoxLog::PeerText(message->CommandName()));
    if (!message->GetIsReply()) {
        // "Batch" commands reach this observer too: they dispatch nothing and get no answer.
        if (IsWord(*message, "unrecognized")) AnswerUnrecognized(data);
        return;
    }
    if (_defaultObserver != nullptr) _defaultObserver->SignalRaised(data);
    if (IsWord(*message, "disco") && data.IsReliableTransport()) LearnRoute(data);
}

void OstrelLibraryOwner::AnswerUnrecognized(MessageSignalData& data) {
    // A datagram's sender may be forged: answering it would reflect traffic at a victim.
    if (!data.IsReliableTransport()) return;
    Unrecognized reply;
    const char* word = data.Command()->GetParameter(Unrecognized::kUnrecognized);
    reply.SetParameter(Unrecognized::kUnrecognized,
                       HasValue(data.Command(), Unrecognized::kUnrecognized) ? word : data.Text().c_str());
    ErrorParser parser;
    Formatter formatter(parser);
    MessageBuilder builder(formatter);
    Send(data.Source(), builder.BuildMessage(reply, false));
}

void OstrelLibraryOwner::AnswerRefusal(void* connection, bool reliable, const std::string& reason,
                                       const std::string& text) {
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "Line refused", reason);
    // As for unknown words, a datagram's sender may be forged and is not answered. The
    // refused line may be a megabyte: the answer quotes only its start.
    if (!reliable) return;
    SendRefusal(connection, reason, text);
}

void OstrelLibraryOwner::SendRefusal(void* connection, const std::string& reason, const std::string& text) {
    const ErrorReply reply(reason.c_str(), text.substr(0, kQuotedLineLength).c_str());
    ErrorParser parser;
    Formatter formatter(parser);
    MessageBuilder builder(formatter);
    Send(connection, builder.BuildMessage(reply, false));
}

void OstrelLibraryOwner::LearnRoute(MessageSignalData& data) {
    const Message* message = data.Command();
    if (!HasValue(message, "path") || !HasValue(message, "name")) return;
    // The table keeps the key while the connection lives: an over-long path or name reads
    // as none, and no route is learnt from it.
    const char* path = ShortParameter(*message, "path");
    const char* name = ShortParameter(*message, "name");
    if (path == nullptr || name == nullptr || *path == '\0' || *name == '\0') return;
    const std::string key = ForwardTable::MakeKey(path, name);
    if (!_forwardTable.Learn(key, data.Source())) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning,
                                         "Route already held by another connection, not taken over",
                                         TarvinoxLog::PeerText(key));
    }
}

void OstrelLibraryOwner::SignalRaised(IOstrelSignals::ConnectionResult& result) {
    if (result.isConnected) return;
    // Handles are reused: nothing of a closed connection may reach the next one.
    _textBlocks.erase(result.connection);
    _binaryBlocks.erase(result.connection);
    _forwardTable.EraseConnection(result.connection);
    _contexts.erase(result.connection);
}

std::string OstrelLibraryOwner::BuildMessage(const Message& message, bool isCommand) const {
    MachineParser parser;
    Formatter formatter(parser);
    MessageBuilder builder(formatter);
    return builder.BuildMessage(message, isCommand);
}

void OstrelLibraryOwner::Send(void* connection, const std::string& line) {
    if (_library == nullptr) return;
    _library->SendDataToPeer(connection, LineBytes(line));
}

void OstrelLibraryOwner::Respond(ResponseSignalData& response) {
    Send(response.Source().Source(), BuildMessage(response.Response(), false));
}

void OstrelLibraryOwner::ForwardMessage(const Message* message) {
    PELSTROM_ASSERT(message != nullptr, kOstrelLibraryOwnerUnit, "message != NULL");
    const MessageForwardInfo* info = message->GetMessageForwardInfo();
    PELSTROM_ASSERT(info != nullptr, kOstrelLibraryOwnerUnit, "message->GetMessageForwardInfo() != NULL");
    const std::string sources = info->GetSourcePaths();
    const ConnectionHandle next = _forwardTable.Find(sources);
    if (next == nullptr) return;
    // The next hop needs the route too: the targets still to reach, then where it came from.
    const std::string header = "[" + info->GetTargetPaths() + "][" + sources + "]";
    std::string line = BuildMessage(*message, !message->GetIsReply());
    // A message written back as the bare argument it was read from ("list") still travels
    // under its word.
    if (!line.empty() && (line[0] == '{' || line[0] == '[')) {
        line = (message->GetIsReply() ? "@" : "") + std::string(message->CommandName()) + " " + line;
    }
    Send(next, header + line);
}

void OstrelLibraryOwner::EraseInfo(MessageSignalData& data) {
    const Message* message = data.Command();
    if (message == nullptr || message->GetMessageForwardInfo() == nullptr) return;
    _forwardTable.Erase(message->GetMessageForwardInfo()->GetSourcePaths());
}

}  // namespace Tarvinox
