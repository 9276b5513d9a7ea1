#pragma once

#include <cstdint>
#include <string>

namespace Tarvinox {

class IDeviceStateEvents;

/// The program's device as the device-state and file-transfer services see it. Called on
/// the IO thread; the library never owns the object.
class IDeviceState {
public:
    /// The device's state text ("devicestate").
    virtual std::string GetDeviceState() = 0;
    /// The current preset's path.
    virtual std::string GetPresetInfo() const = 0;
    /// The library's observer of state changes; the program keeps it and calls it.
    virtual void SetDeviceStateEventHandler(IDeviceStateEvents* handler) = 0;
    /// A peer asks for new network settings; true when the program takes them. Every
    /// argument is in and out: the reply carries what the program left.
    virtual bool SetIPRequest(std::string& ip, std::string& subnetMask, std::string& gateway, uint8_t* mac,
                              bool& dhcp) = 0;
    /// A peer asks for firmware update mode; false refuses, with the reason in `error`.
    virtual bool EnterFirmwareUpdateMode(std::string& error, std::string arguments) = 0;

protected:
    ~IDeviceState() = default;
};

}  // namespace Tarvinox
