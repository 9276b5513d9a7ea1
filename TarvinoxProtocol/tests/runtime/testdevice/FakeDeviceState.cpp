/*
 * Answers the library from fields held in memory, which the console lines change through the
 * setters.
 */
#include "FakeDeviceState.h"

#include <ostream>

#include "MacAddress.h"

namespace testdevice {

FakeDeviceState::FakeDeviceState(std::ostream& out) : _out(out) {}

std::string FakeDeviceState::GetDeviceState() {
    return _state;
}

std::string FakeDeviceState::GetPresetInfo() const {
    return _presetInfo;
}

void FakeDeviceState::SetDeviceStateEventHandler(Tarvinox::IDeviceStateEvents* handler) {
    // Only stored here; DeviceStateConsole makes the actual report through Events().
    _events = handler;
}

bool FakeDeviceState::SetIPRequest(std::string& ip, std::string& subnetMask, std::string& gateway, uint8_t* mac,
                                   bool& dhcp) {
    // The request is written out but not applied, and the arguments passed by reference keep their
    // values whichever answer is given.
    _out << "setip request mac=" << FormatMac(mac, '-', false, false) << " dhcp=" << (dhcp ? "on" : "off")
         << " ip=" << ip << " subnetmask=" << subnetMask << " gateway=" << gateway << std::endl;
    return _acceptSetIP;
}

bool FakeDeviceState::EnterFirmwareUpdateMode(std::string& error, std::string) {
    error = _firmwareRefusal;
    return false;
}

}  // namespace testdevice
