// The device settings of Galvesk: table lookups, sources, defaults and the checks of
// ConfigureSetting.
#include <arpa/inet.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "DiskRoom.h"
#include "Galvesk.h"
#include "IDiscoveryService.h"
#include "IStorage.h"
#include "ITarvinoxDriver.h"
#include "SettingsVars.h"
#include "TarvinoxStatus.h"

namespace {

/// Message number recorded for an unknown setting name.
constexpr int kInvalidVariableName = 36;

/// Options galvesk adds to the component's: the word, its bit and its setting.
struct DeviceOption {
    // The word is compared whole in FlagArgVars, so "-f" matches while "-fx" falls through to the
    // component's options.
    const char* word;
    // The bits are distinct powers of two, so a new option needs one that no other row here uses.
    unsigned int bit;
    // A setting id, not an option number: the same constants are the cases of StoreArgs, which
    // chooses the setting's name by them.
    unsigned int type;
};

// A row added here needs a matching case in StoreArgs as well; without one, the argument goes on
// to the component's StoreArgs.
const DeviceOption kDeviceOptions[] = {
    {"-f", 8, kFolderPathSetting},
    {"-i", 256, kListenerSetting},
    {"-m", 512, kModeSetting},
};

/// The order in which ConfigureSettings applies the settings before the descriptor
/// location and the listener.
const unsigned int kConfigureOrder[] = {
    kBroadcastSetting, kCommonConfigPathSetting, kControllerRootSetting, kDescriptorFileSetting,
    kDescriptorDevicePathSetting, kDescriptorInterfacesPathSetting, kDescriptorNetworkPathSetting,
    kDeviceClassSetting, kDeviceFirmwareVersionSetting, kDeviceGuidSetting, kDeviceLocationSetting,
    kDeviceNameSetting, kDeviceProtocolVersionSetting, kDeviceRootSetting, kDeviceStateSetting,
    kDeviceVersionSetting, kDiscoIntervalSetting, kDiscoReplyPortSetting, kFirmwareVersionSetting,
    kDevicesPathSetting, kEventCategoryFileSetting, kEventDefinitionFileSetting, kEventLogFileSetting,
    kEventPathSetting, kEventSimulationFileSetting, kFirmwareFileSetting, kFirmwarePathSetting,
    kFolderPathSetting, kManifestFileSetting, kModeSetting, kPresetsPathSetting, kProxySetting,
    kProxyInterfaceSetting, kReportPathSetting, kScriptPathSetting, kSubnetSetting, kSyslogSupportSetting,
    kTlsDhFileSetting, kTlsCertFileSetting, kTlsKeyFileSetting, kTlsLevelSetting, kDiskReserveSetting,
    kDiskTotalSetting, kLogDaysSetting, kLogTotalSetting,
};

/// Configured last: the listener is registered with the subnet configured before it.
const unsigned int kListenerSettings[] = {
    kListenerSetting, kSendDiscoAddressSetting, kSendDiscoAttemptsSetting, kSendDiscoIntervalSetting,
};

/// The settings that name a file or a folder, besides the component's log settings: read
/// from the settings file, which lies where peers put files, they stay inside the working
/// directory.
const unsigned int kPathSettings[] = {
    kFolderPathSetting, kCommonConfigPathSetting, kControllerRootSetting, kDescriptorFileSetting,
    kDeviceDescriptorLocationSetting, kDeviceRootSetting, kDevicesPathSetting, kEventCategoryFileSetting,
    kEventDefinitionFileSetting, kEventLogFileSetting, kEventPathSetting, kEventSimulationFileSetting,
    kFirmwarePathSetting, kFirmwareFileSetting, kManifestFileSetting, kPresetsPathSetting, kReportPathSetting,
    kScriptPathSetting, kTlsDhFileSetting, kTlsCertFileSetting, kTlsKeyFileSetting,
};

/// The settings the device writes into its model.
const unsigned int kModelSettings[] = {
    kDeviceClassSetting, kDeviceDescriptorLocationSetting, kDeviceFirmwareVersionSetting, kDeviceGuidSetting,
    kDeviceLocationSetting, kDeviceNameSetting, kDeviceProtocolVersionSetting, kDeviceSoftwareVersionSetting,
    kDeviceStateSetting, kDeviceVersionSetting, kFirmwareVersionSetting,
};

/// The disk settings: the name, the range and the unit of each. No value turns a bound off:
/// the reserve is at least 1 percent, the totals at least 1 MiB, and 0 earlier days keeps
/// today's file alone.
struct DiskSetting {
    // Searched by ConfigureDiskSetting, which tells the four rows apart by this id.
    unsigned int id;
    const char* name;
    // Both bounds are inclusive and count in the row's own unit; ConfigureDiskSetting turns MiB
    // into bytes after the check.
    unsigned long low;
    unsigned long high;
    // Used for the text of the refusal alone; changing it does not change how the number is
    // scaled.
    const char* unit;
};

// Each id that ConfigureSetting passes to ConfigureDiskSetting must have a row here, since the
// search there uses its result without testing for the end of the table. The upper bound of the
// totals, 1024 * 1024 MiB, is 1 TiB.
const DiskSetting kDiskSettings[] = {
    {kDiskReserveSetting, "disk-reserve", 1, 50, "percent"},
    {kDiskTotalSetting, "disk-total", 1, 1024 * 1024, "MiB"},
    {kLogDaysSetting, "log-days", 0, 3650, "days"},
    {kLogTotalSetting, "log-total", 1, 1024 * 1024, "MiB"},
};

// Serves twice: Init starts with it, and ConfigureSubnetSetting puts it in place of an all-zero
// mask.
const char* const kDefaultSubnet = "255.255.255.0";
// Levels run from 0 to this one; the parsed number is unsigned, so ConfigureTlsLevelSetting tests
// the upper end alone.
constexpr unsigned long kHighestTlsLevel = 3;
// The largest value a uint16_t holds, which is what makes the narrowing cast in
// ConfigureListenerSetting lossless after its check.
constexpr unsigned long kHighestPort = 65535;

}  // namespace

// The component is initialised first, so the values assigned below are the ones that stand when
// both set the same member.
void Galvesk::Init() {
    TarvinoxComponent::Init();
    // The lowest interval that ConfigureSetting accepts for disco-interval, whose range is 20 to
    // 300 seconds.
    _discoInterval = 20;
    _broadcast = true;
    _proxy = false;
    _tlsLevel = 0;
    // A refused subnet value leaves this one for the listener.
    _subnet = kDefaultSubnet;
    _defaultSettingsFile = "Galvesk.conf";
    _defaultAlternateFile = "Galvesk.cfg";
}

// Looks the name up in g_SettingsVars by exact, case-sensitive comparison and delivers the id
// twice, through the pointer and as the result. An unknown name gives kNoSetting in both places,
// so a caller may test either.
int Galvesk::CheckVarName(const char* name, unsigned int* id) {
    // The table has no stored length: a row with a null name ends it, and every loop over
    // g_SettingsVars here relies on that row.
    for (const SettingsVar* var = g_SettingsVars; var->name != nullptr; ++var) {
        if (std::strcmp(var->name, name) == 0) {
            *id = var->id;
            return static_cast<int>(var->id);
        }
    }
    *id = kNoSetting;
    // Set on failure alone; a later successful lookup does not clear it.
    _lastError = kInvalidVariableName;
    LogWithDetail(_log, TarvinoxLog::kError, "TQ1763E Invalid variable name", name);
    return kNoSetting;
}

// Asks the device's own list first and then the component, which knows its log settings. A new
// setting that names a file or folder has to be entered in kPathSettings, or the answer for it is
// left to the component.
bool Galvesk::NamesPath(unsigned int id) const {
    return std::find(std::begin(kPathSettings), std::end(kPathSettings), id) != std::end(kPathSettings) ||
           TarvinoxComponent::NamesPath(id);
}

// Runs the component's pass first, then asks for each table row that has a registry key; a null
// key means the setting cannot come from this source. The value is filed under the setting's name,
// not under the key.
void Galvesk::GetRegistryVars() {
    TarvinoxComponent::GetRegistryVars();
    for (const SettingsVar* var = g_SettingsVars; var->name != nullptr; ++var) {
        if (var->registryKey != nullptr) GetRegistryVar(var->registryKey, var->name);
    }
}

// Works like GetRegistryVars with the environment as the source: rows without a variable name are
// passed over.
void Galvesk::GetEnvVars() {
    TarvinoxComponent::GetEnvVars();
    for (const SettingsVar* var = g_SettingsVars; var->name != nullptr; ++var) {
        if (var->environmentVariable != nullptr) GetEnvVar(var->environmentVariable, var->name);
    }
}

// The device's options are tried before the component's, so a word known to both would be taken as
// the device's.
int Galvesk::FlagArgVars(TarvinoxArg& arg, std::string word) {
    for (const DeviceOption& option : kDeviceOptions) {
        if (word == option.word) return FlagArgVar(option.bit, option.type, arg);
    }
    // The word was taken by value and is not used after the loop, so it can be moved on instead of
    // copied.
    return TarvinoxComponent::FlagArgVars(arg, std::move(word));
}

// Files an argument's text under the setting name that belongs to its type. The value is not
// checked here: a wrong mode or listener is noticed when ConfigureSetting handles it.
int Galvesk::StoreArgs(TarvinoxArg& arg) {
    switch (arg._type) {
    case kFolderPathSetting:
        SetSettingsVar("folder-path", arg._text);
        return kTarvinoxSuccess;
    case kSyslogSupportSetting:
        SetSettingsVar("syslogsupport", arg._text);
        return kTarvinoxSuccess;
    case kListenerSetting:
        SetSettingsVar("listener", arg._text);
        return kTarvinoxSuccess;
    case kModeSetting:
        SetSettingsVar("mode", arg._text);
        return kTarvinoxSuccess;
    default:
        return TarvinoxComponent::StoreArgs(arg);
    }
}

// Sets the component's defaults first, then those of the table. A null default leaves the setting
// without one, which differs from an empty text: that would be set like any other value.
void Galvesk::SetDefaultVars() {
    TarvinoxComponent::SetDefaultVars();
    for (const SettingsVar* var = g_SettingsVars; var->name != nullptr; ++var) {
        if (var->defaultValue != nullptr) SetDefaultVar(var->id, var->name, var->defaultValue);
    }
}

// Finds the row of a setting that is stored as plain text with no check of its value, or returns
// null for settings that need their own handling. A row holds the id, the member to fill, the log
// message and its level, and the leaf in the device model. The table is static, so the returned
// pointer stays valid after the call.
const Galvesk::StoredSetting* Galvesk::FindStoredSetting(unsigned int id) {
    constexpr unsigned int kInfo = TarvinoxLog::kInfo;
    static const StoredSetting kStoredSettings[] = {
        {kFolderPathSetting, &Galvesk::_folderPath, "TQD030I folder-path set to", kInfo, nullptr},
        {kCommonConfigPathSetting, &Galvesk::_commonConfigPath, "TQD030I common-config-path set to", kInfo,
         nullptr},
        {kControllerRootSetting, &Galvesk::_controllerRoot, "TQD030I controller-root set to", kInfo, nullptr},
        {kDescriptorFileSetting, &Galvesk::_descriptorFile, "TQD030I descriptor-file set to", kInfo, nullptr},
        {kDescriptorDevicePathSetting, &Galvesk::_descriptorDevicePath, "TQD030I descriptor-device-path set to",
         kInfo, nullptr},
        {kDescriptorInterfacesPathSetting, &Galvesk::_descriptorInterfacesPath,
         "TQD030I descriptor-interfaces-path set to", kInfo, nullptr},
        {kDescriptorNetworkPathSetting, &Galvesk::_descriptorNetworkPath, "TQD030I descriptor-network-path set to",
         kInfo, nullptr},
        {kDeviceClassSetting, &Galvesk::_deviceClass, "TQD030I device-class set to", kInfo, "classname"},
        {kDeviceDescriptorLocationSetting, &Galvesk::_deviceDescriptorLocation,
         "TQD030I device-descriptorlocation set to", kInfo, "descriptorlocation"},
        {kDeviceFirmwareVersionSetting, &Galvesk::_deviceFirmwareVersion, "TQD030I device-firmwareversion set to",
         kInfo, "firmwareversion"},
        {kDeviceGuidSetting, &Galvesk::_deviceGuid, "TQD030I device-GUID set to", kInfo, "guid"},
        {kDeviceLocationSetting, &Galvesk::_deviceLocation, "TQD030I device-location set to", kInfo, "location"},
        {kDeviceNameSetting, &Galvesk::_deviceName, "TQD030I device-name set to", kInfo, "name"},
        {kDeviceNodeSetting, &Galvesk::_deviceNode, "TQD030I device-node set to", kInfo, nullptr},
        {kDeviceProtocolVersionSetting, &Galvesk::_deviceProtocolVersion, "TQD030I device-protocolversion set to",
         kInfo, "protocolversion"},
        {kDeviceRootSetting, &Galvesk::_deviceRoot, "TQD030I device-root set to", kInfo, nullptr},
        {kDeviceSoftwareVersionSetting, &Galvesk::_deviceSoftwareVersion, "TQD030I device-softwareversion set to",
         kInfo, "softwareversion"},
        {kDeviceStateSetting, &Galvesk::_deviceState, "TQD030I device-state set to", kInfo, "devicestate"},
        {kDeviceVersionSetting, &Galvesk::_deviceVersion, "TQD030I device-version set to", kInfo, "version"},
        {kFirmwareVersionSetting, &Galvesk::_firmwareVersion, "TQD030I firmware-version set to", kInfo, "version"},
        {kDevicesPathSetting, &Galvesk::_devicesPath, "TQD030I devices-path set to", kInfo, nullptr},
        {kEventCategoryFileSetting, &Galvesk::_eventCategoryFile, "TQD030I event-category-file set to", kInfo,
         nullptr},
        {kEventDefinitionFileSetting, &Galvesk::_eventDefinitionFile, "TQD030I event-definition-file set to", kInfo,
         nullptr},
        {kEventLogFileSetting, &Galvesk::_eventLogFile, "TQD030I event-log-file set to", kInfo, nullptr},
        {kEventPathSetting, &Galvesk::_eventPath, "TQD030I event-path set to", kInfo, nullptr},
        {kEventSimulationFileSetting, &Galvesk::_eventSimulationFile, "TQD030I event-simulation-file set to", kInfo,
         nullptr},
        {kFirmwarePathSetting, &Galvesk::_firmwarePath, "TQD030I firmware-path set to", kInfo, nullptr},
        {kFirmwareFileSetting, &Galvesk::_firmwareFile, "TQD030I firmware-file set to", kInfo, nullptr},
        {kSendDiscoAddressSetting, &Galvesk::_sendDiscoAddress, "TQD030I Galvesk::ConfigureSendDiscoAddrSetting",
         TarvinoxLog::kTrace, nullptr},
        {kSendDiscoAttemptsSetting, &Galvesk::_sendDiscoAttempts, nullptr, kInfo, nullptr},
        {kSendDiscoIntervalSetting, &Galvesk::_sendDiscoInterval, nullptr, kInfo, nullptr},
        {kManifestFileSetting, &Galvesk::_manifestFile, "TQD030I manifest-file set to", kInfo, nullptr},
        {kPresetsPathSetting, &Galvesk::_presetsPath, "TQD030I presets-path set to", kInfo, nullptr},
        {kProxyInterfaceSetting, &Galvesk::_proxyInterface, "TQD030I proxy-interface set to", kInfo, nullptr},
        {kReportPathSetting, &Galvesk::_reportPath, "TQD030I report-path set to", kInfo, nullptr},
        {kScriptPathSetting, &Galvesk::_scriptPath, "TQD030I script-path set to", kInfo, nullptr},
    };
    for (const StoredSetting& setting : kStoredSettings) {
        if (setting.id == id) return &setting;
    }
    // Not an error: ConfigureSetting takes null as the sign to go on to its switch.
    return nullptr;
}

// Tries three places in turn: the table of plain text settings, the switch for settings that are
// checked or act on something, and the component for the rest. A setting given a row in the table
// therefore never reaches a case in the switch.
int Galvesk::ConfigureSetting(unsigned int id, std::string& value) {
    if (const StoredSetting* setting = FindStoredSetting(id)) {
        // The row carries a pointer to member, so one assignment serves all the text settings; the
        // member keeps its own copy of the value.
        this->*(setting->member) = value;
        // A null message keeps the setting out of the log, as for the attempts and the interval of
        // sent discovery.
        if (setting->message != nullptr) LogWithDetail(_log, setting->level, setting->message, value.c_str());
        // Rows without a leaf have no place in the model. The member is already set here, so it
        // holds the value even when the model does not take it.
        if (setting->modelLeaf != nullptr) SetModelParamValue(id, setting->modelLeaf, value, kModelFormat);
        return kTarvinoxSuccess;
    }
    switch (id) {
    case kSyslogSupportSetting: {
        // An unreadable value leaves the log's route as it is; start-up goes on.
        bool on = false;
        if (EvaluateBooleanSetting(value, on)) SetSyslogSupport(on);
        return kTarvinoxSuccess;
    }
    case kBroadcastSetting:
        return ConfigureBroadcastSetting(value);
    case kDiscoIntervalSetting: {
        unsigned long seconds = 0;
        if (ConfigureRangeSetting(value, 20, 300, "TQD030E disco-interval must be between 20 and 300 seconds",
                                  "TQD030I disco-interval set to", seconds) == kTarvinoxFailure)
            return kTarvinoxFailure;
        // The range check has limited the number to 300 at most, so the cast to int loses nothing.
        _discoInterval = static_cast<int>(seconds);
        return kTarvinoxSuccess;
    }
    case kDiscoReplyPortSetting: {
        unsigned long port = 0;
        if (ConfigureRangeSetting(value, 1, kHighestPort, "TQD030E disco-reply-port must be between 1 and 65535",
                                  "TQD030I disco-reply-port set to", port) == kTarvinoxFailure)
            return kTarvinoxFailure;
        // The port is kept as the text that was given; the number served for the range check.
        _discoReplyPort = value;
        return kTarvinoxSuccess;
    }
    case kListenerSetting:
        return ConfigureListenerSetting(value);
    case kModeSetting:
        return ConfigureModeSetting(value);
    case kProxySetting:
        return ConfigureProxySetting(value);
    case kSubnetSetting:
        return ConfigureSubnetSetting(value);
    case kTlsDhFileSetting:
        return ConfigureTlsFileSetting(value, _tlsDhFile, "TQD035E Diffie-Hellman Params file not found",
                                       "TQD030I tls-dh-file set to");
    case kTlsCertFileSetting:
        return ConfigureTlsFileSetting(value, _tlsCertFile, "TQD035E Certificate file not found",
                                       "TQD030I tls-cert-file set to");
    case kTlsKeyFileSetting:
        return ConfigureTlsFileSetting(value, _tlsKeyFile, "TQD035E Key file not found",
                                       "TQD030I tls-key-file set to");
    case kTlsLevelSetting:
        return ConfigureTlsLevelSetting(value);
    // The four share one method, which finds the name, range and unit by id in kDiskSettings.
    case kDiskReserveSetting:
    case kDiskTotalSetting:
    case kLogDaysSetting:
    case kLogTotalSetting:
        return ConfigureDiskSetting(id, value);
    default:
        return TarvinoxComponent::ConfigureSetting(id, value);
    }
}

// Applies the settings in a fixed order: the component's, the disk defaults, the list in
// kConfigureOrder, the descriptor location and finally the listener group. The results of the
// single settings are not looked at, so one refused value does not stop those after it.
void Galvesk::ConfigureSettings() {
    TarvinoxComponent::ConfigureSettings();
    // A disk setting refused below leaves these in force, never no bound at all.
    DiskRoom::Device().KeepDefaults();
    for (unsigned int id : kConfigureOrder) ConfigureStoredSetting(id);
    std::string location;
    // The text read here decides only whether the block runs. The location is then built from its
    // three parts, stored back under the setting's name and configured, which fills the member and
    // offers it to the model.
    if (GetSettingsVar(kDeviceDescriptorLocationSetting, location) != 0) {
        ConstructDescriptorLocation(location);
        SetSettingsVar("device-descriptorlocation", location);
        ConfigureSetting(kDeviceDescriptorLocationSetting, location);
    }
    for (unsigned int id : kListenerSettings) ConfigureStoredSetting(id);
}

// Splits the value into address and port and registers them with the driver. "host:8080" gives
// "host" and 8080; "[v6]:8080" gives "v6" and 8080. A value with neither bracket nor colon keeps
// the address and port already held.
int Galvesk::ConfigureListenerSetting(std::string& value) {
    LogWithDetail(_log, TarvinoxLog::kTrace, "TQD030I Galvesk::ConfigureListenerSetting", value.c_str());
    std::string address = _listenerAddress;
    uint16_t port = _listenerPort;
    size_t portStart = std::string::npos;
    bool split = false;
    // Brackets are looked for before colons because a bracketed IPv6 address contains colons
    // itself, and a split at the first one would cut it apart.
    const size_t open = value.find('[');
    if (open != std::string::npos) {
        const size_t close = value.find(']', open + 1);
        // For "[v6]:8080" the brackets are at 0 and 3, so 3 - 0 - 1 = 2 characters are taken.
        // Without a closing bracket the rest of the text is the address and no port is looked for.
        address = value.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        // The search starts at the closing bracket, which skips the colons inside the address.
        const size_t colon = close == std::string::npos ? std::string::npos : value.find(':', close);
        if (colon != std::string::npos) portStart = colon + 1;
        split = true;
    } else if (const size_t colon = value.find(':'); colon != std::string::npos) {
        address = value.substr(0, colon);
        portStart = colon + 1;
        split = true;
    }
    if (split) {
        // A missing port, as in "host:" or "[v6]", becomes 0.
        const unsigned long number =
            portStart == std::string::npos ? 0 : std::strtoul(value.c_str() + portStart, nullptr, 10);
        // Tested before the members are assigned, so a port out of range leaves the previous
        // address and port in place. Unchecked, 70000 would turn into 4464.
        if (number > kHighestPort) {
            // Cut to 16 bits it would name some other port.
            LogWithDetail(_log, TarvinoxLog::kError, "TQD032E Invalid listener setting", value.c_str());
            return kTarvinoxFailure;
        }
        port = static_cast<uint16_t>(number);
    }
    _listenerAddress = address;
    _listenerPort = port;
    // Having no driver counts as a refusal too. The subnet goes along with the address, which is
    // why its setting has to be applied earlier.
    if (_driver == nullptr || !_driver->AddListener(_listenerAddress, _listenerPort, _subnet)) {
        LogWithDetail(_log, TarvinoxLog::kError, "TQD032E Invalid listener setting", value.c_str());
        return kTarvinoxFailure;
    }
    // Reached after the driver has accepted the listener, so a refused text does not replace this
    // one.
    _listener = value;
    LogWithDetail(_log, TarvinoxLog::kInfo, "TQD030I Listener set to", value.c_str());
    return kTarvinoxSuccess;
}

// Parses the level and stores it once it is known to lie between 0 and 3; each refusal returns
// before the member is touched.
int Galvesk::ConfigureTlsLevelSetting(std::string& value) {
    unsigned long level = 0;
    try {
        // Base 0 lets the prefix decide: "2" and "0x2" both give 2. Text that does not start with
        // a number, the empty one included, throws invalid_argument, and a number too large for
        // the type throws out_of_range; both are caught so that a bad setting ends as a failure
        // result.
        level = std::stoul(value, nullptr, 0);
    } catch (const std::invalid_argument&) {
        LogWithDetail(_log, TarvinoxLog::kError, "TQD035E Exception handling tls-level", "stoul");
        return kTarvinoxFailure;
    } catch (const std::out_of_range&) {
        LogWithDetail(_log, TarvinoxLog::kError, "TQD035E Exception handling tls-level", "stoul");
        return kTarvinoxFailure;
    }
    if (level > kHighestTlsLevel) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, "TQD035E Invalid TLS level");
        return kTarvinoxFailure;
    }
    _tlsLevel = static_cast<uint8_t>(level);
    LogWithDetail(_log, TarvinoxLog::kInfo, "TQD030I tls-level set to", value.c_str());
    return kTarvinoxSuccess;
}

// Joins device root, common configuration path and descriptor file, so "root", "conf" and "d.xml"
// give "root/conf/d.xml". It reads the settings, not the members. By the rules of
// std::filesystem::path, an absolute later part replaces what stands before it.
void Galvesk::ConstructDescriptorLocation(std::string& out) {
    out = (std::filesystem::path(SettingValue(kDeviceRootSetting)) / SettingValue(kCommonConfigPathSetting) /
           SettingValue(kDescriptorFileSetting))
              .string();
}

// Lets through the ids listed in kModelSettings alone. A new model setting needs both an entry
// there and a leaf in the table of FindStoredSetting.
void Galvesk::SetModelParamValue(unsigned int id, const char* leaf, std::string& value, const char* format) {
    if (std::find(std::begin(kModelSettings), std::end(kModelSettings), id) == std::end(kModelSettings)) return;
    WriteDeviceModelValue(leaf, value, format);
}

void Galvesk::WriteDeviceModelValue(const char* leaf, const std::string& value, const char* format) {
    // Settings may be configured before there is a storage; the value then stays in the settings,
    // from which WriteModelSettings can write it later.
    if (_storage == nullptr) return;
    const std::string path = DeviceModelPath(leaf);
    // A model without the parameter keeps quiet about it: the built-in model has none
    // under the default device path.
    std::string current;
    // The read is a probe for the parameter's existence, and the value it returns is not used. The
    // empty path is tested first, so the storage is not asked about it.
    if (path.empty() || !_storage->GetValueForPath(path.c_str(), format, current, Tarvinox::kNoConnection)) return;
    _storage->SetValueForPath(path.c_str(), format, value.c_str(), false);
}

// Writes the model's values again from the settings, not from the members, and skips those that
// are not set. The table order matters for device-version and firmware-version, which share the
// leaf "version": the latter is written last.
void Galvesk::WriteModelSettings() {
    for (unsigned int id : kModelSettings) {
        std::string value;
        // The row is used without a null test, so each id in kModelSettings must have one, with a
        // leaf, in the table of FindStoredSetting.
        if (GetSettingsVar(id, value) != 0)
            SetModelParamValue(id, FindStoredSetting(id)->modelLeaf, value, kModelFormat);
    }
}

// The lookup's result is dropped for convenience in expressions. Code that must know whether a
// setting is set calls GetSettingsVar itself, as WriteModelSettings does.
std::string Galvesk::SettingValue(unsigned int id) {
    std::string value;
    GetSettingsVar(id, value);
    return value;
}

int Galvesk::ConfigureBroadcastSetting(std::string& value) {
    // Evaluated into a local variable, so an unreadable value leaves _broadcast unchanged.
    bool on = _broadcast;
    if (!EvaluateBooleanSetting(value, on)) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError,
                                  "TQD035E Setting must be 'yes', 'true', 'on' or 'no', 'false', 'off'");
        return kTarvinoxFailure;
    }
    _broadcast = on;
    // An existing driver is told at once; without one, the member alone holds the choice.
    if (_driver != nullptr) _driver->DoDiscovery(_broadcast);
    // Logs the resulting state, not the text that was given.
    LogWithDetail(_log, TarvinoxLog::kDebug, "TQD030I broadcast set to", _broadcast ? "true" : "false");
    return kTarvinoxSuccess;
}

// Unlike broadcast, an unreadable value is no failure here: the confirmation is left out and the
// call still succeeds.
int Galvesk::ConfigureProxySetting(std::string& value) {
    if (EvaluateBooleanSetting(value, _proxy))
        LogWithDetail(_log, TarvinoxLog::kInfo, "TQD030I proxy set to", value.c_str());
    // Discovery exists once the driver was initialised and takes the role at once; before,
    // start-up hands the role over.
    Tarvinox::IDiscoveryService* discovery = _driver != nullptr ? _driver->GetDiscoveryService() : nullptr;
    if (discovery != nullptr) discovery->SetIsProxy(_proxy);
    return kTarvinoxSuccess;
}

int Galvesk::ConfigureModeSetting(std::string& value) {
    // Exactly these two words are accepted, in lower case. On refusal the detail logged is the
    // mode that stays in force, not the rejected text.
    if (value != "device" && value != "controller") {
        LogWithDetail(_log, TarvinoxLog::kError, "TQ1762E Invalid mode. Choose device or controller mode",
                      _mode.c_str());
        return kTarvinoxFailure;
    }
    _mode = value;
    LogWithDetail(_log, TarvinoxLog::kInfo, "TQD030I mode set to", value.c_str());
    return kTarvinoxSuccess;
}

int Galvesk::ConfigureSubnetSetting(std::string& value) {
    in_addr mask{};
    // inet_pton returns 1 only for a complete dotted IPv4 text, so an empty value or a prefix
    // length such as "24" is refused and the previous subnet stays.
    if (inet_pton(AF_INET, value.c_str(), &mask) != 1) {
        // Refused here rather than as a listener the driver cannot take.
        LogWithDetail(_log, TarvinoxLog::kError, "TQD030E Invalid subnet setting", value.c_str());
        return kTarvinoxFailure;
    }
    // Zero is the same in either byte order, so the mask can be tested without conversion. The log
    // line below shows the text given, even when the default took its place.
    _subnet = mask.s_addr == 0 ? kDefaultSubnet : value;
    LogWithDetail(_log, TarvinoxLog::kInfo, "TQD030I subnet set to", value.c_str());
    return kTarvinoxSuccess;
}

// The bounds are inclusive. The number is handed out even on refusal, so callers use it after
// success alone.
int Galvesk::ConfigureRangeSetting(std::string& value, unsigned long low, unsigned long high, const char* refusal,
                                   const char* confirmation, unsigned long& number) {
    // Base 0 accepts hexadecimal and octal too: "0x1E" is 30. Text with no number gives 0, which
    // both callers refuse because their lower bounds are 20 and 1; a range starting at 0 would
    // need another test.
    number = std::strtoul(value.c_str(), nullptr, 0);
    if (number < low || number > high) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, refusal);
        return kTarvinoxFailure;
    }
    LogWithDetail(_log, TarvinoxLog::kInfo, confirmation, value.c_str());
    return kTarvinoxSuccess;
}

// Checks the value against its row in kDiskSettings, then passes it to the part that enforces it:
// DiskRoom for the reserve and the working total, the log for its days and bytes. A refusal
// changes neither.
int Galvesk::ConfigureDiskSetting(unsigned int id, std::string& value) {
    const DiskSetting* setting = std::find_if(std::begin(kDiskSettings), std::end(kDiskSettings),
                                              [id](const DiskSetting& each) { return each.id == id; });
    // For disk-reserve this reads "TQD030E disk-reserve must be a number between 1 and 50
    // percent", so the message follows the table when a bound changes.
    const std::string refusal = std::string("TQD030E ") + setting->name + " must be a number between " +
                                std::to_string(setting->low) + " and " + std::to_string(setting->high) + " " +
                                setting->unit;
    const std::string confirmation = std::string("TQD030I ") + setting->name + " set to";
    // Decimal digits only: a text that reads as no number is refused, not taken as 0.
    const bool decimal = !value.empty() && value.size() <= 9 && value.find_first_not_of("0123456789") == std::string::npos;
    // Nine digits at most, 999999999, fit even a 32-bit unsigned long, so the conversion cannot
    // overflow. Base 10 is fixed, which makes "010" ten and not eight.
    const unsigned long number = decimal ? std::strtoul(value.c_str(), nullptr, 10) : 0;
    // The digit test has to stand beside the range test: the substitute 0 lies within the range of
    // log-days and would otherwise pass as a real 0.
    if (!decimal || number < setting->low || number > setting->high) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, refusal.c_str());
        return kTarvinoxFailure;
    }
    LogWithDetail(_log, TarvinoxLog::kInfo, confirmation.c_str(), value.c_str());
    // The wide type makes the products below 64-bit: the highest total, 1048576 MiB, is 2 to the
    // power of 40 bytes, which 32 bits cannot hold.
    constexpr std::uintmax_t kMiB = 1024 * 1024;
    switch (id) {
    case kDiskReserveSetting:
        DiskRoom::Device().SetReserve(static_cast<unsigned int>(number));
        break;
    case kDiskTotalSetting:
        // The working directory holds what peers make the device write.
        DiskRoom::Device().SetWorkingTotal(number * kMiB);
        break;
    case kLogDaysSetting:
        _log->_keepDays = static_cast<unsigned int>(number);
        break;
    // Stands for kLogTotalSetting, the one id left of the four; another disk setting would need
    // its own case, or it would change the log's total.
    default:
        _log->_keepBytes = number * kMiB;
        break;
    }
    return kTarvinoxSuccess;
}

// Shared by the three TLS files; the caller passes the member to fill and both messages.
int Galvesk::ConfigureTlsFileSetting(std::string& value, std::string& member, const char* refusal,
                                     const char* confirmation) {
    struct stat status;
    // Tests that the path can be found, without reading the file, so its contents are not judged
    // here. A relative path counts from the working directory, and an empty one fails. The member
    // keeps its former path on failure.
    if (::stat(value.c_str(), &status) != 0) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, refusal);
        return kTarvinoxFailure;
    }
    member = value;
    LogWithDetail(_log, TarvinoxLog::kInfo, confirmation, value.c_str());
    return kTarvinoxSuccess;
}
