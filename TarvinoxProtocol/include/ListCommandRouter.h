#pragma once

#include <boost/signals2/connection.hpp>

#include <string>

#include "FolderLookup.h"
#include "IGiveMessageMapToMessageReceiver.h"
#include "IListCommandRouterSignals.h"
#include "IReportInterface.h"
#include "ISignalObserver.h"
#include "MessageSignalMap.h"

namespace Tarvinox {

/// Owns the word "list": reads which listing a request asks for and hands it, as that
/// listing's message, to the service that answers it. Answers only errors itself. Runs on
/// the IO thread.
class ListCommandRouter : public ISignalObserver<MessageSignalData>,
                          public IReportInterface,
                          public IListCommandRouterSignals,
                          public IGiveMessageMapToMessageReceiver,
                          public FolderLookup {
public:
    static const char* const kCommandMissing;          ///< "command missing."
    static const char* const kUnrecognizedOption;      ///< "Unrecognized list option."
    static const char* const kNoCommandInterface;      ///< "Command Interface Not Initialized."

    /// Nothing given is owned. `transport` must not be null; the observers (which answer
    /// "discovered", "publishers" and "presets", and receive replies of "list") may be:
    /// a listing without its observer is not offered.
    ListCommandRouter(IOstrelLibrary* transport, IConnectionContextProvider* contextProvider,
                      ISignalObserver<MessageSignalData>* discovered, ISignalObserver<MessageSignalData>* publishers,
                      ISignalObserver<MessageSignalData>* presets, ISignalObserver<MessageSignalData>* replyObserver);
    ~ListCommandRouter() override;
    ListCommandRouter(const ListCommandRouter&) = delete;
    ListCommandRouter& operator=(const ListCommandRouter&) = delete;

    /// The answerer of "aliases" and "interfaces" (not owned); until it is set they get
    /// kNoCommandInterface.
    void SetCommandInterfaceService(ISignalObserver<MessageSignalData>* commandInterfaceService);

    /// A command is routed or refused with an "Error" reply quoting the received line; a
    /// reply goes to the reply observer only.
    void SignalRaised(MessageSignalData& data) override;
    /// The signals interface for "IListCommandRouterSignals" (exact case); else null.
    void* Implements(const char* name) const override;
    /// Hands over the one entry, "list".
    void GiveMessageMapToMessageReceiver(ICombineMessageSignalMaps* receiver) override;
    Signal<MessageSignalData>& ListCommandSignal() override { return _listCommandSignal; }

private:
    /// The listing's new message and its answerer for a command text (case ignored);
    /// false, with the error to answer, when the listing is not offered.
    bool SelectListing(const std::string& command, Message*& message, ISignalObserver<MessageSignalData>*& target,
                       const char*& error) const;
    /// Gives `message` the received command text and every further parameter of the
    /// request that its class knows.
    static void PopulateParams(Message& message, const MessageSignalData& data, const std::string& command);
    /// Carries `message` instead of the request (which is deleted) and raises it on the
    /// target.
    static void RouteMessage(Message* message, MessageSignalData& data, ISignalObserver<MessageSignalData>& target);
    /// The "Error" reply with the quoted text, to the request's connection.
    void SendError(MessageSignalData& data, const char* error);

    Signal<MessageSignalData> _listCommandSignal;
    MessageSignalMap _messageMap;
    boost::signals2::connection _listCommandConnection;
    ISignalObserver<MessageSignalData>* _commandInterfaceService = nullptr;
    ISignalObserver<MessageSignalData>* _discoveredObserver;
    ISignalObserver<MessageSignalData>* _publishersObserver;
    ISignalObserver<MessageSignalData>* _presetsObserver;
    ISignalObserver<MessageSignalData>* _replyObserver;
};

}  // namespace Tarvinox
