#pragma once

namespace Tarvinox {

/// Receives the payloads raised on a Signal<T>, synchronously on the raising thread.
template <typename T>
class ISignalObserver {
public:
    virtual void SignalRaised(T& data) = 0;

protected:
    ~ISignalObserver() = default;
};

}  // namespace Tarvinox
