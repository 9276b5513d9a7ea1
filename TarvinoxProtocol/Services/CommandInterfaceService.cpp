/*
 * Serves requests to add, remove, call and list aliases of command interfaces and to execute
 * commands, and sends such messages to a peer. Incoming messages meet in SignalRaised, which hands
 * replies to the reply observer and answers requests by their type or word. Aliases belong to a
 * connection and live in _model. So that an alias can be called like a command, its word is
 * registered in the message map, and _aliasWords counts how many connections hold it. Model and
 * counts must change together, on adding, on removing and when a connection closes.
 */
#include "CommandInterfaceService.h"

#include <strings.h>

#include <algorithm>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/exception.hpp>
#include <exception>
#include <memory>

#include "AddAlias.h"
#include "ClearPreset.h"
#include "GetPreset.h"
#include "GivenParameter.h"
#include "ListAliases.h"
#include "ListInterfaces.h"
#include "LowerCase.h"
#include "MachineParser.h"
#include "MessageHandlerService.h"
#include "MessageSignalMap.h"
#include "PathMessage.h"
#include "ProtocolAssert.h"
#include "RecallPreset.h"
#include "RemoveAlias.h"
#include "StorePreset.h"
#include "cancelPutFile.h"

namespace Tarvinox {

namespace {

const char* const kCommandInterfaceServiceUnit = "TarvinoxProtocol/CommandInterfaceService";
const char* const kAliases = "aliases";
const char* const kInterfaces = "interfaces";

/// True when the message's word is `word`, case ignored.
bool CommandInterfaceServiceIsWord(const Message& message, const char* word) {
    return strcasecmp(message.CommandName(), word) == 0;
}

/// The text of an alias word: its lower-cased name, as the dispatcher keys it.
std::string WordOf(const std::string& alias) {
    // LowerCase is also how the model keys aliases, so Lamp and lamp are one alias and one word.
    return LowerCase(alias);
}

}  // namespace

CommandInterfaceService::CommandInterfaceService(IOstrelLibrary* transport,
                                                 ISignalObserver<MessageSignalData>* replyObserver,
                                                 IInterfaceKeyProvider* keyProvider,
                                                 IMessageMapLocator* messageMapLocator)
    : FolderLookup(transport, nullptr, nullptr),
      _model(keyProvider),
      _messageMapLocator(messageMapLocator),
      _replyObserver(replyObserver) {
    _connectionResultConnection = transport->ConnectionResultSignal().Connect(
        static_cast<ISignalObserver<IOstrelSignals::ConnectionResult>*>(this));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("AddAlias", &_addAliasSignal, CreateAddAlias, nullptr));
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory("RemoveAlias", &_removeAliasSignal, CreateRemoveAlias, nullptr));
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory("Call", &_executeAliasSignal, CreateExecuteAlias, nullptr));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("exec", &_execCommandSignal, CreateExecCommand, nullptr));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("store", &_storePresetSignal, CreateStorePreset, nullptr));
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory("recall", &_recallPresetSignal, CreateRecallPreset, nullptr));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("clear", &_clearPresetSignal, CreateClearPreset, nullptr));
    AttachSignals();
}

void CommandInterfaceService::AttachSignals() {
    auto* observer = static_cast<ISignalObserver<MessageSignalData>*>(this);
    // The destructor pairs connections with signals by position, so this list and the one there
    // must keep the same order.
    for (Signal<MessageSignalData>* signal :
         {&_addAliasSignal, &_removeAliasSignal, &_executeAliasSignal, &_listAliasesSignal, &_listInterfacesSignal,
          &_execCommandSignal, &_storePresetSignal, &_recallPresetSignal, &_clearPresetSignal}) {
        _ownConnections.push_back(signal->Connect(observer));
    }
}

CommandInterfaceService::~CommandInterfaceService() {
    _connectionResultConnection.disconnect();
    Signal<MessageSignalData>* signals[] = {&_addAliasSignal,    &_removeAliasSignal,    &_executeAliasSignal,
                                            &_listAliasesSignal, &_listInterfacesSignal, &_execCommandSignal,
                                            &_storePresetSignal, &_recallPresetSignal,   &_clearPresetSignal};
    for (std::size_t i = 0; i < _ownConnections.size(); ++i) signals[i]->Disconnect(_ownConnections[i]);
}

void CommandInterfaceService::GiveMessageMapToMessageReceiver(ICombineMessageSignalMaps* receiver) {
    GiveEntriesTo(receiver);
}

// The pointer returned is that of the ICommandInterfaceSignals base, and a caller has to cast it
// back to exactly that type, because another base may sit at another address. Other names and null
// give null.
void* CommandInterfaceService::Implements(const char* name) const {
    if (name != nullptr && std::string(name) == "ICommandInterfaceSignals") {
        return static_cast<ICommandInterfaceSignals*>(const_cast<CommandInterfaceService*>(this));
    }
    return nullptr;
}

void CommandInterfaceService::SignalRaised(IOstrelSignals::ConnectionResult& result) {
    if (result.isConnected) return;
    // The connection's aliases are read before the model forgets them; their words only
    // lose a holder and stay registered, so a later alias of the same name needs no new word.
    std::vector<BatchListAliasItem> items;
    _model.GetAliasesForConnection(result.connection, items);
    for (const BatchListAliasItem& item : items) ReleaseAliasWord(item.Alias);
    _model.RemoveAlias(result.connection);
}

void CommandInterfaceService::SignalRaised(MessageSignalData& data) {
    Message* message = data.GetCommand();
    if (message == nullptr) return;
    if (message->GetIsReply()) {
        // Without an observer replies are dropped. This service is on the sender stack just while
        // the observer runs, so the push needs its pop.
        if (_replyObserver == nullptr) return;
        data.PushSender(this);
        _replyObserver->SignalRaised(data);
        data.PopSender();
        return;
    }
    // ClearPreset derives from ExecCommand, so a clear request is executed here too.
    if (dynamic_cast<ExecCommand*>(message) != nullptr) {
        ExecCommand reply;
        // The return value is not needed: a failure is already written into the reply, which goes
        // out either way.
        ProcessExecCommand(data, reply);
        SendReply(data.Source(), reply);
    } else if (dynamic_cast<ExecuteAlias*>(message) != nullptr) {
        // Must come first: ExecuteInterface finds the alias by the command name that this sets.
        FixupCallParams(data);
        ExecuteAlias reply;
        std::string error;
        if (ExecuteInterface(data, reply, error)) {
            SendReply(data.Source(), reply);
        } else {
            SendError(data, error);
        }
    } else if (CommandInterfaceServiceIsWord(*message, "AddAlias")) {
        // Interface name and version may be empty but must be given, while an alias needs at least
        // one character. ValidateParam has already sent the error when it returns false, so
        // nothing more is sent.
        if (!ValidateParam(data, AddAlias::kInterfaceName, true) ||
            !ValidateParam(data, AddAlias::kInterfaceVersion, true) ||
            !ValidateParam(data, AddAlias::kAliasName, false)) {
            return;
        }
        AddAlias reply;
        std::string error;
        if (AddRemoveOrError(data, reply, error, true)) {
            SendReply(data.Source(), reply);
        } else {
            SendError(data, error);
        }
    } else if (CommandInterfaceServiceIsWord(*message, "RemoveAlias")) {
        if (!ValidateParam(data, RemoveAlias::kAliasName, false)) return;
        RemoveAlias reply;
        std::string error;
        // Removal reports no error: an alias the connection does not have is confirmed like one
        // that was removed.
        AddRemoveOrError(data, reply, error, false);
        SendReply(data.Source(), reply);
    } else if (dynamic_cast<ListAliases*>(message) != nullptr) {
        AnswerListAliases(data);
    } else if (dynamic_cast<ListInterfaces*>(message) != nullptr) {
        AnswerListInterfaces(data);
    }
}

// A missing value fails even if mayBeEmpty is set; the flag lets through just the empty string. On
// failure the peer has been sent an error naming the parameter.
bool CommandInterfaceService::ValidateParam(MessageSignalData& data, const char* name, bool mayBeEmpty) {
    const char* value = Given(*data.Command(), name);
    if (value != nullptr && (mayBeEmpty || *value != '\0')) return true;
    SendError(data, std::string(name) + " required.");
    return false;
}

void CommandInterfaceService::SendError(MessageSignalData& data, const std::string& error) {
    SendQuotedError(data, error);
}

// Returns false when nothing was executed, because _execCommand is not set or the command is
// missing. A command that ran and failed still gives true, and its outcome is seen in the reply
// alone.
bool CommandInterfaceService::ProcessExecCommand(MessageSignalData& data, ExecCommand& reply) {
    if (_execCommand == nullptr) {
        reply.SetParameter(ExecCommand::kError, "ERROR: Interface not set.");
        return false;
    }
    const auto& request = static_cast<const ExecCommand&>(*data.Command());
    const char* command = Given(request, ExecCommand::kCommand);
    if (command == nullptr) {
        reply.SetParameter(ExecCommand::kError, "ERROR: Missing command.");
        return false;
    }
    const char* path = Given(request, ExecCommand::kPath);
    reply.SetParameter(ExecCommand::kCommand, command);
    if (path != nullptr) reply.SetParameter(ExecCommand::kPath, path);
    std::string answer;
    // Named parameters win: if there is one, the ordered list is not passed on.
    const bool done = request.GetNamedParms().empty()
                          ? _execCommand->Execute(path, command, request.GetOrderedParms(), answer)
                          : _execCommand->Execute(path, command, request.GetNamedParms(), answer);
    // A successful command with no text adds nothing, while a failed one adds a parameter even
    // when its text is empty, so the two replies differ.
    if (!done || !answer.empty()) reply.AddParameter(answer.c_str());
    return true;
}

// Add and remove requests are both read through the names in AddAlias, so RemoveAlias has to use
// the same names for the alias and its default arguments. The caller must have validated the alias
// name, because the model asserts that it is not null.
bool CommandInterfaceService::AddRemoveOrError(MessageSignalData& data, Message& reply, std::string& error, bool add) {
    const Message& request = *data.Command();
    const char* alias = Given(request, AddAlias::kAliasName);
    const char* defaultArgs = Given(request, AddAlias::kDefaultArgs);
    reply.SetParameter(AddAlias::kAliasName, alias);
    reply.SetParameter(AddAlias::kDefaultArgs, defaultArgs);
    if (!add) {
        ICommandInterface* removed = nullptr;
        _model.RemoveAlias(data.Source(), alias, removed);
        // Released only if this connection held the alias; otherwise a stray request would lower a
        // count that belongs to another connection.
        if (removed != nullptr) ReleaseAliasWord(alias);
        // Runs even if nothing was removed, so a word left at 0 by closed connections can go now.
        // With Lamp held by two connections, the first removal makes the count 1 and keeps the
        // word, the second makes it 0 and unregisters it.
        DropAliasWordIfUnheld(alias);
        return true;
    }
    const char* interfaceName = Given(request, AddAlias::kInterfaceName);
    const char* interfaceVersion = Given(request, AddAlias::kInterfaceVersion);
    reply.SetParameter(AddAlias::kInterfaceName, interfaceName);
    reply.SetParameter(AddAlias::kInterfaceVersion, interfaceVersion);
    // Checked before a word is held, since a failed add must not leave a count behind.
    if (_model.LookupInterface(interfaceName, interfaceVersion) == nullptr) {
        error = "Interface not found.";
        return false;
    }
    // Replacing an alias keeps the hold it has: counting it again would need two releases where
    // just one will come. Nor do the limits apply, as no alias is added.
    const bool held = _model.LookupInterface(data.Source(), alias).Interface != nullptr;
    if (!held) {
        // The connection's limit is tested first so that a refusal there takes no word.
        if (_model.AliasCount(data.Source()) >= kMaxAliasesPerConnection || !HoldAliasWord(alias)) {
            error = "Too many aliases.";
            return false;
        }
    }
    _model.AddAlias(data.Source(), alias, defaultArgs, interfaceName, interfaceVersion);
    return true;
}

// False means that the word table is full; true does not promise that the word can be called. A
// count starts at 1 for the connection that registers the word and grows by 1 for each further
// one.
bool CommandInterfaceService::HoldAliasWord(const std::string& alias) {
    const std::string word = WordOf(alias);
    const auto known = _aliasWords.find(word);
    if (known != _aliasWords.end()) {
        // A word at 0 is still registered, so raising the count is enough to revive it.
        ++known->second;
        return true;
    }
    ICombineMessageSignalMaps* map = _messageMapLocator != nullptr ? _messageMapLocator->GetMessageMap() : nullptr;
    // With no message map the alias is still kept in the model, but no word is counted.
    if (map == nullptr) return true;
    if (_aliasWords.size() >= kMaxAliasWords) return false;
    // A word another service (or the dispatcher) serves stays theirs: the alias is kept
    // but cannot be called.
    if (map->SetMessageSignalFactory(MessageSignalFactory(word, &_executeAliasSignal, CreateExecuteAlias, nullptr))) {
        // Recorded only when the map accepted the word, so that DropAliasWordIfUnheld cannot
        // unregister a word that another service owns.
        _aliasWords[word] = 1;
    }
    return true;
}

void CommandInterfaceService::ReleaseAliasWord(const std::string& alias) {
    const auto known = _aliasWords.find(WordOf(alias));
    // Stops at 0 and leaves the word registered. A name without a count, such as one served
    // elsewhere, is skipped.
    if (known != _aliasWords.end() && known->second > 0) --known->second;
}

void CommandInterfaceService::DropAliasWordIfUnheld(const std::string& alias) {
    const auto known = _aliasWords.find(WordOf(alias));
    if (known == _aliasWords.end() || known->second > 0) return;
    ICombineMessageSignalMaps* map = _messageMapLocator != nullptr ? _messageMapLocator->GetMessageMap() : nullptr;
    // Unregistered before the entry goes, because the word is read from the entry.
    if (map != nullptr) map->RemoveMessageSignalFactory(known->first.c_str());
    _aliasWords.erase(known);
}

// Gives the call the name of the alias it was sent with, which is the word that opens the message
// text. The factory makes the same ExecuteAlias for whichever alias word arrives, so the name has
// to be read from the text again.
void CommandInterfaceService::FixupCallParams(MessageSignalData& data) {
    PELSTROM_ASSERT(data.Command()->MessageType() == Message::VARARGS_FIXED_ORDER, kCommandInterfaceServiceUnit,
                    "packet.Command()->MessageType() == VARARGS_FIXED_ORDER");
    auto* call = static_cast<ExecuteAlias*>(data.GetCommand());
    std::vector<std::string> words;
    MachineParser parser;
    parser.ParseLine(data.Text(), words, -1);
    std::string word = words.empty() ? std::string() : words.front();
    MessageSignalMap none;
    MessageHandlerService reader(none, nullptr, nullptr);
    // Splitting the header off shortens the word; the header itself is not used and is held just
    // to be freed.
    const std::unique_ptr<MessageForwardInfo> header(reader.SeparateMessageForwardHeader(word));
    // Turns "@Lamp" into "Lamp". A word that is empty after this falls back to the name the
    // message already has.
    if (!word.empty() && word[0] == '@') word.erase(0, 1);
    if (word.empty()) word = call->CommandName();
    call->SetCommandName(word.c_str());
}

// Runs the alias's interface with the default arguments followed by the arguments of the call.
// They are collected in the reply, so a successful call is answered with the same parameter list
// that the interface was given.
bool CommandInterfaceService::ExecuteInterface(MessageSignalData& data, ExecuteAlias& reply, std::string& error) {
    const Message& call = *data.Command();
    // A copy, so a command that changes the aliases does not alter the one being run.
    const InterfaceAlias alias = _model.LookupInterface(data.Source(), call.CommandName());
    if (alias.Interface == nullptr) {
        error = "Alias not found.";
        return false;
    }
    reply.SetCommandName(call.CommandName());
    reply.AddAutoParameter(alias.DefaultArgs.c_str());
    for (const MessageParameter& parameter : call.GetParameters()) reply.AddAutoParameter(parameter.ParameterValue(0));
    // The peer gets the name as it was sent, while the log gets it through PeerText.
    const std::string prefix = std::string("Interface ") + call.CommandName() + " threw exception";
    const std::string logged = "Interface " + TarvinoxLog::PeerText(call.CommandName()) + " threw exception";
    try {
        alias.Interface->ExecuteCommand(reply.GetParameters());
        return true;
    } catch (const std::exception& e) {
        // An exception can derive from both std::exception and boost::exception; for such a one
        // the log gets the full Boost details, and the peer just what().
        if (const auto* details = dynamic_cast<const boost::exception*>(&e)) {
            TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kError, logged.c_str(),
                                             boost::diagnostic_information(*details));
        } else {
            TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kError, logged.c_str(), std::string(e.what()));
        }
        error = prefix + ": " + e.what();
    } catch (const boost::exception& e) {
        // A boost::exception need not be a std::exception and has no what(), so the peer is told
        // no reason here.
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kError, logged.c_str(), boost::diagnostic_information(e));
        error = prefix + ".";
    } catch (...) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, logged.c_str());
        error = prefix + ".";
    }
    return false;
}

bool CommandInterfaceService::BatchListAliases(MessageSignalData& data, std::vector<BatchListAliasItem>& items) const {
    _model.GetAliasesForConnection(data.Source(), items);
    std::sort(items.begin(), items.end(), IsAliasFirst);
    return !items.empty();
}

void CommandInterfaceService::AnswerListAliases(MessageSignalData& data) {
    std::vector<BatchListAliasItem> items;
    if (!BatchListAliases(data, items)) {
        // With no aliases one reply without a name is sent, so that the peer still gets an answer;
        // otherwise each alias gets a reply of its own.
        ListAliases none;
        none.SetParameter(ListAliases::kCommand, kAliases);
        SendReply(data.Source(), none);
        return;
    }
    for (const BatchListAliasItem& item : items) {
        ListAliases reply;
        reply.SetParameter(ListAliases::kCommand, kAliases);
        reply.SetParameter(ListAliases::kName, item.Alias.c_str());
        reply.SetParameter(ListAliases::kInterfaceName, item.InterfaceName.c_str());
        reply.SetParameter(ListAliases::kInterfaceVersion, item.InterfaceVersion.c_str());
        reply.SetParameter(ListAliases::kDefaultArgs, item.DefaultArgs.c_str());
        SendReply(data.Source(), reply);
    }
}

// Answers like AnswerListAliases, with one bare reply for an empty list. The interfaces are those
// of the whole model, not of the asking connection.
void CommandInterfaceService::AnswerListInterfaces(MessageSignalData& data) {
    const std::vector<ICommandInterface*> interfaces = _model.GetInterfaceList();
    if (interfaces.empty()) {
        ListInterfaces none;
        none.SetParameter(ListInterfaces::kCommand, kInterfaces);
        SendReply(data.Source(), none);
        return;
    }
    for (ICommandInterface* commandInterface : interfaces) {
        ListInterfaces reply;
        reply.SetParameter(ListInterfaces::kCommand, kInterfaces);
        reply.SetParameter(ListInterfaces::kInterfaceName, commandInterface->Name().c_str());
        reply.SetParameter(ListInterfaces::kInterfaceVersion, commandInterface->Version().c_str());
        SendReply(data.Source(), reply);
    }
}

void CommandInterfaceService::SendReply(ConnectionHandle connection, const Message& message) {
    MachineParser parser;
    // The false makes this a reply, where SendCommand passes true to send a request.
    BuildAndSendMessage(connection, message, false, parser, this);
}

void CommandInterfaceService::SendCommand(ConnectionHandle connection, const Message& message) {
    MachineParser parser;
    BuildAndSendMessage(connection, message, true, parser, this);
}

// A peer running this service drops its aliases when the connection closes, so they have to be
// sent again after a reconnect.
void CommandInterfaceService::SendAddAlias(ConnectionHandle connection, const char* interfaceName,
                                           const char* interfaceVersion, const char* aliasName,
                                           const char* defaultArgs) {
    PELSTROM_ASSERT(interfaceName != nullptr, kCommandInterfaceServiceUnit, "(interfaceName) != NULL");
    PELSTROM_ASSERT(interfaceVersion != nullptr, kCommandInterfaceServiceUnit, "(interfaceVersion) != NULL");
    PELSTROM_ASSERT(aliasName != nullptr, kCommandInterfaceServiceUnit, "(aliasName) != NULL");
    AddAlias message;
    message.SetParameter(AddAlias::kInterfaceName, interfaceName);
    message.SetParameter(AddAlias::kInterfaceVersion, interfaceVersion);
    message.SetParameter(AddAlias::kAliasName, aliasName);
    message.SetParameter(AddAlias::kDefaultArgs, defaultArgs);
    SendCommand(connection, message);
}

void CommandInterfaceService::SendRemoveAlias(ConnectionHandle connection, const char* aliasName) {
    PELSTROM_ASSERT(aliasName != nullptr, kCommandInterfaceServiceUnit, "(aliasName) != NULL");
    RemoveAlias message;
    message.SetParameter(RemoveAlias::kAliasName, aliasName);
    message.SetParameter(RemoveAlias::kDefaultArgs, nullptr);
    SendCommand(connection, message);
}

// The alias is sent as the command word itself, so a peer running this service must first have
// accepted it on this connection.
void CommandInterfaceService::SendExecuteAlias(ConnectionHandle connection, const char* aliasName,
                                               const std::vector<std::string>& arguments) {
    PELSTROM_ASSERT(aliasName != nullptr, kCommandInterfaceServiceUnit, "(aliasName) != NULL");
    ExecuteAlias message;
    message.SetCommandName(aliasName);
    for (const std::string& argument : arguments) message.AddAutoParameter(argument.c_str());
    SendCommand(connection, message);
}

void CommandInterfaceService::SendListAliases(ConnectionHandle connection) {
    ListAliases message;
    message.SetParameter(ListAliases::kCommand, kAliases);
    SendCommand(connection, message);
}

void CommandInterfaceService::SendListInterfaces(ConnectionHandle connection) {
    ListInterfaces message;
    message.SetParameter(ListInterfaces::kCommand, kInterfaces);
    SendCommand(connection, message);
}

void CommandInterfaceService::SendExecCommand(ConnectionHandle connection, const char* path, const char* command,
                                              const std::vector<std::string>& arguments) {
    PELSTROM_ASSERT(command != nullptr, kCommandInterfaceServiceUnit, "(command) != NULL");
    ExecCommand message;
    message.SetParameter(ExecCommand::kPath, path);
    message.SetParameter(ExecCommand::kCommand, command);
    message.SetParms(arguments);
    SendCommand(connection, message);
}

// Sends named arguments. With an empty map ProcessExecCommand on the other side finds no named
// parameters and takes the ordered list instead.
void CommandInterfaceService::SendExecCommand(ConnectionHandle connection, const char* path, const char* command,
                                              const std::map<std::string, std::string>& arguments) {
    PELSTROM_ASSERT(command != nullptr, kCommandInterfaceServiceUnit, "(command) != NULL");
    ExecCommand message;
    message.SetParameter(ExecCommand::kPath, path);
    message.SetParameter(ExecCommand::kCommand, command);
    message.SetParms(arguments);
    SendCommand(connection, message);
}

// The last parameter is not used; just the path goes into the message.
void CommandInterfaceService::SendStorePreset(ConnectionHandle connection, const char* path, const char*) {
    SendCommand(connection, PathMessage<StorePreset>(path));
}

void CommandInterfaceService::ReplyStorePreset(ConnectionHandle connection, const char* path, const char*) {
    SendReply(connection, PathMessage<StorePreset>(path));
}

void CommandInterfaceService::SendRecallPreset(ConnectionHandle connection, const char* path) {
    SendCommand(connection, PathMessage<RecallPreset>(path));
}

void CommandInterfaceService::ReplyCancelPutfile(ConnectionHandle connection, const char* error) {
    cancelPutFile message;
    // Without an error the parameter is left out, not sent empty.
    if (error != nullptr) message.SetParameter("error", error);
    SendReply(connection, message);
}

void CommandInterfaceService::ReplyRecallPreset(ConnectionHandle connection, const char* path) {
    SendReply(connection, PathMessage<RecallPreset>(path));
}

void CommandInterfaceService::SendClearPreset(ConnectionHandle connection, const char* path) {
    SendCommand(connection, PathMessage<ClearPreset>(path));
}

void CommandInterfaceService::ReplyClearPreset(ConnectionHandle connection, const char* path) {
    SendReply(connection, PathMessage<ClearPreset>(path));
}

void CommandInterfaceService::SendGetPresetInfo(ConnectionHandle connection) {
    GetPreset message;
    SendCommand(connection, message);
}

}  // namespace Tarvinox
