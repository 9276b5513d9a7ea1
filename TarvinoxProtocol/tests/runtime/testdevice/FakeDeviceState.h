#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "IDeviceState.h"

namespace testdevice {

/// The test device's state: "Running" and no preset until the console changes them; it
/// takes new network settings until told to refuse them, writing each request to its
/// output, and refuses firmware update mode with a text the console may change. Read and
/// changed on the IO thread only.
class FakeDeviceState : public Tarvinox::IDeviceState {
public:
    /// `out` takes a line for each request for new network settings.
    explicit FakeDeviceState(std::ostream& out);

    std::string GetDeviceState() override;
    std::string GetPresetInfo() const override;
    void SetDeviceStateEventHandler(Tarvinox::IDeviceStateEvents* handler) override;
    /// Writes "setip request mac=.. dhcp=.. ip=.. subnetmask=.. gateway=.." and answers
    /// as told.
    bool SetIPRequest(std::string& ip, std::string& subnetMask, std::string& gateway, uint8_t* mac,
                      bool& dhcp) override;
    bool EnterFirmwareUpdateMode(std::string& error, std::string arguments) override;

    /// The library's observer, once it handed it over.
    Tarvinox::IDeviceStateEvents* Events() const { return _events; }
    void SetState(const std::string& state) { _state = state; }
    void SetPresetInfo(const std::string& presetInfo) { _presetInfo = presetInfo; }
    void SetAcceptSetIP(bool accept) { _acceptSetIP = accept; }
    /// The text with which firmware update mode is refused.
    void SetFirmwareRefusal(const std::string& text) { _firmwareRefusal = text; }

private:
    std::ostream& _out;
    Tarvinox::IDeviceStateEvents* _events = nullptr;
    std::string _state = "Running";
    std::string _presetInfo;
    bool _acceptSetIP = true;
    std::string _firmwareRefusal = "not supported by the test device";
};

}  // namespace testdevice
