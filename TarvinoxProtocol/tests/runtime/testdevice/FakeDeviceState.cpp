#include "FakeDeviceState.h"

namespace testdevice {

std::string FakeDeviceState::GetDeviceState() {
    return "Running";
}

std::string FakeDeviceState::GetPresetInfo() const {
    return std::string();
}

void FakeDeviceState::SetDeviceStateEventHandler(Tarvinox::IDeviceStateEvents* handler) {
    _events = handler;
}

bool FakeDeviceState::SetIPRequest(std::string&, std::string&, std::string&, uint8_t*, bool&) {
    return false;
}

bool FakeDeviceState::EnterFirmwareUpdateMode(std::string& error, std::string) {
    error = "not supported by the test device";
    return false;
}

}  // namespace testdevice
