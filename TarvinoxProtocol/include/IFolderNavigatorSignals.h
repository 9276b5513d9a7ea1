#pragma once

#include "MessageSignalData.h"
#include "Signal.h"

namespace Tarvinox {

/// The signals of the navigation words, raised for commands and replies alike.
class IFolderNavigatorSignals {
public:
    virtual Signal<MessageSignalData>& ListFolderSignal() = 0;
    virtual Signal<MessageSignalData>& RecurseFolderSignal() = 0;
    virtual Signal<MessageSignalData>& NavigateFolderSignal() = 0;

protected:
    ~IFolderNavigatorSignals() = default;
};

}  // namespace Tarvinox
