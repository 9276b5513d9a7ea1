#pragma once

#include <cstdint>

/// Numeric ids of the device settings.
enum SettingId : unsigned int {
    kNoSetting = 0,
    kConfigFileSetting = 3,
    kFolderPathSetting = 4,
    kLogLevelSetting = 5,
    kSyslogSupportSetting = 6,
    kLogPathSetting = 7,
    kLogPrefixSetting = 8,
    kLogSuffixSetting = 9,
    kBroadcastSetting = 10,
    kCommonConfigPathSetting = 11,
    kControllerRootSetting = 12,
    kDescriptorFileSetting = 13,
    kDescriptorDevicePathSetting = 14,
    kDescriptorInterfacesPathSetting = 15,
    kDescriptorNetworkPathSetting = 16,
    kDeviceClassSetting = 17,
    kDeviceDescriptorLocationSetting = 18,
    kDeviceFirmwareVersionSetting = 19,
    kDeviceGuidSetting = 20,
    kDeviceLocationSetting = 21,
    kDeviceNameSetting = 22,
    kDeviceNodeSetting = 23,
    kDeviceProtocolVersionSetting = 24,
    kDeviceRootSetting = 25,
    kDeviceSoftwareVersionSetting = 26,
    kDeviceStateSetting = 27,
    kDeviceVersionSetting = 28,
    kDiscoIntervalSetting = 29,
    kDiscoReplyPortSetting = 30,
    kFirmwareVersionSetting = 31,
    kDevicesPathSetting = 32,
    kEventCategoryFileSetting = 33,
    kEventDefinitionFileSetting = 34,
    kEventLogFileSetting = 35,
    kEventPathSetting = 36,
    kEventSimulationFileSetting = 37,
    kFirmwarePathSetting = 38,
    kFirmwareFileSetting = 39,
    kListenerSetting = 40,
    kSendDiscoAddressSetting = 41,
    kSendDiscoAttemptsSetting = 42,
    kSendDiscoIntervalSetting = 43,
    kManifestFileSetting = 44,
    kModeSetting = 45,
    kPresetsPathSetting = 46,
    kProxySetting = 47,
    kProxyInterfaceSetting = 48,
    kReportPathSetting = 49,
    kScriptPathSetting = 50,
    kSubnetSetting = 51,
    kTlsDhFileSetting = 52,
    kTlsCertFileSetting = 53,
    kTlsKeyFileSetting = 54,
    kTlsLevelSetting = 55,
    kDiskReserveSetting = 56,
    kDiskTotalSetting = 57,
    kLogDaysSetting = 58,
    kLogTotalSetting = 59,
};

/// One device setting: its name, its id and where it may come from besides the command
/// line and the settings file. Null texts mean none.
struct SettingsVar {
    const char* name;
    uint16_t id;
    const char* registryKey;
    const char* environmentVariable;
    const char* defaultValue;  ///< log-level, -prefix and -suffix take the component's
};

/// Every device setting, closed by a record without name and with id 0.
extern const SettingsVar g_SettingsVars[];
