#pragma once

#include <cstdint>
#include <string>

#include "TarvinoxComponent.h"
#include "TarvinoxEventStore.h"

namespace Tarvinox {
class IStorage;
class ITarvinoxDriver;
}  // namespace Tarvinox

/// The device program's one object. This part holds the device settings: the names and
/// ids of the table, where each setting may come from, and how ConfigureSetting checks a
/// value, keeps it in a member and hands it to the log, the driver or the model.
class Galvesk : public TarvinoxComponent {
public:
    /// Gives the members their start values and names the settings files.
    void Init();

    int CheckVarName(const char* name, unsigned int* id) override;
    void GetRegistryVars() override;
    void GetEnvVars() override;
    /// Adds -f (folder-path), -i (listener) and -m (mode) to the component's options.
    int FlagArgVars(TarvinoxArg& arg, std::string word) override;
    int StoreArgs(TarvinoxArg& arg) override;
    void SetDefaultVars() override;
    /// Checks one setting and applies it: 1, or -1 (after a level-1 message) when the
    /// value is refused and the member keeps its value.
    int ConfigureSetting(unsigned int id, std::string& value) override;
    /// Applies every stored setting; the subnet comes before the listener, which is
    /// registered with it.
    void ConfigureSettings() override;

    /// Splits "address:port" or "[address]:port", registers it with the driver and keeps
    /// it when the driver accepts it.
    int ConfigureListenerSetting(std::string& value);
    /// Takes 0 to 3, in any base notation.
    int ConfigureTlsLevelSetting(std::string& value);

    /// The descriptor file path: device-root, common-config-path and descriptor-file.
    void ConstructDescriptorLocation(std::string& out);
    /// Writes `value` into the model at descriptor-device-path/`leaf`, for the settings
    /// the model shows, once there is a model.
    void SetModelParamValue(unsigned int id, const char* leaf, std::string& value, const char* format);

protected:
    ~Galvesk() = default;

    /// The stored value of a setting; empty when it has none.
    std::string SettingValue(unsigned int id);

    Tarvinox::ITarvinoxDriver* _driver = nullptr;  ///< the protocol driver, once created
    Tarvinox::IStorage* _storage = nullptr;        ///< the parameter model, once built

    std::string _folderPath;
    bool _broadcast = false;
    std::string _commonConfigPath;
    std::string _controllerRoot;
    std::string _descriptorFile;
    std::string _descriptorDevicePath;  ///< model path of the device object
    std::string _descriptorInterfacesPath;
    std::string _descriptorNetworkPath;
    std::string _deviceClass;
    std::string _deviceDescriptorLocation;
    std::string _deviceFirmwareVersion;
    std::string _deviceGuid;
    std::string _deviceLocation;
    std::string _deviceName;
    std::string _deviceNode;
    std::string _deviceProtocolVersion;
    std::string _deviceRoot;
    std::string _deviceSoftwareVersion;
    std::string _deviceState;
    std::string _deviceVersion;
    int _discoInterval = 0;  ///< seconds
    std::string _discoReplyPort;
    std::string _firmwareVersion;
    std::string _devicesPath;
    std::string _eventCategoryFile;
    std::string _eventDefinitionFile;
    std::string _eventLogFile;
    std::string _eventPath;
    std::string _eventSimulationFile;
    std::string _firmwarePath;
    std::string _firmwareFile;
    std::string _listener;  ///< the last value the driver accepted
    std::string _listenerAddress;
    uint16_t _listenerPort = 0;
    std::string _sendDiscoAddress;
    std::string _sendDiscoAttempts;
    std::string _sendDiscoInterval;
    std::string _manifestFile;
    std::string _mode;
    std::string _presetsPath;
    bool _proxy = false;
    std::string _proxyInterface;
    std::string _reportPath;
    std::string _scriptPath;
    std::string _subnet;
    std::string _tlsDhFile;
    std::string _tlsCertFile;
    std::string _tlsKeyFile;
    uint8_t _tlsLevel = 0;

private:
    /// A setting that is only kept: its member, its confirmation and its model leaf.
    struct StoredSetting {
        unsigned int id;
        std::string Galvesk::*member;
        const char* message;    ///< confirmation, null for none
        unsigned int level;     ///< of the confirmation
        const char* modelLeaf;  ///< null when the model does not show it
    };
    static const StoredSetting* FindStoredSetting(unsigned int id);

    int ConfigureBroadcastSetting(std::string& value);
    int ConfigureProxySetting(std::string& value);
    int ConfigureModeSetting(std::string& value);
    int ConfigureSubnetSetting(std::string& value);
    /// disco-interval and disco-reply-port: a number in [low, high], any base notation.
    int ConfigureRangeSetting(std::string& value, unsigned long low, unsigned long high, const char* refusal,
                              const char* confirmation, unsigned long& number);
    /// The TLS files must exist (any kind of file system object).
    int ConfigureTlsFileSetting(std::string& value, std::string& member, const char* refusal,
                                const char* confirmation);

    // Device events: the three event files, the event store and the periodic step that
    // raises the simulated events.
public:
    /// Read the event categories, definitions and simulations files into the event store.
    /// Always 1: a missing file leaves its part empty, a bad line is logged and skipped.
    int InitializeDeviceEventCategories();
    int InitializeDeviceEventDescriptors();
    int InitializeDeviceEventSimulations();
    /// Schedules each simulation on its first run; on later runs raises, with the value
    /// "Running", each one with an event path whose due time has come, and moves its due
    /// time on by one interval.
    int Mainline() override;

protected:
    TarvinoxEventStore _eventStore;
    bool _simulationsEnabled = true;

private:
    /// device-root / event-path / the file named by `setting`.
    std::string EventFilePath(unsigned int setting);
};
