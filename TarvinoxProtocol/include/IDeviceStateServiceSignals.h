#pragma once

#include "MessageSignalData.h"
#include "Signal.h"

namespace Tarvinox {

/// The signals of the device state service's words, raised for commands and replies alike.
class IDeviceStateServiceSignals {
public:
    virtual Signal<MessageSignalData>& GetDeviceStateSignal() = 0;
    virtual Signal<MessageSignalData>& SetMuteSignal() = 0;
    virtual Signal<MessageSignalData>& SetLocateSignal() = 0;
    virtual Signal<MessageSignalData>& GetPresetSignal() = 0;
    /// No word raises it: the list router hands "list" to the service directly.
    virtual Signal<MessageSignalData>& ListPresetsSignal() = 0;
    virtual Signal<MessageSignalData>& SetIPSignal() = 0;

protected:
    ~IDeviceStateServiceSignals() = default;
};

}  // namespace Tarvinox
