#pragma once

namespace Tarvinox {

class ICombineMessageSignalMaps;

/// A service that hands its command words to the dispatcher.
class IGiveMessageMapToMessageReceiver {
public:
    /// Hands every entry of the service's own map, in map order, to the receiver. Called
    /// once per service.
    virtual void GiveMessageMapToMessageReceiver(ICombineMessageSignalMaps* receiver) = 0;

protected:
    ~IGiveMessageMapToMessageReceiver() = default;
};

}  // namespace Tarvinox
