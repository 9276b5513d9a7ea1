#pragma once

namespace Tarvinox {

/// How the program reports a change of its device state to the library.
class IDeviceStateEvents {
public:
    /// `state`: the new state text, null-terminated.
    virtual void OnDeviceStateChanged(const char* state) = 0;

protected:
    ~IDeviceStateEvents() = default;
};

}  // namespace Tarvinox
