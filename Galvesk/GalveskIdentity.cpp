// What Galvesk tells the network about itself, and the parameter model it serves: the
// discovery getters, the device state, interface keys, the named exec command, and the
// model built from the descriptor file or the built-in model.
#include <cstdlib>
#include <filesystem>

#include "Galvesk.h"
#include "IStorage.h"
#include "SettingsVars.h"
#include "TarvinoxHost.h"
#include "TarvinoxLog.h"

// Objects nest by name and leaves are marked "param"; keys with a leading dot describe the node
// itself. The names are part of the code's contract: FillConstantsFromDescriptor reads
// configuration/device/classname, and the preset and firmware code writes presetinfo and
// fwversion, so a renamed key must change there too.
const char* const Galvesk::kBuiltInModel = R"({
  ".type": "obj",
  "description": "device",
  "configuration": {
    ".type": "obj",
    "device": {
      ".type": "obj",
      "classname": {".type": "param", "flags": "ro", "type": "string"},
      "descriptorlocation": {".type": "param", "flags": "ro,nvo", "type": "string"},
      "devicestate": {".type": "param", "flags": "ro,nvo", "type": "string"},
      "firmwareversion": {".type": "param", "flags": "ro", "type": "string"},
      "fwversion": {".type": "param", "flags": "ro,nvo", "type": "string"},
      "guid": {".type": "param", "flags": "ro", "type": "string"},
      "location": {".type": "param", "flags": "nvo", "type": "string"},
      "name": {".type": "param", "flags": "nvo", "type": "string"},
      "presetinfo": {".type": "param", "flags": "ro,nvo", "type": "string"},
      "protocolversion": {".type": "param", "flags": "ro", "type": "string"},
      "softwareversion": {".type": "param", "flags": "ro", "type": "string"},
      "version": {".type": "param", "flags": "ro", "type": "string"}
    }
  }
})";

// Serves file paths and model paths alike. "configuration/device" and "name" give
// "configuration/device/name", but an absolute leaf replaces the base entirely, so a model leaf
// must not start with a slash.
std::string Galvesk::JoinPath(const std::string& base, const std::string& leaf) {
    return (std::filesystem::path(base) / leaf).string();
}

// A folder inside the working directory is reached from there, so links are judged against the
// working directory; any other folder becomes its own root, with an empty path.
Galvesk::Rooted Galvesk::InFolder(const std::string& folder) {
    if (FileRoot::Inside(folder)) return Rooted{FileRoot("."), folder};
    return Rooted{FileRoot(folder), std::string()};
}

Galvesk::Rooted Galvesk::Beneath(const std::string& base, const std::string& leaf) {
    const std::filesystem::path path(leaf);
    // An absolute leaf ignores `base`: "/data/a.json" gives the root "/data" and the path
    // "a.json".
    if (path.is_absolute()) return Rooted{FileRoot(path.parent_path().string()), path.filename().string()};
    Rooted rooted = InFolder(base);
    // Only the path grows by the leaf; the root chosen by InFolder stays.
    rooted.path = rooted.Of(leaf);
    return rooted;
}

std::string Galvesk::ClassName() const { return _deviceClass; }

// Asks the model, then the settings, then the host, and stops at the first that reports a value.
// Nothing is cached, so a name changed in the model shows at the next call.
std::string Galvesk::InstanceName() {
    std::string name;
    if (ReadModelValue(JoinPath(_descriptorDevicePath, "name"), name)) return name;
    // Here a non-zero result means the setting was found.
    if (GetSettingsVar(kDeviceNameSetting, name) != 0) return name;
    return Tarvinox::TarvinoxHost().Name();
}

std::string Galvesk::Node() const { return _deviceNode; }

std::string Galvesk::DeviceState() const { return _deviceState; }

std::string Galvesk::GUID() const { return _deviceGuid; }

// Reports _deviceVersion; the version that EnterFirmwareUpdateMode sets is _firmwareVersion, which
// GetDeviceState reports.
std::string Galvesk::FirmwareVersion() const { return _deviceVersion; }

std::string Galvesk::ProtocolVersion() const { return _deviceProtocolVersion; }

std::string Galvesk::ReplyPort() const { return _discoReplyPort; }

std::string Galvesk::GetDeviceState() {
    // A listener set at run time is served only after a restart.
    const std::string& listener = _servedListener.empty() ? _listener : _servedListener;
    // One colon, then commas: status "Running", firmware "1.2" and preset "presets/a" give
    // "<listener>:Running,1.2,presets/a". Peers receive this text, so the order of its parts must
    // stay.
    const std::string state = listener + ":" + _deviceStatus + "," + _firmwareVersion + "," + _presetInfo;
    LogWithDetail(_log, TarvinoxLog::kDetail, "TQ7782I Sending device state", state.c_str());
    return state;
}

std::string Galvesk::GetPresetInfo() const { return _presetInfo; }

void Galvesk::SetDeviceStateEventHandler(Tarvinox::IDeviceStateEvents* handler) { _deviceStateEvents = handler; }

bool Galvesk::SetIPRequest(std::string&, std::string&, std::string&, uint8_t*, bool&) { return true; }

std::string Galvesk::Key(const char*, const char*) const { return std::string(); }

// The overload for named arguments only counts them: two give "There were 2 named params." Store
// and recall go through the overload that takes a vector.
bool Galvesk::Execute(const char*, const std::string&, const std::map<std::string, std::string>& arguments,
                      std::string& reply) {
    reply = "There were " + std::to_string(arguments.size()) + " named params.";
    return true;
}

// Without a storage it returns false and leaves `out` untouched, so callers may ask before a model
// exists.
bool Galvesk::ReadModelValue(const std::string& path, std::string& out) {
    if (_storage == nullptr) return false;
    return _storage->GetValueForPath(path.c_str(), kModelFormat, out, Tarvinox::kNoConnection);
}

// A missing value and text without a leading number both count as 0, and "12abc" as 12. A number
// too large for long becomes LONG_MAX, which ReadListSize then caps.
long Galvesk::ReadModelCount(const std::string& path) {
    std::string count;
    if (!ReadModelValue(path, count)) return 0;
    return std::strtol(count.c_str(), nullptr, 10);
}

void Galvesk::FillConstantsFromDescriptor() {
    std::string className;
    ReadModelValue("configuration/device/classname", className);
    _deviceClass = className;
}

// Only the upper end is bounded: a negative count passes through, and the callers' loops then run
// zero times. The warning spells out its limit, so it must change together with kMaxListElements.
long Galvesk::ReadListSize(const std::string& path) {
    const long count = ReadModelCount(JoinPath(path, ".size"));
    if (count <= kMaxListElements) return count;
    // A host has few interfaces, and an interface few DNS servers: a larger count is no
    // description of one, and would cost seconds and memory to build.
    LogWithDetail(_log, TarvinoxLog::kWarning, "TQD006W Descriptor list size capped at 64", path.c_str());
    return kMaxListElements;
}

// Turns the counts stored under ".size" into numbered elements. An interface count of 2 adds
// elements 0 and 1, then reads the DNS list sizes beneath each. With the cap at 64, that is at
// most 64 x 2 x 64 = 8192 server entries.
void Galvesk::FillNetInterfaceDetails() {
    if (_storage == nullptr) return;
    std::string interfaces = _descriptorInterfacesPath;
    const long count = ReadListSize(interfaces);
    for (long i = 0; i < count; ++i) {
        // The element is added before the lists beneath it are read and extended.
        _storage->AddPath(interfaces, static_cast<int>(i));
        const std::string element = interfaces + "/" + std::to_string(i);
        for (const char* list : {"ipv4/dnsserver", "ipv6/dnsserver"}) {
            std::string servers = JoinPath(element, list);
            const long serverCount = ReadListSize(servers);
            for (long j = 0; j < serverCount; ++j) _storage->AddPath(servers, static_cast<int>(j));
        }
    }
}
