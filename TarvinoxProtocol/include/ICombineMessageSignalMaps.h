#pragma once

#include "IBatchSignals.h"
#include "IRawBinarySink.h"
#include "IRawTextSink.h"
#include "ISignalObserver.h"
#include "MessageSignalData.h"
#include "MessageSignalFactory.h"

namespace Tarvinox {

/// The dispatcher's one map of every service's command words, and the receivers of the
/// blocks that a command may announce. Services register here before the dispatcher
/// starts.
class ICombineMessageSignalMaps {
public:
    /// Registers the entry under its lower-cased word. A word that already has an entry
    /// keeps it: the call then returns false and changes nothing.
    virtual bool SetMessageSignalFactory(const MessageSignalFactory& entry) = 0;
    /// Removes a word, whichever service registered it; the dispatcher's own words
    /// ("Batch", "unrecognized", "Error", "reboot") stay.
    virtual void RemoveMessageSignalFactory(const char* command) = 0;
    /// The receiver of completed text blocks (not owned); the last call wins.
    virtual void SetRawTextSink(IRawTextSink* sink) = 0;
    /// The receiver of completed binary blocks (not owned); the last call wins.
    virtual void SetRawBinarySink(IRawBinarySink* sink) = 0;
    /// Makes `observer` (not owned) the receiver of replies of a registered word.
    virtual void SetReplyHandler(const char* command, ISignalObserver<MessageSignalData>* observer) = 0;
    /// The signal of "Batch".
    virtual IBatchSignals* GetBatchSignalMap() = 0;

protected:
    ~ICombineMessageSignalMaps() = default;
};

}  // namespace Tarvinox
