#pragma once

#include "MessageSignalData.h"
#include "Signal.h"

namespace Tarvinox {

/// The signals of the file-transfer words: each carries every received line of its word,
/// command or reply. A program's handlers run after the service's own observer.
class IFileTransferSignals {
public:
    /// "putfile"
    virtual Signal<MessageSignalData>& PutFileSignal() = 0;
    /// "getfile"
    virtual Signal<MessageSignalData>& GetFileSignal() = 0;
    /// "cancelputfile": only the program's handlers see it.
    virtual Signal<MessageSignalData>& CancelPutFileSignal() = 0;
    /// "deletefile"
    virtual Signal<MessageSignalData>& DeleteFileSignal() = 0;
    /// "listfiles"
    virtual Signal<MessageSignalData>& ListFilesSignal() = 0;
    /// "freespace"
    virtual Signal<MessageSignalData>& FreeSpaceSignal() = 0;
    /// "mkdir"
    virtual Signal<MessageSignalData>& MKDIRSignal() = 0;
    /// "rmdir"
    virtual Signal<MessageSignalData>& RMDIRSignal() = 0;
    /// "fwupdate"
    virtual Signal<MessageSignalData>& FirmwareUpdateModeSignal() = 0;

protected:
    ~IFileTransferSignals() = default;
};

}  // namespace Tarvinox
