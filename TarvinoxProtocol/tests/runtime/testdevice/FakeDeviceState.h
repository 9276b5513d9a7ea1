#pragma once

#include <cstdint>
#include <string>

#include "IDeviceState.h"

namespace testdevice {

/// The test device's state: always "Running", no preset; it refuses new network
/// settings and firmware update mode.
class FakeDeviceState : public Tarvinox::IDeviceState {
public:
    std::string GetDeviceState() override;
    std::string GetPresetInfo() const override;
    void SetDeviceStateEventHandler(Tarvinox::IDeviceStateEvents* handler) override;
    bool SetIPRequest(std::string& ip, std::string& subnetMask, std::string& gateway, uint8_t* mac,
                      bool& dhcp) override;
    bool EnterFirmwareUpdateMode(std::string& error, std::string arguments) override;

    /// The library's observer, once it handed it over.
    Tarvinox::IDeviceStateEvents* Events() const { return _events; }

private:
    Tarvinox::IDeviceStateEvents* _events = nullptr;
};

}  // namespace testdevice
