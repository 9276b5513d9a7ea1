/*
 * Sends a list command named "discovered" over a connection; signals raised on the object are
 * ignored, since SignalRaised is empty.
 */
#include "ListDiscovered.h"

#include "ListCommandDiscovered.h"
#include "MachineParser.h"

namespace Tarvinox {

ListDiscovered::ListDiscovered(IOstrelLibrary* transport, IConnectionContextProvider* contextProvider)
    : FolderLookup(transport, contextProvider, nullptr) {}

void ListDiscovered::SignalRaised(MessageSignalData&) {}

void ListDiscovered::SendListDiscovered(ConnectionHandle connection) {
    ListCommandDiscovered request;
    request.SetParameter("command", "discovered");
    MachineParser parser;
    BuildAndSendMessage(connection, request, true, parser, nullptr);
}

}  // namespace Tarvinox
