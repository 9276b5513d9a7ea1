#pragma once

#include "IBasicSignals.h"
#include "IBatchSignals.h"
#include "ICombineMessageSignalMaps.h"
#include "IForwardMessageService.h"
#include "IJSONModeConverter.h"
#include "IOstrelLibrary.h"
#include "IReportInterface.h"
#include "IResponder.h"
#include "MessageHandlerArgs.h"
#include "MessageSignalData.h"

namespace Tarvinox {

/// The packet dispatcher as the services see it: the one object between the transport
/// and the services. A service reaches it through Implements("IOstrelLibraryOwner") of
/// the sender of any message it receives.
class IOstrelLibraryOwner : public IBasicSignals,
                            public IBatchSignals,
                            public ICombineMessageSignalMaps,
                            public IResponder,
                            public IJSONModeConverter,
                            public IReportInterface,
                            public IForwardMessageService {
public:
    /// Connects the dispatcher to the transport's packet and connection signals; true.
    /// `name` is not used.
    virtual bool Start(IOstrelLibrary* library, const char* name) = 0;
    /// Disconnects everything and deletes the dispatcher; it must not be used afterwards.
    virtual void Stop() = 0;
    /// The arguments of the line being dispatched; null between lines.
    virtual MessageHandlerArgs* CurrentMessageArgs() = 0;
    /// Forgets the forwarding entry recorded under the source paths of the forward header
    /// of `data`'s message; a message without one changes nothing.
    virtual void EraseInfo(MessageSignalData& data) = 0;

protected:
    ~IOstrelLibraryOwner() = default;
};

}  // namespace Tarvinox
