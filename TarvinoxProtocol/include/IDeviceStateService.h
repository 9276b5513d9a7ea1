#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ConnectionHandle.h"
#include "IServiceBase.h"
#include "MacAddress.h"

namespace Tarvinox {

/// One entry of a list of presets. No list of presets has a wire form yet, so nothing
/// of an entry is sent.
struct ListPresetsStruct {};

/// The device's state, its current preset, mute, locate and new network settings, towards
/// a peer. Commands go through the connection's command queue, replies at once.
class IDeviceStateService : public IServiceBase {
public:
    /// The network settings of a "setip" request; empty texts, a zero MAC and DHCP off
    /// when the request does not name them.
    struct SETIP_SETTINGS {
        std::string ip;
        std::string subnetmask;
        std::string gateway;
        uint8_t mac[kMacLength] = {};
        bool dhcp = false;
    };

    /// "getdevicestate" without parameters.
    virtual void SendGetDeviceState(ConnectionHandle connection) = 0;
    /// "@getdevicestate" with the program's state.
    virtual void ReplyGetDeviceState(ConnectionHandle connection) = 0;
    virtual void ReplyMute(ConnectionHandle connection, bool on) = 0;
    virtual void SendSetMute(ConnectionHandle connection, bool on) = 0;
    virtual void ReplyLocate(ConnectionHandle connection, bool on) = 0;
    virtual void SendSetLocate(ConnectionHandle connection, bool on) = 0;
    /// "getpresetinfo" without parameters.
    virtual void SendGetPreset(ConnectionHandle connection) = 0;
    /// "@getpresetinfo" with the program's preset path; the two texts are not used.
    virtual void ReplyGetPreset(ConnectionHandle connection, const std::string& name, const std::string& path,
                                bool isDirty) = 0;
    /// "list" with "command" "presets".
    virtual void SendListPresets(ConnectionHandle connection) = 0;
    /// "@list" without parameters.
    virtual void ReplyListPresets(ConnectionHandle connection, const std::vector<ListPresetsStruct>& presets) = 0;
    /// "setip" with "mac" and "dhcp", and with DHCP off each address that is not empty.
    virtual void SendSetIP(ConnectionHandle connection, const SETIP_SETTINGS& settings) = 0;
    /// "@setip" with "mac" only.
    virtual void ReplySetIP(ConnectionHandle connection, const SETIP_SETTINGS& settings) = 0;

protected:
    ~IDeviceStateService() = default;
};

}  // namespace Tarvinox
