#pragma once

// A program's device state for the service tests: fixed answers that a test may change,
// and a record of every request for new network settings.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "IDeviceState.h"
#include "MacAddress.h"

namespace servicestest {

class RecordingDeviceState : public Tarvinox::IDeviceState {
public:
    /// One SetIPRequest call, as the service passed it.
    struct Request {
        std::string ip;
        std::string subnetMask;
        std::string gateway;
        uint8_t mac[kMacLength];
        bool dhcp;
    };

    std::string GetDeviceState() override { return state; }
    std::string GetPresetInfo() const override { return presetInfo; }
    void SetDeviceStateEventHandler(Tarvinox::IDeviceStateEvents* handler) override { events = handler; }
    bool SetIPRequest(std::string& ip, std::string& subnetMask, std::string& gateway, uint8_t* mac,
                      bool& dhcp) override {
        Request request{ip, subnetMask, gateway, {}, dhcp};
        std::memcpy(request.mac, mac, kMacLength);
        requests.push_back(request);
        if (replaceMac) std::memcpy(mac, newMac, kMacLength);
        return acceptSetIP;
    }
    bool EnterFirmwareUpdateMode(std::string& error, std::string) override {
        error = firmwareError;
        return false;
    }
    /// The text EnterFirmwareUpdateMode refuses with.
    std::string firmwareError = "refused";

    std::string state = "Running";
    std::string presetInfo;
    bool acceptSetIP = true;
    /// When set, SetIPRequest hands back newMac in place of the MAC it was given.
    bool replaceMac = false;
    uint8_t newMac[kMacLength] = {};
    std::vector<Request> requests;
    Tarvinox::IDeviceStateEvents* events = nullptr;
};

}  // namespace servicestest
