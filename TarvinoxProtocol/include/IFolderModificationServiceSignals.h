#pragma once

#include "MessageSignalData.h"
#include "Signal.h"

namespace Tarvinox {

/// The signals of the parameter access words, raised for commands and replies alike.
class IFolderModificationServiceSignals {
public:
    virtual Signal<MessageSignalData>& GetValueSignal() = 0;
    virtual Signal<MessageSignalData>& SetValueSignal() = 0;
    virtual Signal<MessageSignalData>& MultiGetValueSignal() = 0;
    virtual Signal<MessageSignalData>& RecursiveMultiGetSignal() = 0;
    virtual Signal<MessageSignalData>& AddAttributeSignal() = 0;
    virtual Signal<MessageSignalData>& RemoveAttributeSignal() = 0;
    /// Raised by the word "RawText", and by a text block's "End" with the block in "Value".
    virtual Signal<MessageSignalData>& RawTextSignal() = 0;
    /// Raised by a binary block's "End", with the block's bytes attached while it runs.
    virtual Signal<MessageSignalData>& RawBinarySignal() = 0;

protected:
    ~IFolderModificationServiceSignals() = default;
};

}  // namespace Tarvinox
