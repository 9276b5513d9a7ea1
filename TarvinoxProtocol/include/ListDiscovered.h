#pragma once

#include "FolderLookup.h"
#include "IListDiscoveredService.h"
#include "ISignalObserver.h"
#include "MessageSignalData.h"

namespace Tarvinox {

class IConnectionContextProvider;
class IOstrelLibrary;

/// Sends the "discovered" listing request to another device. The listing a device is
/// asked for is the discovery service's; this class answers nothing.
class ListDiscovered : public ISignalObserver<MessageSignalData>, public IListDiscoveredService, public FolderLookup {
public:
    /// Neither is owned; `transport` must not be null.
    ListDiscovered(IOstrelLibrary* transport, IConnectionContextProvider* contextProvider);
    /// Sends nothing: the discovery service answers the listing.
    void SignalRaised(MessageSignalData& data) override;
    void SendListDiscovered(ConnectionHandle connection) override;
};

}  // namespace Tarvinox
