#pragma once

#include "MessageSignalData.h"
#include "Signal.h"

namespace Tarvinox {

/// The signals of the command interface service, one per kind of message it serves.
class ICommandInterfaceSignals {
public:
    virtual Signal<MessageSignalData>* AddAliasSignal() = 0;
    virtual Signal<MessageSignalData>* RemoveAliasSignal() = 0;
    /// Alias calls, under "Call" and every alias word.
    virtual Signal<MessageSignalData>* ExecuteAliasSignal() = 0;
    /// No word is mapped to the two listing signals.
    virtual Signal<MessageSignalData>* ListAliasesSignal() = 0;
    virtual Signal<MessageSignalData>* ListInterfacesSignal() = 0;
    virtual Signal<MessageSignalData>* ExecCommandSignal() = 0;
    virtual Signal<MessageSignalData>* StorePresetSignal() = 0;
    virtual Signal<MessageSignalData>* RecallPresetSignal() = 0;
    virtual Signal<MessageSignalData>* ClearPresetSignal() = 0;

protected:
    ~ICommandInterfaceSignals() = default;
};

}  // namespace Tarvinox
