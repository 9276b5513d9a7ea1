// Presets and firmware update mode of Galvesk: the positional exec, preset store and
// recall, and the reported progress of a firmware update.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <new>
#include <ostream>
#include <streambuf>
#include <utility>
#include <vector>

#include "ConsoleText.h"
#include "DiskRoom.h"
#include "FileReplacement.h"
#include "FileRoot.h"
#include "Galvesk.h"
#include "IEventSubscriptionService.h"
#include "IFileTransferService.h"
#include "ITarvinoxDriver.h"
#include "JSONStorage.h"
#include "ModelText.h"
#include "SettingsVars.h"

namespace {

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
const char* const kPresetTooLarge = "ERROR: Preset file is too large!! ";
const char* const kNoDiskRoom = "ERROR: Not enough disk space!! ";
const char* const kLeadsOutside = "ERROR: Preset path leads outside!! ";
// As a second transfer of a file in transfer is answered.
const char* const kPresetInTransfer = "ERROR: Already in progress. ";

/// The file a store writes before it takes the preset's name, in the preset's folder. No
/// peer can give this name, as no preset name or peer path holds a control character: no
/// preset a peer stored, and no file a peer is writing, is ever this file. And it is
/// short, so that every preset name the store accepts fits beside it.
const char* const kStoreTemporary = ".\x01" "store";

/// Passes what is written on to a new file, up to a bound and as far as the disk rule gives
/// it room: past either nothing more is written and the stream fails, so that a model whose
/// styled text is far larger than the model (a deep nesting, each line indented by its
/// depth) costs no more than the bound to try, and a store never takes the disk's reserve.
/// What it takes is gathered and written a buffer at a time.
class BoundedFileBuffer : public std::streambuf {
public:
    BoundedFileBuffer(FileReplacement::NewFile& file, std::size_t bound, DiskRoom::Pledge room)
        : _file(file), _left(bound), _room(std::move(room)) {
        _buffer.reserve(kBufferBytes);
    }
    /// Whether something was refused for passing the bound.
    bool Passed() const { return _passed; }
    /// Whether something was refused for want of disk room.
    bool NoRoom() const { return _noRoom; }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        if (_passed || _noRoom || _failed) return 0;
        if (static_cast<std::size_t>(count) > _left) {
            _passed = true;
            return 0;
        }
        if (!_room.Write(static_cast<std::uintmax_t>(count))) {
            _noRoom = true;
            return 0;
        }
        _buffer.insert(_buffer.end(), bytes, bytes + count);
        _left -= static_cast<std::size_t>(count);
        if (_buffer.size() >= kBufferBytes && !Flush()) return 0;
        return count;
    }
    int sync() override { return Flush() ? 0 : -1; }

private:
    static constexpr std::size_t kBufferBytes = 64 * 1024;

    /// Writes what was gathered; false, for good, when the file did not take it.
    bool Flush() {
        if (!_failed && !_buffer.empty()) _failed = !_file.Write(_buffer.data(), _buffer.size());
        _buffer.clear();
        return !_failed;
    }

    FileReplacement::NewFile& _file;
    std::size_t _left;
    DiskRoom::Pledge _room;
    std::vector<char> _buffer;
    bool _passed = false;
    bool _noRoom = false;
    bool _failed = false;
};

/// Why a recall would refuse the model stored in the file `name` in the folder open at
/// `folder`, as it reads and builds it; null when it would take it back.
const char* RecallRefusal(int folder, const std::string& name) {
    std::string text;
    switch (Tarvinox::ModelText::ReadFileIn(folder, name, text)) {
    case Tarvinox::ModelText::Status::kRead:
        return Tarvinox::JSONStorage::IsModelText(std::move(text)) ? nullptr : kPresetInvalid;
    case Tarvinox::ModelText::Status::kTooLarge:
        return kPresetTooLarge;
    case Tarvinox::ModelText::Status::kMissing:
        break;
    }
    return kOpenFailed;
}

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
    const std::string filePath = PresetFilePath(name);
    // A peer's putfile of the preset is not mixed with the store; a reader keeps the file
    // it opened, which the store does not change: it renames a new one over the name.
    if (IsBeingWritten(filePath)) {
        result = kPresetInTransfer;
        return false;
    }
    // The model goes to a new file beside the preset, which takes the preset's name only
    // once all of it is on the disk: a full disk or a write error leaves the old preset
    // whole. What a store cut short left there is the device's own. The preset's folder
    // is opened beneath the working directory, the presets' folder with it, and held: the
    // file is made, read back and renamed there, whatever another program swaps in on the
    // way meanwhile. Through a link at the preset's name that stays beneath, that is the
    // folder and name of what it leads to, and the link stays one.
    const FileRoot::Place place = PresetPlace(name);
    if (!place.IsOpen()) {
        result = place.Error() == EXDEV ? kLeadsOutside : kOpenFailed;
        return false;
    }
    ::unlinkat(place.Folder(), kStoreTemporary, 0);
    // Written through the descriptor that made it, never through a link put in its place.
    FileReplacement::NewFile file(place.Folder(), kStoreTemporary);
    if (!file.IsOpen()) {
        result = kOpenFailed;
        return false;
    }
    _deviceStatus = kStoringPreset;
    RaiseDeviceStateEvent(kStoringPreset);
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kDetail, "TQ7820I Storing current parameter values");
    // A recall refuses a file larger than the bound: the store stops writing there, as it
    // does where the disk rule leaves it no room.
    BoundedFileBuffer bounded(file, Tarvinox::ModelText::kMaxBytes, DiskRoom::Device().Open(filePath));
    std::ostream out(&bounded);
    _storage->Stream(out);
    out.flush();
    // A model that a recall would refuse is not stored as a preset: the old one stays. The
    // preset is replaced only by a file whole on the disk.
    const bool whole = !out.fail() && file.Sync();
    const char* refusal = bounded.Passed()   ? kPresetTooLarge
                          : bounded.NoRoom() ? kNoDiskRoom
                          : whole            ? RecallRefusal(place.Folder(), kStoreTemporary)
                                             : kOpenFailed;
    if (refusal != nullptr || !file.Replace(place.Name())) {
        // The peer must not read the preset as stored; those who heard the store begin
        // hear the state it ended in. The new file goes with `file`.
        LogWithDetail(_log, TarvinoxLog::kError, "TQ7822E Preset not stored", TarvinoxLog::PeerText(filePath).c_str());
        result = refusal != nullptr ? refusal : kOpenFailed;
        _deviceStatus = kRunning;
        RaiseDeviceStateEvent(kRunning);
        return false;
    }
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
    // A file a transfer writes may be half of one preset and half of another; one that a
    // transfer reads is whole.
    if (IsBeingWritten(filePath)) {
        result = kPresetInTransfer;
        return false;
    }
    // The model is replaced in place, so every service keeps a valid storage; a file that
    // holds no model, or one the device cannot hold, leaves everything as it was. The file
    // is weighed before it is read whole and read once; an allocation that fails on the way
    // is answered as a preset too large. Nothing observes the model between the
    // replacement and the status events, which all run on this thread.
    try {
        // Beneath the working directory, the presets' folder with it: a link at the preset's
        // name, or on the way, is followed while it stays beneath, and refused as such when
        // it leads out.
        const FileRoot::Place place = PresetPlace(name);
        if (!place.IsOpen() && place.Error() == EXDEV) {
            result = kLeadsOutside;
            return false;
        }
        std::string text;
        const Tarvinox::ModelText::Status read =
            place.IsOpen() ? Tarvinox::ModelText::ReadFileIn(place.Folder(), place.Name(), text)
                           : Tarvinox::ModelText::Status::kMissing;
        if (read == Tarvinox::ModelText::Status::kMissing) {
            result = kPresetMissing;
            return false;
        }
        if (read == Tarvinox::ModelText::Status::kTooLarge) {
            LogWithDetail(_log, TarvinoxLog::kWarning, "TQ7833W Preset file too large", TarvinoxLog::PeerText(filePath).c_str());
            result = kPresetTooLarge;
            return false;
        }
        if (!static_cast<Tarvinox::JSONStorage*>(_storage)->ReplaceModel(std::move(text))) {
            result = kPresetInvalid;
            return false;
        }
    } catch (const std::bad_alloc&) {
        LogWithDetail(_log, TarvinoxLog::kWarning, "TQ7833W Preset file too large", TarvinoxLog::PeerText(filePath).c_str());
        result = kPresetTooLarge;
        return false;
    }
    _deviceStatus = kRecallingPreset;
    RaiseDeviceStateEvent(kRecallingPreset);
    LogWithDetail(_log, TarvinoxLog::kInfo, "TQ7832I Preset recall completed", TarvinoxLog::PeerText(filePath).c_str());
    WriteDeviceModelValue("presetinfo", filePath, kModelFormat);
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
    WriteDeviceModelValue("fwversion", previous, kModelFormat);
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

std::string Galvesk::PresetsFolder() {
    return JoinPath(SettingValue(kDeviceRootSetting), SettingValue(kPresetsPathSetting));
}

FileRoot::Place Galvesk::PresetPlace(const std::string& name) {
    const Rooted preset = Beneath(PresetsFolder(), name);
    return preset.root.LocateTarget(preset.path);
}

std::string Galvesk::PresetFilePath(const std::string& name) {
    return JoinPath(PresetsFolder(), name);
}

bool Galvesk::IsBeingWritten(const std::string& path) {
    Tarvinox::IFileTransferService* files = _driver->GetFileTransferService();
    if (files == nullptr) return false;
    // The file system names files from the working directory.
    std::filesystem::path local(path);
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    if (local.is_absolute() && !error) local = local.lexically_proximate(here);
    // A transfer that has written the file for a minute gives way: a trickle holds no
    // preset from its store and recall for longer.
    return !files->ClaimFile(local.string().c_str());
}

void Galvesk::SweepStoreLeftovers() {
    // A store cut short (a kill, a power cut) leaves its file under a name no peer can
    // give, see or remove: nothing but this sweep ever removes it. It lies where the preset
    // does, a link at its name followed: beneath the presets' folder, or, when that folder
    // is inside the working directory, wherever beneath the working directory such a link
    // may lead. No link is followed on the way: only folders beneath are swept.
    const Rooted presets = InFolder(PresetsFolder());
    const std::string swept = FileRoot::Inside(PresetsFolder()) ? std::string() : presets.path;
    FileReplacement::Sweep(presets.root, swept, kStoreTemporary, [this](const std::string& path) {
        LogWithDetail(_log, TarvinoxLog::kInfo, "TQ7823I Unfinished preset store removed", path.c_str());
    });
}

void Galvesk::RaiseDeviceStateEvent(const std::string& value) {
    Tarvinox::IEventSubscriptionService* events = _driver->GetEventSubscriptionService();
    if (events == nullptr) return;
    events->RaiseEvent(DeviceModelPath("devicestate").c_str(), value.c_str());
}
