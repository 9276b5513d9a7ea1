#pragma once

#include <functional>
#include <string>
#include <utility>

#include "ICombineMessageSignalMaps.h"
#include "MessageSignalData.h"
#include "MessageSignalMap.h"

namespace Tarvinox {

/// The part every service shares: its own map of the command words it serves, and
/// AddMessageHandler over it. `I` is the service's interface, derived from IServiceBase;
/// its own operations stay for the service.
template <class I>
class IServiceBaseImpl : public I {
public:
    /// Connects `handler` behind everything already connected to the signal of
    /// `command` ("@" skipped, case ignored). A word the service does not serve is
    /// ignored. The handler stays connected until the signal ends with its service.
    void AddMessageHandler(const std::string& command, std::function<void(MessageSignalData&)> handler) override {
        Signal<MessageSignalData>* signal = _messageMap.GetMessageSignalFactory(command.c_str()).MessageSignal();
        if (signal != nullptr) signal->Connect(std::move(handler));
    }

protected:
    IServiceBaseImpl() = default;
    ~IServiceBaseImpl() = default;

    /// Hands every entry of the own map, in map order, to the dispatcher's map.
    void GiveEntriesTo(ICombineMessageSignalMaps* receiver) const {
        if (receiver == nullptr) return;
        for (const MessageSignalFactory& entry : _messageMap.GetMessageSignals()) receiver->SetMessageSignalFactory(entry);
    }

    /// The words this service serves; empty until the service fills it.
    MessageSignalMap _messageMap;
};

}  // namespace Tarvinox
