#pragma once

namespace Tarvinox {

class ICombineMessageSignalMaps;

/// Finds the dispatcher's one map of every command word.
class IMessageMapLocator {
public:
    /// Null while there is no dispatcher.
    virtual ICombineMessageSignalMaps* GetMessageMap() = 0;

protected:
    ~IMessageMapLocator() = default;
};

}  // namespace Tarvinox
