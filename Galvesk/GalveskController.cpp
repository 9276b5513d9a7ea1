// Galvesk as a controller of other devices: the devices of the controller manifest, and
// the console's "update firmware", which sends each target of the firmware manifest its
// files and then "fwupdate" with the manifest's version.
#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <vector>

#include "ConnectionContext.h"
#include "ConsoleText.h"
#include "FWUPDTInfo.h"
#include "FileRoot.h"
#include "Galvesk.h"
#include "GalveskList.h"
#include "IGUIDConnection.h"
#include "ITarvinoxDriver.h"
#include "ModelText.h"
#include "SettingsVars.h"
#include "ShortParameter.h"
#include "TarvinoxStatus.h"

namespace {

/// Message number recorded when the controller manifest cannot be opened.
constexpr int kManifestNotOpened = 8417;
/// The pending connection action of a firmware target.
constexpr int kSendFirmwareAction = 5;
/// Fields of a device line: name, descriptor file, address, subnet mask, GUID.
constexpr std::size_t kDeviceLineFields = 5;

/// Whether the name, address, mask and GUID of a device line (all but its descriptor file)
/// are short texts, as those of a disco reply must be to be kept.
bool ShortFields(const std::vector<std::string>& fields) {
    for (std::size_t field = 0; field < fields.size(); ++field) {
        if (field != 1 && fields[field].size() > Tarvinox::kMaxShortText) return false;
    }
    return true;
}

/// `line` split at every comma, the fields kept as they stand.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type comma = line.find(',', start);
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

}  // namespace

int Galvesk::InitializeControllerDevices() {
    const std::string manifestFile = SettingValue(kManifestFileSetting);
    if (manifestFile.empty()) return kTarvinoxSuccess;
    const std::string devicesFolder =
        JoinPath(SettingValue(kControllerRootSetting), SettingValue(kDevicesPathSetting));
    // Read without waiting on a FIFO, and only a regular file within the bound, beneath
    // the working directory with the devices' folder (Beneath), as the descriptors it
    // names are.
    const Rooted devices = InFolder(devicesFolder);
    const Rooted manifestPlace = Beneath(devicesFolder, manifestFile);
    std::string text;
    const Tarvinox::ModelText::Status read =
        Tarvinox::ModelText::ReadWhole(manifestPlace.root, manifestPlace.path, text);
    std::istringstream manifest(text);
    if (read != Tarvinox::ModelText::Status::kRead) {
        _lastError = kManifestNotOpened;
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kDetail, "TQ8417E Manifest file open failed");
        return kTarvinoxSuccess;
    }
    // The models of all the devices share one total, and the device list and its listing
    // stay bounded however long the manifest.
    std::uint64_t room = kControllerModelBytes;
    std::size_t listed = 0;
    std::string line;
    while (std::getline(manifest, line)) {
        line = ConsoleText::Trim(line);
        if (line.empty()) continue;
        const std::vector<std::string> fields = SplitFields(line);
        if (fields.size() != kDeviceLineFields) {
            TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning, line.c_str());
            continue;
        }
        if (!ShortFields(fields)) {
            TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "TQ8421W Manifest line with an over-long field skipped",
                                             TarvinoxLog::PeerText(line));
            continue;
        }
        if (listed == kMaxControllerDevices) {
            TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "TQ8421W Manifest devices past the limit skipped",
                                             std::to_string(kMaxControllerDevices) + " listed");
            break;
        }
        if (AddControllerDevice(fields[0], devices, devicesFolder, fields[1], fields[2], fields[3], fields[4], room))
            ++listed;
    }
    return kTarvinoxSuccess;
}

bool Galvesk::AddControllerDevice(const std::string& name, const Rooted& devices, const std::string& devicesFolder,
                                  const std::string& descriptor, const std::string& address,
                                  const std::string& subnetMask, const std::string& guid, std::uint64_t& room) {
    Tarvinox::GalveskList device;
    const std::string descriptorPath = JoinPath(devicesFolder, descriptor);
    bool loaded = false;
    try {
        loaded = device.SetDescriptorFile(devices.root, devices.Of(descriptor), room);
    } catch (const std::exception&) {
        // A file that is no descriptor is skipped like one that cannot be opened.
    }
    if (!loaded) {
        // Also a descriptor whose model would pass the total left to the manifest's models.
        LogWithDetail(_log, TarvinoxLog::kWarning, "TQ8418E Descriptor file open failed", descriptorPath.c_str());
        return false;
    }
    device._name = name;
    device._friendlyName = name;
    device.SetIPAddress(address);
    device.SetSubnetMask(subnetMask);
    try {
        device.SetGuid(guid);
    } catch (const std::runtime_error&) {
        // The device is still listed, with the nil GUID it has until one is set.
        LogWithDetail(_log, TarvinoxLog::kWarning, "TQ8420E Device GUID not valid", guid.c_str());
    }
    _driver->GetDeviceList().push_back(device);
    return true;
}

bool Galvesk::ProcessUpdateCommand(std::string& word, std::string& rest) {
    if (word != "update") return false;
    const std::string argument = ConsoleText::FirstWord(rest);
    if (argument != "firmware") return false;
    LogWithDetail(_log, TarvinoxLog::kDetail, "TQ7720I Received firmware update console command", argument.c_str());
    if (_driver == nullptr) return true;
    bool noDevices = false;
    std::string folder;
    std::string firmwareFile;
    RunInLibrary([&] {
        noDevices = _driver->GetDeviceList().empty();
        // The settings are read here, on the IO thread, where a peer's fwupdate may change them.
        folder = SettingValue(kControllerRootSetting);
        const std::string firmwarePath = SettingValue(kFirmwarePathSetting);
        if (!firmwarePath.empty()) folder = JoinPath(folder, firmwarePath);
        firmwareFile = SettingValue(kFirmwareFileSetting);
    });
    if (noDevices) {
        LogWithDetail(_log, TarvinoxLog::kInfo, "TQ7720I 0 known devices", argument.c_str());
        return true;
    }

    const std::string manifestPath = firmwareFile.empty() ? folder : JoinPath(folder, firmwareFile);
    // A writable regular file, read as the other manifests are: a FIFO at its name is not
    // waited on, and a text whose model would not fit the bound is not read. Looked at and
    // read beneath its folder.
    const Rooted manifest = Beneath(folder, firmwareFile);
    const FileRoot::Place place = manifest.root.Locate(manifest.path);
    std::string text;
    if (!place.IsOpen() || ::faccessat(place.Folder(), place.Name().c_str(), W_OK, 0) != 0 ||
        Tarvinox::ModelText::ReadFileIn(place.Folder(), place.Name(), text) != Tarvinox::ModelText::Status::kRead) {
        LogWithDetail(_log, TarvinoxLog::kError, "TQ7723E Unable to open file", manifestPath.c_str());
        return false;
    }
    const auto info = std::make_shared<const FWUPDTInfo>(text);

    std::map<std::string, std::string> sendList;
    for (const FWUPDTFile& file : info->GetFiles())
        sendList.emplace(JoinPath(folder, file.GetName()), JoinPath(file.GetPath(), file.GetName()));

    RunInLibrary([&] {
        // The earlier manifests stay only for the targets still waiting for their version.
        for (auto held = _firmwareManifests.begin(); held != _firmwareManifests.end();) {
            held = _firmwareTargets.count(held->first) != 0 ? std::next(held) : _firmwareManifests.erase(held);
        }
        _firmwareInfo = info;
        std::vector<Tarvinox::GalveskList>& devices = _driver->GetDeviceList();
        for (const std::string& address : info->GetDevices()) {
            auto device = devices.begin();
            while (device != devices.end() && device->GetIPAddressStr() != address) ++device;
            if (device == devices.end()) {
                LogWithDetail(_log, TarvinoxLog::kInfo, "TQ7726E Device not found", address.c_str());
                continue;
            }
            if (_firmwareTargets.emplace(address, sendList).second) _firmwareManifests[address] = info;
            ConnectTo(*device, kSendFirmwareAction, nullptr);
        }
    });
    return true;
}

void Galvesk::SendFirmwareFiles(Tarvinox::ConnectionHandle connection) {
    const Tarvinox::ConnectionContext& context = _driver->GetGUIDConnection()->GetConnectionByHandle(connection);
    if (&context == &Tarvinox::ConnectionContext::Empty) return;
    const auto target = _firmwareTargets.find(context.Connection.peerInfo.GetIPAddressStr());
    if (target == _firmwareTargets.end()) return;
    if (target->second.empty()) {
        // A manifest without files: the target has nothing to wait for.
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "No firmware files to send");
        _firmwareTargets.erase(target);
        SendGoodbye(connection);
        return;
    }
    const auto first = target->second.begin();
    if (!AsyncSendFile(connection, first->first, first->second, 0)) {
        _firmwareTargets.erase(target);
        SendGoodbye(connection);
    }
}

std::string Galvesk::FirmwareTargetVersion(const std::string& address) const {
    const auto manifest = _firmwareManifests.find(address);
    return manifest != _firmwareManifests.end() ? manifest->second->GetVersion() : std::string();
}
