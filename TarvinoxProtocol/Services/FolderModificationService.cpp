/*
 * Answers get, set, add, remove and block messages from peers and builds the outgoing ones. The
 * constructor ties each message name to a signal and a factory; all those signals except the
 * RawText one lead back to SignalRaised, which passes replies to the reply observer and picks a
 * handler for requests by command word. Block contents arrive apart from their marker lines: Begin
 * announces a size, the contents wait in a map keyed by connection, and End hands them to
 * observers. Outgoing calls fill a message and send its text to the connection.
 */
#include "FolderModificationService.h"

#include <strings.h>

#include <utility>

#include "AddAttribute.h"
#include "BinaryBlock.h"
#include "LineBytes.h"
#include "LowerCase.h"
#include "MachineParser.h"
#include "MultiGetValue.h"
#include "MultiSetValue.h"
#include "OldMultiGetValue.h"
#include "OstrelLibraryOwner.h"
#include "ProtocolAssert.h"
#include "RawText.h"
#include "RecursiveMultiGet.h"
#include "RemoveAttribute.h"
#include "TextBlock.h"

namespace Tarvinox {

namespace {

const char* const kFolderModificationServiceUnit = "TarvinoxProtocol/FolderModificationService";

/// The words of VALUE_TYPE, in its order.
const char* const kValueTypes[] = {"attribute", "parameter", "sensor", "object"};

/// The size a block's "Begin" announces: true with `size` set when "Size" is a decimal
/// number the dispatcher will collect (0 announces nothing).
bool ReadBlockSize(const Message& block, uint64_t& size) {
    if (!HasValue(block, "Size")) return false;
    const std::string text = block.GetParameter("Size");
    // More digits than the largest size has cannot be a size the dispatcher collects.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    // Nineteen digits give at most 9999999999999999999, below the 64-bit limit of
    // 18446744073709551615, so stoull cannot throw here. Signs, spaces and letters were turned
    // away above.
    size = std::stoull(text);
    // A number over the limit has already been written to size when this returns false, so callers
    // may use size only after true.
    return size <= OstrelLibraryOwner::kMaxBlockSize;
}

/// The marker of a block line in lower case; empty when there is none.
std::string MarkerOf(const Message& block) {
    return HasValue(block, "Marker") ? LowerCase(block.GetParameter("Marker")) : std::string();
}

}  // namespace

const char* const FolderModificationService::kBadParameter = "Bad parameter.";
// Answers requests that were understood but are not carried out, unlike kBadParameter, which
// answers a block line with an unusable marker or size.
const char* const FolderModificationService::kNotSupported = "Not supported.";

FolderModificationService::FolderModificationService(IOstrelLibrary* transport, IConnectionContextProvider* provider,
                                                     ISignalObserver<MessageSignalData>* replyObserver,
                                                     IStorage* storage)
    : FolderLookup(transport, provider, storage), _replyObserver(replyObserver) {
    // The class observes two kinds of signal, so this pointer picks the message observer base that
    // Connect needs.
    ISignalObserver<MessageSignalData>* self = this;
    // The RawText signal is left out because DeliverBlock raises it from here; the service does
    // not listen to its own delivery.
    for (Signal<MessageSignalData>* signal :
         {&GetValueSignal(), &SetValueSignal(), &MultiGetValueSignal(), &RecursiveMultiGetSignal(),
          &AddAttributeSignal(), &RemoveAttributeSignal(), &TextBlockSignal(), &BinaryBlockSignal()}) {
        _messageConnections.push_back(signal->Connect(self));
    }
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("get", &_getValueSignal, CreateGetValue, nullptr));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("set", &_setValueSignal, CreateSetValue, nullptr));
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory("MGet", &_multiGetValueSignal, CreateMultiGetValue, nullptr));
    // MGet and RMGet requests have no branch of their own in SignalRaised. They end in
    // ProcessGetSetValue, which goes by the message's CommandName and refuses it unless that is
    // get or set in any letter case.
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory("RMGet", &_recursiveMultiGetSignal, CreateRecursiveMultiGet, nullptr));
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory("add", &_addAttributeSignal, CreateAddAttribute, nullptr));
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory("remove", &_removeAttributeSignal, CreateRemoveAttribute, nullptr));
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory("TextBlock", &_textBlockSignal, CreateTextBlock, nullptr));
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory("BinaryBlock", &_binaryBlockSignal, CreateBinaryBlock, nullptr));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("RawText", &_rawTextSignal, CreateRawText, nullptr));
    // Connection results are needed to drop block contents that still wait for their End marker
    // when a connection closes.
    _connectionResultConnection = transport->ConnectionResultSignal().Connect(
        static_cast<ISignalObserver<IOstrelSignals::ConnectionResult>*>(this));
}

FolderModificationService::~FolderModificationService() {
    // The transport is still called here, so it must outlive this service. Without the disconnect,
    // a later connection result would reach a destroyed object.
    _ostrel->ConnectionResultSignal().Disconnect(_connectionResultConnection);
    for (boost::signals2::connection& connection : _messageConnections) connection.disconnect();
}

void FolderModificationService::GiveMessageMapToMessageReceiver(ICombineMessageSignalMaps* receiver) {
    if (receiver == nullptr) return;
    GiveEntriesTo(receiver);
    // Being both sinks is what brings block contents to RawTextReceived and RawBinaryReceived;
    // otherwise an End marker would find nothing waiting.
    receiver->SetRawTextSink(this);
    receiver->SetRawBinarySink(this);
}

void FolderModificationService::SignalRaised(MessageSignalData& data) {
    Message* message = data.GetCommand();
    if (message == nullptr) return;
    // Replies are sorted out before the command word is read, since a reply can carry the same
    // word as its request and would be answered as a new one. With no reply observer they are
    // dropped silently.
    if (message->GetIsReply()) {
        if (_replyObserver == nullptr) return;
        data.PushSender(this);
        _replyObserver->SignalRaised(data);
        data.PopSender();
        return;
    }
    const std::string word = LowerCase(message->CommandName());
    if (word == "textblock" || word == "binaryblock") {
        ProcessBlock(data, word == "binaryblock");
    } else if (word == "add") {
        ProcessAddAttribute(data);
    } else if (word == "remove") {
        ProcessRemoveAttribute(data);
    } else {
        ProcessGetSetValue(data);
    }
}

void FolderModificationService::SignalRaised(IOstrelSignals::ConnectionResult& result) {
    if (result.isConnected) return;
    // A later connection may get the same handle: nothing of this one may reach it.
    _pendingRawText.erase(result.connection);
    _pendingRawBinary.erase(result.connection);
    ConnectionClosed(result.connection);
}

void FolderModificationService::ProcessGetSetValue(MessageSignalData& data) {
    const std::string word = LowerCase(data.Command()->CommandName());
    const auto* request = dynamic_cast<const MultiSetGetWorker*>(data.Command());
    if (request == nullptr || (word != "get" && word != "set")) {
        Refuse(data, kNotSupported);
        return;
    }
    const bool isSet = word == "set";
    // The room is asked for once, before any value is read, because it limits what a get collects
    // and is then passed on to SendReply.
    const IOstrelLibrary::ReplyRoom room = _ostrel->RoomForReply(data.Source());
    ObjectParamContainer container;
    // A get reads no more than its reply may carry. A set writes all it was given: its
    // reply, the values read back, is weighed as it is built.
    if (!isSet) container.BoundValues(room.bytes);
    BuildObjects(request->GetValues(), container, isSet, false);
    SendReply(data, *request, container, room);
}

void FolderModificationService::ProcessAddAttribute(MessageSignalData& data) {
    // A false result means the validation has already sent its own error, so the peer gets one
    // answer either way. No attribute is created: the checks decide only which error is sent.
    if (ValidateAddParams(data)) Refuse(data, kNotSupported);
}

void FolderModificationService::ProcessRemoveAttribute(MessageSignalData& data) {
    if (ValidateRemoveParams(data)) Refuse(data, kNotSupported);
}

void FolderModificationService::ProcessBlock(MessageSignalData& data, bool binary) {
    const std::string marker = MarkerOf(*data.Command());
    if (marker == "end") {
        DeliverBlock(data, binary);
        return;
    }
    uint64_t size = 0;
    // A missing marker reads as an empty string and is refused like an unknown one. For example,
    // Begin with Size 12 passes and announces 12, while Size 12a is answered with the bad
    // parameter error.
    if (marker != "begin" || !ReadBlockSize(*data.Command(), size)) {
        Refuse(data, kBadParameter);
        return;
    }
    if (binary) {
        data.SetRawBinarySize(size);
    } else {
        data.SetRawTextSize(size);
    }
}

void FolderModificationService::DeliverBlock(MessageSignalData& data, bool binary) {
    // Taken out of the map first: an observer may cause the next block of the connection.
    if (binary) {
        const auto pending = _pendingRawBinary.find(data.Source());
        // An End marker with nothing waiting for its connection is ignored without an error.
        if (pending == _pendingRawBinary.end()) return;
        std::vector<uint8_t> bytes = std::move(pending->second);
        _pendingRawBinary.erase(pending);
        // The pointer leads to a local vector, so observers must copy the bytes if they need them
        // after the call. It is reset below so that data does not keep a dangling pointer.
        data.SetRawBinary(&bytes);
        _rawBinarySignal.Raise(data);
        data.SetRawBinary(nullptr);
        return;
    }
    const auto pending = _pendingRawText.find(data.Source());
    if (pending == _pendingRawText.end()) return;
    const std::string text = std::move(pending->second);
    _pendingRawText.erase(pending);
    // Observers of the text signal find the contents in the Value parameter of the End marker's
    // own message, whereas binary contents travel beside the message.
    data.GetCommand()->SetParameter("Value", text.c_str());
    _rawTextSignal.Raise(data);
}

void FolderModificationService::RawTextReceived(void* connection, const std::string& text) {
    // One text is kept per connection: a second one that arrives before the End marker replaces
    // the first. Binary contents have their own map, so both kinds can wait at once.
    _pendingRawText[connection] = text;
}

void FolderModificationService::RawBinaryReceived(void* connection, const std::vector<uint8_t>& bytes) {
    _pendingRawBinary[connection] = bytes;
}

void* FolderModificationService::Implements(const char* name) const {
    if (name == nullptr || strcasecmp(name, "IFolderModificationServiceSignals") != 0) return nullptr;
    // The cast to the interface comes before the change to void*, because a base class may lie at
    // another address than the whole object. The caller must cast the result back to exactly this
    // interface.
    return static_cast<IFolderModificationServiceSignals*>(const_cast<FolderModificationService*>(this));
}

void FolderModificationService::Refuse(MessageSignalData& data, const char* error) {
    SendQuotedError(data, error);
}

// The three validation methods build on each other, from path to name to value and type. The first
// failed check sends its error and ends the chain, so a caller that gets false must not answer
// again.
bool FolderModificationService::ValidateParams(MessageSignalData& data) {
    if (HasValue(data.Command(), "path")) return true;
    Refuse(data, "Path is required.");
    return false;
}

bool FolderModificationService::ValidateRemoveParams(MessageSignalData& data) {
    if (!ValidateParams(data)) return false;
    const std::string path = data.Command()->GetParameter("path");
    // The name is what follows the last slash: /a/b passes, while /a/ ends in a slash and is
    // refused. The empty test must come first because back() is undefined on an empty string.
    if (!path.empty() && path.back() != '/') return true;
    Refuse(data, "Name is required.");
    return false;
}

bool FolderModificationService::ValidateAddParams(MessageSignalData& data) {
    if (!ValidateRemoveParams(data)) return false;
    const Message& message = *data.Command();
    if (!HasValue(message, "value")) {
        Refuse(data, "Value is required.");
        return false;
    }
    const std::string type = HasValue(message, "type") ? LowerCase(message.GetParameter("type")) : std::string();
    for (const char* known : kValueTypes) {
        // A missing type is an empty string here and matches no word, so it gets the same error as
        // an unknown one. Sensor in any letter case matches the third word.
        if (type == known) return true;
    }
    Refuse(data, "Specify Attribute, Parameter, Sensor, or Object.");
    return false;
}

void FolderModificationService::AddValue(ConnectionHandle connection, VALUE_TYPE type, const char* path,
                                         const char* value, const char* format) {
    PELSTROM_ASSERT(path != nullptr, kFolderModificationServiceUnit, "path != NULL");
    PELSTROM_ASSERT(value != nullptr, kFolderModificationServiceUnit, "value != NULL");
    // The cast turns a negative value into a very large one, so this single comparison guards both
    // ends of the kValueTypes index used below.
    PELSTROM_ASSERT(static_cast<unsigned>(type) <= OBJECT, kFolderModificationServiceUnit, "type <= OBJECT");
    AddAttribute message;
    message.SetParameter("type", kValueTypes[type]);
    message.SetParameter("path", path);
    message.SetParameter("value", value);
    // A null and an empty format are treated alike: the parameter is left out of the message.
    if (format != nullptr && *format != '\0') message.SetParameter("format", format);
    MachineParser parser;
    BuildAndSendMessage(connection, message, true, parser, this);
}

void FolderModificationService::RemoveValue(ConnectionHandle connection, const char* path) {
    PELSTROM_ASSERT(path != nullptr, kFolderModificationServiceUnit, "path != NULL");
    RemoveAttribute message;
    message.SetParameter("path", path);
    MachineParser parser;
    BuildAndSendMessage(connection, message, true, parser, this);
}

void FolderModificationService::SendGetValue(ConnectionHandle connection, const char* path, bool replaceable,
                                             const char* format) {
    PELSTROM_ASSERT(path != nullptr, kFolderModificationServiceUnit, "path != NULL");
    MultiGetValue message(replaceable);
    // A get carries no value, so the empty string fills that place; the message is a list with one
    // path.
    message.AddValue(path, "", format, nullptr, false);
    MachineParser parser;
    BuildAndSendMessage(connection, message, true, parser, this);
}

void FolderModificationService::SendSetValue(ConnectionHandle connection, const char* path, const char* value,
                                             bool replaceable, const char* format) {
    PELSTROM_ASSERT(path != nullptr, kFolderModificationServiceUnit, "path != NULL");
    PELSTROM_ASSERT(value != nullptr, kFolderModificationServiceUnit, "value != NULL");
    MultiSetValue message(replaceable);
    message.AddValue(path, value, format, nullptr, false);
    MachineParser parser;
    BuildAndSendMessage(connection, message, true, parser, this);
}

void FolderModificationService::SendMultiSetValue(ConnectionHandle connection, ObjectParamContainer& container,
                                                  bool replaceable) {
    MultiSetValue message(replaceable);
    // The flag is true for a set and false for a get, and has to agree with the kind of message
    // passed beside it.
    SendMultiValue(connection, true, message, container);
}

void FolderModificationService::SendMultiGetValue(ConnectionHandle connection, ObjectParamContainer& container,
                                                  bool replaceable) {
    MultiGetValue message(replaceable);
    SendMultiValue(connection, false, message, container);
}

void FolderModificationService::SendMGetValue(Message& message, ConnectionHandle connection, const char* path) {
    PELSTROM_ASSERT(path != nullptr, kFolderModificationServiceUnit, "path != NULL");
    // The caller's message is changed in place: a path it already held is overwritten.
    message.SetParameter("path", path);
    MachineParser parser;
    BuildAndSendMessage(connection, message, true, parser, this);
}

void FolderModificationService::SendRawText(ConnectionHandle connection, const char* text) {
    PELSTROM_ASSERT(text != nullptr, kFolderModificationServiceUnit, "text != NULL");
    TextBlock marker;
    // The line feed ends the text's last line for the peer; the size does not count it.
    const std::string bytes = std::string(text) + "\n";
    // For the text abc, four bytes are sent and Size says 3. An empty text sends just the line
    // feed with Size 0.
    SendBlock(connection, marker, bytes, bytes.size() - 1);
}

void FolderModificationService::SendRawBinary(ConnectionHandle connection, const std::vector<uint8_t>& bytes) {
    BinaryBlock marker;
    // The string is only a byte carrier here; it is built from a range, so zero bytes survive. No
    // line feed is added, and Size equals the number of bytes sent.
    SendBlock(connection, marker, std::string(bytes.begin(), bytes.end()), bytes.size());
}

void FolderModificationService::SendBlock(ConnectionHandle connection, Message& marker, const std::string& bytes,
                                          size_t size) {
    MachineParser parser;
    marker.SetParameter("Marker", "Begin");
    marker.SetParameter("Size", std::to_string(size).c_str());
    std::vector<uint8_t> unit = LineBytes(BuildMessage(marker, true, parser));
    unit.insert(unit.end(), bytes.begin(), bytes.end());
    // The same message object serves for both markers, so the Begin line must be built before this
    // change. The End line still carries the Size set above.
    marker.SetParameter("Marker", "End");
    const std::vector<uint8_t> end = LineBytes(BuildMessage(marker, true, parser));
    unit.insert(unit.end(), end.begin(), end.end());
    // Markers and contents go out in one call, so that no other send can fall between them and be
    // counted by the peer as part of the block.
    _ostrel->SendDataToPeer(connection, unit);
}

}  // namespace Tarvinox

Tarvinox::Message* CreateGetValue() {
    // A plain get uses the list class too, which lets ProcessGetSetValue read its path through
    // GetValues. The flag is the replaceable argument that SendGetValue also passes.
    return new Tarvinox::MultiGetValue(true);
}

Tarvinox::Message* CreateSetValue() {
    return new Tarvinox::MultiSetValue(true);
}
