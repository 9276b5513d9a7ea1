// Presets and firmware update mode of Galvesk: the positional exec, preset store and
// recall, and the reported progress of a firmware update.
#include <strings.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "ConsoleText.h"
#include "Galvesk.h"
#include "IEventSubscriptionService.h"
#include "ITarvinoxDriver.h"
#include "JSONStorage.h"
#include "SettingsVars.h"

namespace {

const char* const kModelFormat = "n";
const char* const kRunning = "Running";
const char* const kSuccess = "Success";
const char* const kStoringPreset = "Storing-Preset";
const char* const kRecallingPreset = "Recalling-Preset";
const char* const kFirmwareUpdateInProgress = "FWUpdateinprogress";

const char* const kWrongPathName = "ERROR: Wrong Path name/path name empty !! ";
const char* const kWrongCommand = "ERROR: Wrong command !! ";
const char* const kOpenFailed = "ERROR: while opening file !! ";
const char* const kPresetMissing = "ERROR: Preset file doesnot exist!! ";
const char* const kPresetInvalid = "ERROR: Preset file is invalid!! ";

/// The whole word, in any letter case.
bool IsCommand(const std::string& command, const char* word) {
    return strcasecmp(command.c_str(), word) == 0;
}

}  // namespace

bool Galvesk::Execute(const char* path, const std::string& command, const std::vector<std::string>&,
                      std::string& result) {
    if (path == nullptr) {
        result = kWrongPathName;
        return false;
    }
    if (IsCommand(command, "store")) return OnPresetStore(path, result);
    if (IsCommand(command, "recall")) return OnPresetRecall(path, result);
    result = kWrongCommand;
    return false;
}

bool Galvesk::OnPresetStore(const std::string& name, std::string& result) {
    if (!ConsoleText::IsValidPresetName(name)) {
        result = kWrongPathName;
        return false;
    }
    std::ofstream file(PresetFilePath(name), std::ios::out | std::ios::trunc);
    if (!file.is_open()) {
        result = kOpenFailed;
        return false;
    }
    _deviceStatus = kStoringPreset;
    RaiseDeviceStateEvent(kStoringPreset);
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kDetail, "TQ7820I Storing current parameter values");
    _storage->Stream(file);
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kDetail, "TQ7821I Parameter value storing completed");
    RaiseDeviceStateEvent(kSuccess);
    _deviceStatus = kRunning;
    return true;
}

bool Galvesk::OnPresetRecall(const std::string& name, std::string& result) {
    if (!ConsoleText::IsValidPresetName(name)) {
        result = kWrongPathName;
        return false;
    }
    const std::string filePath = PresetFilePath(name);
    std::ifstream file(filePath, std::ios::in | std::ios::binary);
    if (!file.is_open()) {
        result = kPresetMissing;
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    // The model is replaced in place, so every service keeps a valid storage; a text that
    // is no model leaves everything as it was. Nothing observes the model between the
    // replacement and the status events, which all run on this thread.
    if (!static_cast<Tarvinox::JSONStorage*>(_storage)->ReplaceModel(text.str())) {
        result = kPresetInvalid;
        return false;
    }
    _deviceStatus = kRecallingPreset;
    RaiseDeviceStateEvent(kRecallingPreset);
    LogWithDetail(_log, TarvinoxLog::kInfo, "TQ7832I Preset recall completed", filePath.c_str());
    _storage->SetValueForPath(DeviceModelPath("presetinfo").c_str(), kModelFormat, filePath.c_str(), false);
    _presetInfo = filePath;
    result = "Recall Success";
    RaiseDeviceStateEvent(kSuccess);
    _deviceStatus = kRunning;
    return true;
}

bool Galvesk::EnterFirmwareUpdateMode(std::string&, std::string version) {
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "Galvesk::EnterFirmwareUpdateMode");
    _deviceStatus = kFirmwareUpdateInProgress;
    for (int percent = 0; percent <= 100; percent += 10) {
        RaiseDeviceStateEvent(kFirmwareUpdateInProgress + std::to_string(percent));
    }
    const std::string previous = SettingValue(kFirmwareVersionSetting);
    _storage->SetValueForPath(DeviceModelPath("fwversion").c_str(), kModelFormat, previous.c_str(), false);
    _deviceStatus = kRunning;
    RaiseDeviceStateEvent(kSuccess);
    // The settings store and the member GetDeviceState reports both take the new version.
    SetSettingsVar("firmware-version", version);
    _firmwareVersion = version;
    return true;
}

std::string Galvesk::DeviceModelPath(const char* leaf) {
    return JoinPath(SettingValue(kDescriptorDevicePathSetting), leaf);
}

std::string Galvesk::PresetFilePath(const std::string& name) {
    return JoinPath(JoinPath(SettingValue(kDeviceRootSetting), SettingValue(kPresetsPathSetting)), name);
}

void Galvesk::RaiseDeviceStateEvent(const std::string& value) {
    Tarvinox::IEventSubscriptionService* events = _driver->GetEventSubscriptionService();
    if (events == nullptr) return;
    events->RaiseEvent(DeviceModelPath("devicestate").c_str(), value.c_str());
}
