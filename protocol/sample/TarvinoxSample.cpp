/*
 * Loads a JSON model from a file and serves it as one device, passing this object to the driver
 * for its callbacks. Run goes from the model to the listener, then to the device's own facts and
 * the driver, and starts the IO thread last; the destructor destroys the driver and then joins
 * that thread. Facts such as the name and guid have no members here: they are read and written in
 * the model by path. The listener settings and the last probe's values are plain members outside
 * the model.
 */
#include "TarvinoxSample.h"

#include <exception>
#include <iostream>

#include "BadPathException.h"
#include "ConnectionHandle.h"
#include "DiscoveryEvents.h"
#include "IDiscoveryService.h"
#include "IOstrelSignals.h"
#include "ITarvinoxDriver.h"
#include "Message.h"
#include "MessageSignalData.h"
#include "ModelText.h"
#include "NetworkInfo.h"
#include "ShownValue.h"
#include "TarvinoxLog.h"

namespace Tarvinox {

const char* const TarvinoxSample::kDeviceFolder = "/configuration/device";
const char* const TarvinoxSample::kCommandCompleted = "command completed";

namespace {

const char* const kRunningState = "Running";
const char* const kReplyPort = "4197";
const char* const kFirmwareUpdateRefused = "Firmware update not supported";

/// The low 16 bits of a decimal number text, so "70000" gives 4464; false for an empty
/// text or one with anything but digits.
bool ReadPort(const char* text, uint16_t& port) {
    const std::string digits = text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    uint16_t value = 0;
    // Cutting to 16 bits at every digit gives the same result as cutting the whole number once, so
    // a text of any length works. For "70000" the value goes 7, 70, 700, 7000, and then 70000 -
    // 65536 = 4464.
    for (const char digit : digits) value = static_cast<uint16_t>(value * 10 + (digit - '0'));
    port = value;
    return true;
}

/// The value of a received parameter, or empty when the message carries none.
std::string ParameterText(const Message& message, const char* name) {
    return HasValue(message, name) ? message.GetParameter(name) : "";
}

std::string JoinArguments(const std::vector<std::string>& arguments) {
    std::string text;
    // The blank depends on the text so far, not on the position: {"", "a"} gives "a", while {"a",
    // "", "b"} gives "a", two blanks and "b".
    for (const std::string& argument : arguments) text += (text.empty() ? "" : " ") + argument;
    return text;
}

std::string JoinArguments(const std::map<std::string, std::string>& arguments) {
    std::string text;
    // A std::map iterates in key order, so the pairs come out sorted by name: b=2 and a=1 give
    // "a=1 b=2".
    for (const auto& [name, value] : arguments) text += (text.empty() ? "" : " ") + name + "=" + value;
    return text;
}

}  // namespace

TarvinoxSample::TarvinoxSample() : _deviceStateEvents(nullptr) { _driver = CreateDriver(); }

TarvinoxSample::~TarvinoxSample() {
    _driver = nullptr;
    // Ends the driver's Run on the IO thread (peers are told goodbye first).
    DestroyDriver();
    // The join has to follow DestroyDriver, which ends the work the thread is doing; the other way
    // round it would wait for a thread still running. The pointer is null when Run was never
    // called or failed before StartServices.
    if (_ioThread && _ioThread->joinable()) _ioThread->join();
}

bool TarvinoxSample::Run(const char* name, const char* guid, const char* mac, const char* subnet,
                         const char* gateway, const char* ip, const char* port, const char* file) {
    // The model comes first because the facts written further down go into it. Up to the listener
    // a failure leaves both settings and facts unwritten.
    if (!LoadModel(file)) return false;
    uint16_t portNumber = 0;
    if (!ReadPort(port, portNumber)) {
        std::cout << "Invalid port " << port << std::endl;
        return false;
    }
    // The library writes why it refuses the listener.
    if (!_driver->AddListener(ip, portNumber, subnet)) return false;
    std::cout << "TarvinoxSample::Run - Listener added\n"
              << "IP Address:  " << ip << "\n"
              << "Subnet Mask: " << subnet << "\n"
              << "Port:        " << portNumber << std::endl;
    SetDeviceSetting("ip", ip);
    // The setting holds the number in use, not the text given: "70000" is stored as "4464".
    SetDeviceSetting("port", std::to_string(portNumber));
    SetDeviceSetting("subnet", subnet);

    // These writes come before InitDriver, so the model already holds the facts when the driver
    // gets this object. A model without one of these values refuses the write, which prints a
    // message but does not stop Run.
    SetDeviceParamValue("guid", guid);
    SetDeviceParamValue("name", name);
    SetDeviceParamValue("devicestate", kRunningState);

    // The library writes why the transport could not start.
    if (!_driver->InitDriver(this, this, this, nullptr)) return false;
    StartServices(mac, subnet, gateway, ip, portNumber);
    std::cout << "TarvinoxSample::Run - Tarvinox started" << std::endl;
    return true;
}

void TarvinoxSample::StartServices(const char* mac, const char* subnet, const char* gateway, const char* ip,
                                   uint16_t port) {
    NetworkInfo& local = _driver->GetLocalNetworkInfo();
    local.SetIPAddress(ip);
    local.SetPortNo(port);
    local.SetMACAddress(mac);
    local._dhcpEnabled = false;
    local.SetGateway(gateway);
    local.SetSubnetMask(subnet);

    // The driver gets only a raw pointer to this object. The member keeps it alive until the
    // destructor's body has destroyed the driver and joined the IO thread, since members are
    // released after the body.
    _discoveryEvents = std::make_shared<DiscoveryEvents>(_log, true, kNoConnection, kNoConnection, kDeviceFolder,
                                                         this, this, _driver);
    _driver->InitDiscoveryService(_discoveryEvents.get());
    _driver->DoDiscovery(true);
    _driver->CreateCommandInterface({}, this, this);
    _driver->SetConnectionCallback([](IOstrelSignals::ConnectionResult&) {});
    // The handler captures this object by address, which stays valid because the class cannot be
    // copied and its destructor joins the IO thread before the members go.
    _driver->GetDiscoveryService()->AddMessageHandler("probe", [this](MessageSignalData& data) { OnProbe(data); });

    // Last, so that the endpoint record, discovery and the handlers are all set before the thread
    // begins to work with them.
    _ioThread = StartDriverThread(_driver);
}

bool TarvinoxSample::LoadModel(const char* file) {
    std::string text;
    switch (ModelText::ReadFile(file, text)) {
    case ModelText::Status::kMissing:
        std::cout << "can't read " << file << std::endl;
        return false;
    case ModelText::Status::kTooLarge:
        std::cout << "too large a model: " << file << std::endl;
        return false;
    case ModelText::Status::kRead:
        break;
    }
    // Reached only after a full read; a failed load returns earlier and leaves the model held
    // before in place.
    _model = std::make_shared<JsonModelCaseInsensitive>(text);
    return true;
}

// Reads the same model value as DeviceState, so both interfaces report one state.
std::string TarvinoxSample::GetDeviceState() { return GetDeviceParamValue("devicestate"); }

std::string TarvinoxSample::GetPresetInfo() const { return ""; }

void TarvinoxSample::SetDeviceStateEventHandler(IDeviceStateEvents* handler) { _deviceStateEvents = handler; }

bool TarvinoxSample::SetIPRequest(std::string&, std::string&, std::string&, uint8_t*, bool&) { return true; }

bool TarvinoxSample::EnterFirmwareUpdateMode(std::string& error, std::string) {
    error = kFirmwareUpdateRefused;
    return false;
}

std::string TarvinoxSample::ClassName() const { return GetDeviceParamValue("classname"); }

std::string TarvinoxSample::InstanceName() { return GetDeviceParamValue("name"); }

std::string TarvinoxSample::Node() const { return GetDeviceParamValue("node"); }

std::string TarvinoxSample::DeviceState() const { return GetDeviceParamValue("devicestate"); }

std::string TarvinoxSample::GUID() const { return GetDeviceParamValue("guid"); }

std::string TarvinoxSample::FirmwareVersion() const { return GetDeviceParamValue("version"); }

std::string TarvinoxSample::ProtocolVersion() const { return GetDeviceParamValue("protocolversion"); }

std::string TarvinoxSample::ReplyPort() const { return kReplyPort; }

bool TarvinoxSample::Execute(const char* path, const std::string& command, const std::vector<std::string>& arguments,
                             std::string& reply) {
    // A null path becomes the empty text, because a std::string must not be built from a null
    // pointer.
    reply = RunDeviceCommand(path != nullptr ? path : "", command, JoinArguments(arguments));
    return true;
}

bool TarvinoxSample::Execute(const char* path, const std::string& command,
                             const std::map<std::string, std::string>& arguments, std::string& reply) {
    reply = RunDeviceCommand(path != nullptr ? path : "", command, JoinArguments(arguments));
    return true;
}

std::string TarvinoxSample::Key(const char*, const char*) const { return ""; }

bool TarvinoxSample::GetValueForPath(const char* path, const char*, std::string& value, void*) {
    // Neither the format nor the context takes part in a read; the path alone selects the value.
    return ReadModelValue(path, value);
}

bool TarvinoxSample::SetValueForPath(const char* path, const char* format, const char* value, bool checkReadOnly) {
    const std::string text = value != nullptr ? value : "";
    if (WriteModelValue(path, format, text, checkReadOnly)) return true;
    const std::string where = path != nullptr ? path : "";
    // ShownValue gets the path along with the text, because masking depends on the parameter
    // written and not on what the value looks like.
    g_Log.Echo("Unable to set path " + TarvinoxLog::PeerText(where) + " to value " +
               TarvinoxLog::PeerText(Tarvinox::ShownValue(*this, where, text)) + "\n");
    return false;
}

std::string TarvinoxSample::GetDeviceParamValue(const std::string& name) const {
    std::string value;
    // The result is dropped on purpose of the signature: a refused read leaves the local text
    // empty, so callers cannot tell a missing value from an empty one. The name "guid" reads
    // "/configuration/device/guid".
    ReadModelValue((std::string(kDeviceFolder) + "/" + name).c_str(), value);
    return value;
}

bool TarvinoxSample::SetDeviceParamValue(const std::string& name, const std::string& value) {
    // The read-only check is off, so the device can set its own facts even where the model marks
    // them read-only.
    return SetValueForPath((std::string(kDeviceFolder) + "/" + name).c_str(), "Default", value.c_str(), false);
}

// One lookup serves both the getter and the setter, so they accept the same names. It returns a
// pointer to member, which the caller applies to its own object. The comparison is exact: "IP" is
// no setting.
std::string TarvinoxSample::*TarvinoxSample::Setting(const std::string& name) {
    if (name == "ip") return &TarvinoxSample::_ip;
    if (name == "port") return &TarvinoxSample::_port;
    if (name == "subnet") return &TarvinoxSample::_subnet;
    return nullptr;
}

bool TarvinoxSample::GetDeviceSetting(const std::string& name, std::string& value) const {
    std::string TarvinoxSample::*setting = Setting(name);
    if (setting == nullptr) return false;
    value = this->*setting;
    return true;
}

bool TarvinoxSample::SetDeviceSetting(const std::string& name, const std::string& value) {
    std::string TarvinoxSample::*setting = Setting(name);
    if (setting == nullptr) return false;
    this->*setting = value;
    return true;
}

std::string TarvinoxSample::RunDeviceCommand(const std::string&, const std::string&, const std::string&) {
    return kCommandCompleted;
}

void TarvinoxSample::OnProbe(MessageSignalData& data) {
    const Message* probe = data.Command();
    // Without a command the values of the probe before stay; a command lacking the parameters
    // overwrites them with empty texts.
    if (probe == nullptr) return;
    _probeProxy = ParameterText(*probe, "proxy");
    _probeMetric = ParameterText(*probe, "metric");
}

}  // namespace Tarvinox
