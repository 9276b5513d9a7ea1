#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ConnectionHandle.h"

#include "TarvinoxComponent.h"
#include "TarvinoxEventStore.h"

namespace Tarvinox {
class IStorage;
class ITarvinoxDriver;
class MessageSignalData;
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

    // Protocol message handlers, presets and the console command set.
public:
    /// Store and recall by name, for "exec", "store" and "recall" without named arguments:
    /// the handler's result, or false with an error text for a null path or any other
    /// command ("clear" included). The arguments are not used.
    bool Execute(const char* path, const std::string& command, const std::vector<std::string>& arguments,
                 std::string& result);
    /// Writes the whole model into the preset file `name`; false with an error text when
    /// the name is refused or the file cannot be opened.
    bool OnPresetStore(const std::string& name, std::string& result);
    /// Replaces the model by the preset file `name`; false with an error text, and nothing
    /// changed, when the name is refused or the file is missing or no model text.
    bool OnPresetRecall(const std::string& name, std::string& result);
    /// Reports an update's progress as events and takes `version` as the firmware version.
    /// Installs nothing; always true.
    bool EnterFirmwareUpdateMode(std::string& error, std::string version);

    /// Connects the device's handlers to the command words it serves beside the library.
    void AddMessageHandlers();
    void OnEventCommand(Tarvinox::MessageSignalData& data);
    void OnCancelPutFile(Tarvinox::MessageSignalData& data);
    void OnPutFile(Tarvinox::MessageSignalData& data);
    void OnPresetStoreRecall(Tarvinox::MessageSignalData& data);
    void OnClearPreset(Tarvinox::MessageSignalData& data);
    void OnDeviceStateReply(Tarvinox::MessageSignalData& data);
    void OnPresetInfoReply(Tarvinox::MessageSignalData& data);

    /// Starts sending a local file to a connected peer; false when it cannot be set up.
    bool AsyncSendFile(void* connection, const std::string& localPath, const std::string& remotePath,
                       unsigned blockSize);
    /// Sends what a console command left for a connection that just came up: actions 1
    /// (store), 2 (recall), 3 (device state), 4 (putfile) and 6 (cancel putfile). False for
    /// any other action, which is left to its owner.
    bool RunPendingAction(int action, Tarvinox::ConnectionHandle connection);
    /// Forgets a closed connection's part in a console putfile.
    void OnConnectionClosed(Tarvinox::ConnectionHandle connection);

    /// Executes one console line; false only for "exit" and "quit".
    bool ProcessCommand(std::string& line);

protected:
    std::string _deviceStatus = "Running";  ///< "Running", or the operation in progress
    std::string _presetInfo;                ///< file path of the last recalled preset
    Tarvinox::ConnectionHandle _putFileConnection = Tarvinox::kNoConnection;  ///< the console putfile's
    std::string _putFileName;      ///< remote file name of the running console putfile
    std::string _putFilePath;      ///< local file of the console putfile
    std::string _storePresetPath;  ///< preset the console asked other devices to store
    std::string _recallPresetPath; ///< preset the console asked other devices to recall
    /// Files still to send per device address, local path to remote path.
    std::map<std::string, std::map<std::string, std::string>> _firmwareTargets;
    std::string _firmwareUpdateVersion;  ///< the version "fwupdate" announces to the targets

private:
    /// One console command: takes the word and the rest, true when it handled the line.
    using ConsoleCommand = bool (Galvesk::*)(std::string& word, std::string& rest);
    static const ConsoleCommand kConsoleCommands[];

    /// Runs `work` on the IO thread and waits for it (at once while there is no driver).
    void RunInLibrary(const std::function<void()>& work);
    /// The model path of `leaf` under the descriptor-device-path value.
    std::string DeviceModelPath(const char* leaf);
    /// device-root/presets-path/`name`.
    std::string PresetFilePath(const std::string& name);
    /// The address of the listener value.
    std::string OwnAddress();
    /// Raises an event on the device-state path.
    void RaiseDeviceStateEvent(const std::string& value);
    void SendGoodbye(Tarvinox::ConnectionHandle connection);
    /// Asks for a connection to the listed device `address` (not the own address when
    /// `skipOwn`) with `action`; false when no such device is listed.
    bool ConnectToDevice(const std::string& address, int action, bool skipOwn, const char* connecting);
    /// Asks every listed device but this one for a connection with `action`.
    void ConnectToAllDevices(int action, const char* connecting);
    /// Advances the firmware send of `address` after the reply that ended one file.
    void AdvanceFirmwareTarget(Tarvinox::ConnectionHandle connection, const std::string& address);
    bool SendDiscoveryRequest(std::string& rest, const char* word, const char* missing, const char* disabled,
                              const char* sent);

    bool ProcessExitCommand(std::string& word, std::string& rest);
    bool ProcessAddCommand(std::string& word, std::string& rest);
    bool ProcessCancelPutfileCommand(std::string& word, std::string& rest);
    bool ProcessGetCommand(std::string& word, std::string& rest);
    bool ProcessGetconfigCommand(std::string& word, std::string& rest);
    bool ProcessHelpCommand(std::string& word, std::string& rest);
    bool ProcessIdentifyCommand(std::string& word, std::string& rest);
    bool ProcessListCommand(std::string& word, std::string& rest);
    bool ProcessListDevicesCommand();
    bool ProcessListInterfacesCommand();
    bool ProcessListServicesCommand();
    bool ProcessLocateCommand(std::string& word, std::string& rest);
    bool ProcessPutFileCommand(std::string& word, std::string& rest);
    bool ProcessRecallCommand(std::string& word, std::string& rest);
    bool ProcessRemoveCommand(std::string& word, std::string& rest);
    bool ProcessSetCommand(std::string& word, std::string& rest);
    bool ProcessSetconfigCommand(std::string& word, std::string& rest);
    bool ProcessStoreCommand(std::string& word, std::string& rest);
    bool ProcessVersionCommand(std::string& word, std::string& rest);
    bool ProcessSettingNameCommand(std::string& word, std::string& rest);
    bool GetDeviceInformation(std::string& word, std::string& rest);
    /// Store and recall, which differ only in their texts, member and action.
    struct PresetCommandTexts;
    bool ProcessPresetCommand(const PresetCommandTexts& texts, std::string& rest);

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
