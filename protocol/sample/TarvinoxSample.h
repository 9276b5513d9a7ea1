#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "IDeviceState.h"
#include "IDiscoInfo.h"
#include "IExecCommand.h"
#include "IInterfaceKeyProvider.h"
#include "JSONStorage.h"

namespace Tarvinox {

class DiscoveryEvents;
class IDeviceStateEvents;
class MessageSignalData;

/// The sample device: one object that is at once the device the library calls back and
/// the parameter storage it serves. The model comes from a file; the device's facts are
/// the values under "/configuration/device". After Run the library works on an IO thread
/// of the sample's own, and every call into the object comes from that thread.
class TarvinoxSample : public IDeviceState,
                       public IDiscoInfo,
                       public IExecCommand,
                       public IInterfaceKeyProvider,
                       public JSONStorage {
public:
    /// The folder of the device's facts in the model.
    static const char* const kDeviceFolder;  ///< "/configuration/device"
    /// The answer of every command.
    static const char* const kCommandCompleted;  ///< "command completed"

    /// Obtains the process's driver; nothing runs yet.
    TarvinoxSample();
    /// Stops the driver, waits for the IO thread, then releases everything.
    ~TarvinoxSample() override;
    TarvinoxSample(const TarvinoxSample&) = delete;
    TarvinoxSample& operator=(const TarvinoxSample&) = delete;

    /// Loads the model from `file` and serves it as device `name` on `ip`:`port` (the low
    /// 16 bits of the decimal port text). True once the device runs; false, with the
    /// reason written, when the file cannot be read, the port is no decimal number, or
    /// the library refuses the listener or cannot start.
    bool Run(const char* name, const char* guid, const char* mac, const char* subnet, const char* gateway,
             const char* ip, const char* port, const char* file);

    // IDeviceState
    std::string GetDeviceState() override;
    /// No presets: always empty.
    std::string GetPresetInfo() const override;
    void SetDeviceStateEventHandler(IDeviceStateEvents* handler) override;
    /// Takes nothing and says yes.
    bool SetIPRequest(std::string& ip, std::string& subnetMask, std::string& gateway, uint8_t* mac,
                      bool& dhcp) override;
    /// Refused: "Firmware update not supported".
    bool EnterFirmwareUpdateMode(std::string& error, std::string arguments) override;

    // IDiscoInfo: the model's values under kDeviceFolder, empty when missing.
    std::string ClassName() const override;
    std::string InstanceName() override;
    std::string Node() const override;
    std::string DeviceState() const override;
    std::string GUID() const override;
    std::string FirmwareVersion() const override;
    std::string ProtocolVersion() const override;
    /// Always "4197".
    std::string ReplyPort() const override;

    // IExecCommand: every command completes.
    bool Execute(const char* path, const std::string& command, const std::vector<std::string>& arguments,
                 std::string& reply) override;
    bool Execute(const char* path, const std::string& command, const std::map<std::string, std::string>& arguments,
                 std::string& reply) override;

    // IInterfaceKeyProvider: the sample has no command interfaces.
    std::string Key(const char* interfaceName, const char* interfaceVersion) const override;

    // IStorage
    /// The model's value at `path`; false, with `value` unchanged, when the model refuses
    /// the path.
    bool GetValueForPath(const char* path, const char* format, std::string& value, void* context) override;
    /// Writes `value` (null: empty) at `path`. A refusal writes "Unable to set path P to
    /// value V" to standard output (a write-only parameter's value as "***") and returns
    /// false.
    bool SetValueForPath(const char* path, const char* format, const char* value, bool checkReadOnly) override;

    /// The value `name` under kDeviceFolder, or empty when missing.
    std::string GetDeviceParamValue(const std::string& name) const;
    /// Writes the value `name` under kDeviceFolder; false when refused.
    bool SetDeviceParamValue(const std::string& name, const std::string& value);

    /// The settings "ip", "port" and "subnet"; false for any other name.
    bool GetDeviceSetting(const std::string& name, std::string& value) const;
    bool SetDeviceSetting(const std::string& name, const std::string& value);

    /// Runs a device command: the sample only answers "command completed".
    std::string RunDeviceCommand(const std::string& path, const std::string& command, const std::string& arguments);

    /// Reads the optional "proxy" and "metric" of a received probe; the library answers
    /// the probe itself.
    void OnProbe(MessageSignalData& data);
    /// "proxy" and "metric" of the last probe read by OnProbe (empty when absent).
    const std::string& LastProbeProxy() const { return _probeProxy; }
    const std::string& LastProbeMetric() const { return _probeMetric; }

    /// Builds the model from the file's text. False, writing "can't read FILE", when the
    /// file cannot be opened, and "too large a model: FILE" when its model would take more
    /// than ModelText::kMaxBytes.
    bool LoadModel(const char* file);

private:
    /// The member that holds the setting `name`, or null for a name that is not a setting.
    static std::string TarvinoxSample::*Setting(const std::string& name);
    /// Steps after a successful InitDriver: own endpoint record, discovery, command
    /// interface, callbacks, then the IO thread.
    void StartServices(const char* mac, const char* subnet, const char* gateway, const char* ip, uint16_t port);

    IDeviceStateEvents* _deviceStateEvents;
    std::string _ip;
    std::string _port;
    std::string _subnet;
    std::string _probeProxy;
    std::string _probeMetric;
    std::shared_ptr<DiscoveryEvents> _discoveryEvents;
    std::shared_ptr<std::thread> _ioThread;
};

}  // namespace Tarvinox
