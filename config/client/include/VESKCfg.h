#pragma once

// The identity domain (sink "vesk"): name, location, venue and description, which an
// application may change, the serial number and running version, which it may only read,
// and the device's SSH debug access.

#include <string>

#include "BaseCfgAPI.h"

class VESKCfg : public BaseCfgAPI {
public:
    static constexpr int PARSE_FAILED = -6001;  ///< parseCommand: the reply is no JSON object

    /// What disableSSH does besides stopping the access. Fixed underlying type: another
    /// value is defined and sent as the diagnostic text of rebootStatus.
    enum reboot_device_t : int { NO_REBOOT = 0, REBOOT = 1 };

    /// Registers the keys and refreshes.
    explicit VESKCfg(cmAPI* api);
    /// Sink name "vesk", no bus client, no keys.
    VESKCfg();
    ~VESKCfg() override;

    int buildCommand(std::string& out) override;
    /// 0, or -6001 when the reply is no JSON object.
    int parseCommand(std::string reply) override;
    int refresh() override;

    /// Values as the last refresh left them; the empty text when null.
    std::string getDeviceName();
    std::string getDeviceLocation();
    std::string getVenueName();
    std::string getDeviceDescription();
    std::string getSerialNumber();
    std::string getVersion();

    /// Change one value and send; the outcome shows in the log and the next refresh.
    void setDeviceName(std::string value);
    void setDeviceLocation(std::string value);
    void setVenueName(std::string value);
    void setDeviceDescription(std::string value);
    /// The key's property becomes `value` (the key is added when missing); sendSet().
    int setPropValue(std::string value, std::string key);

    /// Writes `key` (with a line feed appended) as the authorised SSH key and starts the
    /// SSH access. 0, or -1 when the daemon refused.
    int enableSSH(std::string key);
    /// Stops the SSH access; with REBOOT the daemon reboots the device instead. 0 or -1.
    int disableSSH(reboot_device_t mode);
};

/// "no_reboot", "reboot", or a diagnostic text for any other value.
const char* rebootStatus(VESKCfg::reboot_device_t mode);
