#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ConnectionHandle.h"
#include "FileRoot.h"
#include "IDeviceState.h"
#include "IDiscoInfo.h"
#include "IExecCommand.h"
#include "IInterfaceKeyProvider.h"
#include "IOstrelSignals.h"
#include "TarvinoxComponent.h"
#include "TarvinoxEventStore.h"

namespace Tarvinox {
class DiscoveryEvents;
class GalveskList;
class IDeviceStateEvents;
class IDiscoveryService;
class IStorage;
class ITarvinoxDriver;
class MessageSignalData;
}  // namespace Tarvinox
class FWUPDTInfo;

class StopSignals;

/// The device program's one object. This part holds the device settings: the names and
/// ids of the table, where each setting may come from, and how ConfigureSetting checks a
/// value, keeps it in a member and hands it to the log, the driver or the model.
class Galvesk : public Tarvinox::IDiscoInfo,
                public Tarvinox::IDeviceState,
                public Tarvinox::IInterfaceKeyProvider,
                public Tarvinox::IExecCommand,
                public TarvinoxComponent {
public:
    /// Gives the members their start values and names the settings files.
    void Init();

    int CheckVarName(const char* name, unsigned int* id) override;
    /// The component's paths, and every device setting that names a file or a folder.
    bool NamesPath(unsigned int id) const override;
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
    /// The format of the device's own reads and writes of its model.
    static constexpr const char* kModelFormat = "n";
    /// Writes `value` at descriptor-device-path/`leaf` when the model has that parameter;
    /// a model without it is left as it is, and nothing is logged.
    void WriteDeviceModelValue(const char* leaf, const std::string& value, const char* format);

    // --- Identity, model, start-up and shutdown ---------------------------------------
    Galvesk();
    ~Galvesk();
    Galvesk(const Galvesk&) = delete;
    Galvesk& operator=(const Galvesk&) = delete;

    // What discovery is told about the device.
    std::string ClassName() const override;
    /// The model's name, else the device-name value, else the host name.
    std::string InstanceName() override;
    std::string Node() const override;
    std::string DeviceState() const override;
    std::string GUID() const override;
    std::string FirmwareVersion() const override;
    std::string ProtocolVersion() const override;
    std::string ReplyPort() const override;

    /// "listener:status,firmware-version,preset-info", with the listener served.
    std::string GetDeviceState() override;
    std::string GetPresetInfo() const override;
    void SetDeviceStateEventHandler(Tarvinox::IDeviceStateEvents* handler) override;
    /// Takes nothing: the device's address is not its own to change.
    bool SetIPRequest(std::string& ip, std::string& subnetMask, std::string& gateway, uint8_t* mac,
                      bool& dhcp) override;
    /// Every interface has the empty key.
    std::string Key(const char* interfaceName, const char* interfaceVersion) const override;
    /// Answers how many named arguments came.
    bool Execute(const char* path, const std::string& command, const std::map<std::string, std::string>& arguments,
                 std::string& reply) override;

    /// The model served when the descriptor file cannot be opened.
    static const char* const kBuiltInModel;
    /// Makes the model create the elements of its interface list and of each interface's
    /// DNS server lists, at most kMaxListElements in each list.
    void FillNetInterfaceDetails();
    /// The most elements FillNetInterfaceDetails creates in one list.
    static constexpr long kMaxListElements = 64;
    /// The device class as the model holds it.
    void FillConstantsFromDescriptor();

    /// Settings, model and network: 1, or -1 when the device cannot start.
    int Initialize(int argc, char** argv) override;
    int InitializeDevice();
    /// Starts the driver, hands discovery its settings, lists the controller's devices and
    /// then starts the IO and Mainline threads.
    int InitializeNetwork();
    /// Stops the driver and the IO thread.
    int Finalize() override;
    void FinalizeNetwork();
    /// The runtime's report of a connection coming up or going.
    void OnConnection(Tarvinox::IOstrelSignals::ConnectionResult& result);
    /// Reads console lines until a command ends the program or the input ends; then waits
    /// for SIGINT or SIGTERM. Returns when the device is to stop.
    void RunConsole(StopSignals& stopSignals);

    // Parts of the device that start-up, the connection callback and the console call.
    /// One console line: false when the program is to end.
    bool ProcessCommand(std::string& line);
    /// The device's own message handlers.
    void AddMessageHandlers();
    /// The controller's device list, from the controller manifest: at most
    /// kMaxControllerDevices devices, whose descriptor models take kControllerModelBytes in
    /// all; a device line with a name, address, mask or GUID over the short-text bound is
    /// logged and skipped.
    int InitializeControllerDevices();
    static constexpr std::size_t kMaxControllerDevices = 256;
    static constexpr std::uint64_t kControllerModelBytes = 16u * 1024 * 1024;
    /// Store and recall requests of the command interface.
    bool Execute(const char* path, const std::string& command, const std::vector<std::string>& arguments,
                 std::string& reply) override;
    bool EnterFirmwareUpdateMode(std::string& error, std::string arguments) override;

protected:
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
    /// The listener the driver serves, from InitializeNetwork on; a later value waits for
    /// the restart.
    std::string _servedListener;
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
    /// disk-reserve, disk-total, log-days and log-total: a decimal number within its range,
    /// handed to the disk rule and the log.
    int ConfigureDiskSetting(unsigned int id, std::string& value);
    /// The TLS files must exist (any kind of file system object).
    int ConfigureTlsFileSetting(std::string& value, std::string& member, const char* refusal,
                                const char* confirmation);

    // --- Identity, model, start-up and shutdown ---------------------------------------
protected:
    /// `base` and `leaf` joined with a "/" separator, as file system paths join.
    static std::string JoinPath(const std::string& base, const std::string& leaf);
    /// A file or folder galvesk takes from its settings: the folder it is opened beneath,
    /// and its path from there.
    struct Rooted {
        FileRoot root;
        std::string path;
        /// `leaf` beneath the path (a leading "/" of `leaf` taken beneath it too).
        std::string Of(const std::string& leaf) const { return path.empty() ? leaf : path + "/" + leaf; }
    };
    /// Where the folder `folder` lies as its files are opened. Inside the working directory
    /// (FileRoot::Inside), where peers and other programs put files: beneath the working
    /// directory, with `folder` its path there, so that it is resolved in the same step as
    /// each of its files, at each use, never opened by its whole name (links that stay
    /// beneath followed). Otherwise it is the operator's: opened by its name, its path from
    /// there empty.
    static Rooted InFolder(const std::string& folder);
    /// Where the file `leaf` under `base` lies: beneath `base` as InFolder gives it, or, for
    /// an absolute `leaf` (only the operator gives one: the settings file a peer can put
    /// keeps its paths inside), its own folder by its name, and its name.
    static Rooted Beneath(const std::string& base, const std::string& leaf);
    /// Writes the value of each setting the model shows, when it has one, into the model.
    void WriteModelSettings();
    /// Model value at `path` (format "n"): false when the model has none.
    bool ReadModelValue(const std::string& path, std::string& out);
    /// The decimal count the model holds at `path`; 0 when there is none.
    long ReadModelCount(const std::string& path);
    /// The element count of the model's list at `path` (its ".size"), at most
    /// kMaxListElements; a larger one is logged and capped.
    long ReadListSize(const std::string& path);
    /// What a connection made for a console command sends once it is up.
    void RunPendingAction(int action, Tarvinox::ConnectionHandle connection, const std::string& deviceStatePath);
    /// Runs Mainline on the IO thread once a second until Finalize.
    void RunMainlineTicks();

    std::string _descriptorText;
    std::shared_ptr<Tarvinox::DiscoveryEvents> _discoveryEvents;
    std::shared_ptr<std::thread> _ioThread;
    std::shared_ptr<std::thread> _mainlineThread;
    std::string _deviceStatus = "Running";
    std::string _presetInfo;
    Tarvinox::IDeviceStateEvents* _deviceStateEvents = nullptr;
    Tarvinox::ConnectionHandle _putFileConnection = Tarvinox::kNoConnection;
    std::string _putFileName;
    std::string _putFilePath;
    std::string _storePresetPath;
    std::string _recallPresetPath;
    /// By peer address: local file path to remote file path.
    std::map<std::string, std::map<std::string, std::string>> _firmwareTargets;
    uint8_t _macAddress[6] = {};
    bool _dhcp = false;
    std::string _gateway;

private:
    struct StopState;
    std::shared_ptr<StopState> _stop;

    // Protocol message handlers, presets and the console command set.
public:
    /// Writes the whole model into the preset file `name`; false with an error text when
    /// the name is refused or the file cannot be opened.
    bool OnPresetStore(const std::string& name, std::string& result);
    /// Replaces the model by the preset file `name`; false with an error text, and nothing
    /// changed, when the name is refused or the file is missing or no model text.
    bool OnPresetRecall(const std::string& name, std::string& result);
    /// Removes what stores cut short left in the presets folder and its sub-folders.
    void SweepStoreLeftovers();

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

protected:
    /// Sends the console putfile's file on its connection, which just came up.
    void SendConsolePutFile(Tarvinox::ConnectionHandle connection);

private:
    /// One console command: takes the word and the rest, true when it handled the line.
    using ConsoleCommand = bool (Galvesk::*)(std::string& word, std::string& rest);
    static const ConsoleCommand kConsoleCommands[];

    /// Runs `work` on the IO thread and waits for it (at once while there is no driver).
    void RunInLibrary(const std::function<void()>& work);
    /// The model path of `leaf` under the descriptor-device-path value.
    std::string DeviceModelPath(const char* leaf);
    /// device-root/presets-path: the folder preset names are taken beneath.
    std::string PresetsFolder();
    /// device-root/presets-path/`name`.
    std::string PresetFilePath(const std::string& name);
    /// Where the preset `name` lies: its folder, opened beneath the working directory with
    /// the presets' folder (Beneath), and its name there, or those of what a link at its
    /// name leads to beneath (FileRoot::LocateTarget); not open (EXDEV when a part of its
    /// path, or such a link, leads out) when the folder cannot be.
    FileRoot::Place PresetPlace(const std::string& name);
    /// Whether a running file transfer writes the file at `path` and goes on doing so
    /// (one that has for a minute gives way: IFileTransferService::ClaimFile).
    bool IsBeingWritten(const std::string& path);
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
    /// Connects to `device` for the pending `action`, logging `connecting` with its address
    /// when given.
    void ConnectTo(Tarvinox::GalveskList& device, int action, const char* connecting);
    /// Stops the console's putfile and asks the peer to delete what it received.
    void CancelConsolePutFile();
    /// Advances the firmware send of `address` after the reply that ended one file.
    void AdvanceFirmwareTarget(Tarvinox::ConnectionHandle connection, const std::string& address);
    /// A name-taking discovery command: needs the name and broadcast on, then `send`s.
    using DiscoveryRequest = std::function<void(Tarvinox::IDiscoveryService&)>;
    bool SendDiscoveryRequest(std::string& rest, const DiscoveryRequest& send, const char* missing,
                              const char* disabled, const char* sent);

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
    /// device-root/event-path: the folder the event files' settings name files in.
    std::string EventsFolder();

    // Controller devices and firmware update.
public:
    /// "update firmware": sends the firmware manifest's files to each listed target it
    /// names. False when the argument is not "firmware" or the manifest cannot be opened.
    bool ProcessUpdateCommand(std::string& word, std::string& rest);

protected:
    /// Lists a device of the controller manifest, its model (the file `descriptor` beneath
    /// the devices' folder `devices`, named `devicesFolder` in the settings) taking its
    /// weight off `room`; skips it, with a message, when its descriptor cannot be loaded or
    /// its model does not fit `room` (false then), and keeps the nil GUID when `guid` does
    /// not parse.
    bool AddControllerDevice(const std::string& name, const Rooted& devices, const std::string& devicesFolder,
                             const std::string& descriptor, const std::string& address,
                             const std::string& subnetMask, const std::string& guid, std::uint64_t& room);
    /// Starts the firmware send on `connection`, which just came up to a target.
    void SendFirmwareFiles(Tarvinox::ConnectionHandle connection);
    /// The version the target `address` moves to once its files are sent.
    std::string FirmwareTargetVersion(const std::string& address) const;

    std::shared_ptr<const FWUPDTInfo> _firmwareInfo;  ///< the manifest of the last update command
    /// By target address: the manifest that listed it; the next update command lets go of
    /// those whose target no longer waits.
    std::map<std::string, std::shared_ptr<const FWUPDTInfo>> _firmwareManifests;
};
