/*
 * Turns a generic "list" request into a specific listing request and hands it to the observer that
 * answers it. SignalRaised checks the request, SelectListing picks a message class and a target by
 * the command word, PopulateParams copies the arguments over, and RouteMessage swaps the new
 * message into the signal data and raises it on the target. Replies bypass these steps and go to
 * the reply observer. Requests that cannot be placed are answered with a quoted error.
 */
#include "ListCommandRouter.h"

#include <strings.h>

#include <cstring>

#include "ICombineMessageSignalMaps.h"
#include "ListAliases.h"
#include "ListCommand.h"
#include "ListCommandDiscovered.h"
#include "ListInterfaces.h"
#include "ListPresets.h"
#include "ListPublishers.h"

namespace Tarvinox {

const char* const ListCommandRouter::kCommandMissing = "command missing.";
const char* const ListCommandRouter::kUnrecognizedOption = "Unrecognized list option.";
const char* const ListCommandRouter::kNoCommandInterface = "Command Interface Not Initialized.";

// The four observers may be null: without a reply observer replies are dropped, and a listing
// without its observer is refused as unrecognized.
ListCommandRouter::ListCommandRouter(IOstrelLibrary* transport, IConnectionContextProvider* contextProvider,
                                     ISignalObserver<MessageSignalData>* discovered,
                                     ISignalObserver<MessageSignalData>* publishers,
                                     ISignalObserver<MessageSignalData>* presets,
                                     ISignalObserver<MessageSignalData>* replyObserver)
    : FolderLookup(transport, contextProvider, nullptr),
      _discoveredObserver(discovered),
      _publishersObserver(publishers),
      _presetsObserver(presets),
      _replyObserver(replyObserver) {
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("list", &_listCommandSignal, CreateListCommand, nullptr));
    _listCommandConnection = _listCommandSignal.Connect(static_cast<ISignalObserver<MessageSignalData>*>(this));
}

ListCommandRouter::~ListCommandRouter() {
    _listCommandSignal.Disconnect(_listCommandConnection);
}

// While this service is null, "aliases" and "interfaces" are answered with kNoCommandInterface.
void ListCommandRouter::SetCommandInterfaceService(ISignalObserver<MessageSignalData>* commandInterfaceService) {
    _commandInterfaceService = commandInterfaceService;
}

void ListCommandRouter::GiveMessageMapToMessageReceiver(ICombineMessageSignalMaps* receiver) {
    if (receiver == nullptr) return;
    for (const MessageSignalFactory& entry : _messageMap.GetMessageSignals()) receiver->SetMessageSignalFactory(entry);
}

void* ListCommandRouter::Implements(const char* name) const {
    if (name == nullptr || std::strcmp(name, "IListCommandRouterSignals") != 0) return nullptr;
    // The cast to the interface comes before the conversion to void*, because a base subobject can
    // sit at another address than the whole object. Callers must cast the result back to
    // IListCommandRouterSignals* and nothing else.
    return static_cast<IListCommandRouterSignals*>(const_cast<ListCommandRouter*>(this));
}

void ListCommandRouter::SignalRaised(MessageSignalData& data) {
    const Message* request = data.Command();
    if (request == nullptr) return;
    if (request->GetIsReply()) {
        if (_replyObserver == nullptr) return;
        // Push and pop must stay paired around the call, so that this router is the sender just
        // while the observer runs.
        data.PushSender(this);
        _replyObserver->SignalRaised(data);
        data.PopSender();
        return;
    }
    if (!HasValue(request, ListCommand::kCommand)) {
        SendError(data, (std::string(ListCommand::kCommand) + " missing.").c_str());
        return;
    }
    const std::string command = request->GetParameter(ListCommand::kCommand);
    Message* message = nullptr;
    ISignalObserver<MessageSignalData>* target = nullptr;
    const char* error = nullptr;
    if (!SelectListing(command, message, target, error)) {
        SendError(data, error);
        return;
    }
    // This must come before RouteMessage, because it reads the arguments from the original
    // request, which RouteMessage replaces.
    PopulateParams(*message, data, command);
    RouteMessage(message, data, *target);
}

// On true, message holds a newly allocated listing and target its observer. On false, both are
// left as they were and error says why. The error text is preset, so it means something on false
// only.
bool ListCommandRouter::SelectListing(const std::string& command, Message*& message,
                                      ISignalObserver<MessageSignalData>*& target, const char*& error) const {
    // Case does not matter: "Presets" and "PRESETS" both select the presets listing.
    const auto is = [&command](const char* listing) { return strcasecmp(command.c_str(), listing) == 0; };
    error = kUnrecognizedOption;
    if (is("aliases") || is("interfaces")) {
        if (_commandInterfaceService == nullptr) {
            error = kNoCommandInterface;
            return false;
        }
        target = _commandInterfaceService;
        message = is("aliases") ? static_cast<Message*>(new ListAliases()) : new ListInterfaces();
        return true;
    }
    // A listing whose answerer the device does not have is not offered.
    if (is("discovered") && _discoveredObserver != nullptr) {
        target = _discoveredObserver;
        message = new ListCommandDiscovered();
    } else if (is("publishers") && _publishersObserver != nullptr) {
        target = _publishersObserver;
        message = new ListPublishers();
    } else if (is("presets") && _presetsObserver != nullptr) {
        target = _presetsObserver;
        message = new ListPresets();
    } else {
        return false;
    }
    return true;
}

// The command word is passed on in the spelling the client used, as the comparison in
// SelectListing ignores case but does not normalize it.
void ListCommandRouter::PopulateParams(Message& message, const MessageSignalData& data, const std::string& command) {
    message.SetParameter(ListCommand::kCommand, command.c_str());
    const std::vector<MessageParameter> parameters = data.Command()->GetParameters();
    // A name the listing's class does not know is refused by it, and so dropped.
    for (size_t i = 1; i < parameters.size(); ++i) {
        // Slot 0 is skipped, as the command was set above.
        const char* value = parameters[i].ParameterValue(0);
        if (value == nullptr || value == parameters[i].ParameterName()) continue;  // never given
        message.SetParameter(parameters[i].ParameterName().c_str(), value);
    }
}

void ListCommandRouter::RouteMessage(Message* message, MessageSignalData& data,
                                     ISignalObserver<MessageSignalData>& target) {
    // The swap comes first so that the target finds the listing, not the "list" request, as the
    // command. Nothing here deletes the message.
    data.ReplaceCommand(message);
    target.SignalRaised(data);
}

void ListCommandRouter::SendError(MessageSignalData& data, const char* error) {
    const std::string quoted = "\"" + std::string(error) + "\"";
    BuildAndSendErrorMessage(data.Source(), quoted.c_str(), data.Text().c_str());
}

}  // namespace Tarvinox
