// Galvesk's start-up and shutdown: the settings, the model and the network in order, the
// IO thread that runs the protocol library, the connection callback, the console loop and
// the orderly stop after "exit" or a stop signal.

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <cstring>
#include <mutex>
#include <optional>

#include "ConnectionContext.h"
#include "DiscoveryEvents.h"
#include "FileRoot.h"
#include "Galvesk.h"
#include "ICommandInterfaceService.h"
#include "IDeviceStateService.h"
#include "IDiscoveryService.h"
#include "IEventSubscriptionService.h"
#include "IFileTransferService.h"
#include "IGUIDConnection.h"
#include "ITarvinoxDriver.h"
#include "ModelText.h"
#include "SettingsVars.h"
#include "StopSignals.h"
#include "TarvinoxLog.h"
#include "TarvinoxStatus.h"
#include "TarvinoxVersion.h"
#include "TlsContext.h"

/// What the console reader, the Mainline ticker and Finalize share. The console reader
/// keeps its own reference: it may still wait for input when the device is gone.
struct Galvesk::StopState {
    std::mutex commandMutex;  ///< held while a console command runs
    bool finished = false;    ///< no console command runs any more
    std::mutex tickMutex;
    std::condition_variable tickWake;
    bool ticking = true;  ///< the Mainline ticker goes on
};

namespace {

/// Message number recorded when the driver cannot start.
constexpr int kDriverNotStarted = 8419;
/// Message number recorded when a TLS file cannot be used.
constexpr int kTlsFileUnusable = 8422;

/// Why the TLS file at `path` cannot be read, opened as the TLS context opens it
/// (FileRoot::OpenOwn: a path inside the working directory beneath it, never waiting on a
/// FIFO), or nothing when it can.
std::optional<std::string> UnreadableFile(const std::string& path) {
    const int file = FileRoot::OpenOwn(path);
    if (file >= 0) {
        ::close(file);
        return std::nullopt;
    }
    if (errno == EINVAL) return std::string("not a regular file");
    if (errno == EXDEV) return std::string("leads outside the working directory");
    return std::string(std::strerror(errno));
}

}  // namespace

Galvesk::Galvesk() : _stop(std::make_shared<StopState>()) {}

Galvesk::~Galvesk() {
    _discoveryEvents.reset();
    _ioThread.reset();
}

int Galvesk::Initialize(int argc, char** argv) {
    const std::string banner = "TQD001I Tarvinox Virtual Device Version " + TarvinoxVersionText();
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, banner.c_str());
    Init();
    _deviceStatus = "Running";
    _deviceStateEvents = nullptr;
    _putFileConnection = Tarvinox::kNoConnection;
    _driver = Tarvinox::CreateDriver();
    if (TarvinoxComponent::Initialize(argc, argv) == kTarvinoxFailure) return kTarvinoxFailure;
    _log->_preStart = false;
    if (InitializeDevice() == kTarvinoxFailure) return kTarvinoxFailure;
    if (InitializeNetwork() == kTarvinoxFailure) return kTarvinoxFailure;
    return kTarvinoxSuccess;
}

int Galvesk::InitializeDevice() {
    SweepStoreLeftovers();
    InitializeDeviceEventCategories();
    InitializeDeviceEventDescriptors();
    InitializeDeviceEventSimulations();
    std::string location;
    ConstructDescriptorLocation(location);
    // Any peer may put a descriptor before it asks for a restart: one whose model the
    // device cannot hold is left aside, so that the device starts as it would without.
    // It is read beneath the working directory, its folders with it (Beneath): a link at
    // its name, or one on the way leading out, is no descriptor.
    const Rooted descriptor = Beneath(JoinPath(SettingValue(kDeviceRootSetting), SettingValue(kCommonConfigPathSetting)),
                                      SettingValue(kDescriptorFileSetting));
    const Tarvinox::ModelText::Status read =
        Tarvinox::ModelText::ReadFile(descriptor.root, descriptor.path, _descriptorText);
    if (read == Tarvinox::ModelText::Status::kTooLarge)
        LogWithDetail(_log, TarvinoxLog::kWarning, "TQD007W Descriptor file too large, built-in model served",
                      location.c_str());
    if (read != Tarvinox::ModelText::Status::kRead) _descriptorText = kBuiltInModel;
    _storage = _driver->CreateJSONStorage(_descriptorText);
    FillNetInterfaceDetails();
    FillConstantsFromDescriptor();
    // The settings were configured before the model existed.
    WriteModelSettings();
    return kTarvinoxSuccess;
}

int Galvesk::InitializeNetwork() {
    if (_listener.empty()) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, "TQ8410E No listener defined");
        return kTarvinoxFailure;
    }
    _driver->SetTlsCertFile(SettingValue(kTlsCertFileSetting));
    _driver->SetTlsKeyFile(SettingValue(kTlsKeyFileSetting));
    _driver->SetTlsDhFile(SettingValue(kTlsDhFileSetting));
    _driver->SetTlsLevel(_tlsLevel);
    // A TLS file that cannot be used ends the start with its name and why, rather than a
    // guess at the driver's failure; what the library makes of a file's content it says
    // itself, naming the file.
    if (_tlsLevel > 0) {
        for (const unsigned int setting : {kTlsCertFileSetting, kTlsKeyFileSetting}) {
            const std::string path = SettingValue(setting);
            const std::optional<std::string> why = path.empty() ? std::nullopt : UnreadableFile(path);
            if (!why) continue;
            _lastError = kTlsFileUnusable;
            LogWithDetail(_log, TarvinoxLog::kError, "TQ8422E TLS file cannot be used", (path + ": " + *why).c_str());
            return kTarvinoxFailure;
        }
        // What the TLS library makes of their content (a file that holds no certificate, a
        // key of another certificate, parameters that do not load) ends the start the same
        // way: the library's own error names the file and the step that refused it.
        try {
            Tarvinox::TlsContext trial;
            trial.Load(SettingValue(kTlsCertFileSetting), SettingValue(kTlsKeyFileSetting),
                       SettingValue(kTlsDhFileSetting));
        } catch (const std::exception& e) {
            _lastError = kTlsFileUnusable;
            LogWithDetail(_log, TarvinoxLog::kError, "TQ8422E TLS file cannot be used", e.what());
            return kTarvinoxFailure;
        }
    }
    if (!_driver->InitDriver(this, _storage, this, nullptr)) {
        _lastError = kDriverNotStarted;
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError,
                                  "TQ8419E Failed running stack driver. Is Galvesk already running?");
        return kTarvinoxFailure;
    }
    _discoveryEvents = std::make_shared<Tarvinox::DiscoveryEvents>(
        _log, _broadcast, Tarvinox::kNoConnection, Tarvinox::kNoConnection,
        SettingValue(kDescriptorDevicePathSetting), this, _storage, _driver);
    _driver->InitDiscoveryService(_discoveryEvents.get());

    Tarvinox::IDiscoveryService* discovery = _driver->GetDiscoveryService();
    std::string sendDiscoAddress = SettingValue(kSendDiscoAddressSetting);
    if (!sendDiscoAddress.empty()) {
        LogWithDetail(_log, TarvinoxLog::kInfo, "InitializeNetwork(): gateway listener", sendDiscoAddress.c_str());
        discovery->SetSendDiscoAddr(sendDiscoAddress);
        discovery->SetSendDiscoAttempts(
            static_cast<int>(std::strtol(SettingValue(kSendDiscoAttemptsSetting).c_str(), nullptr, 10)));
        discovery->SetSendDiscoInterval(
            static_cast<int>(std::strtol(SettingValue(kSendDiscoIntervalSetting).c_str(), nullptr, 10)));
        discovery->StartSendDiscoTimer();
    }
    discovery->SetDiscoInterval(_discoInterval);
    discovery->SetIsServer(SettingValue(kModeSetting) == "controller");
    discovery->SetIsProxy(_proxy);
    std::string replyPort = SettingValue(kDiscoReplyPortSetting);
    discovery->SetDiscoReplyPort(replyPort);

    _driver->CreateCommandInterface({}, this, this);
    _driver->SetConnectionCallback(
        [this](Tarvinox::IOstrelSignals::ConnectionResult& result) { OnConnection(result); });
    AddMessageHandlers();
    _driver->SetFolderPath(
        JoinPath(JoinPath(SettingValue(kDeviceRootSetting), SettingValue(kEventPathSetting)),
                 SettingValue(kEventLogFileSetting)));

    Tarvinox::NetworkInfo& own = _driver->GetLocalNetworkInfo();
    own.SetIPAddress(_listenerAddress.substr(0, _listenerAddress.find('%')));
    own.SetPortNo(_listenerPort);
    own.SetMACAddress(_macAddress);
    own._dhcpEnabled = _dhcp;
    if (_gateway.empty() || !own.SetGateway(_gateway)) own.SetGateway(0u);
    own.SetSubnetMask(_subnet);

    _driver->DoDiscovery(_broadcast);
    _servedListener = _listener;
    // The IO thread changes the device list on every disco reply and hello: the manifest's
    // devices are listed before it runs.
    InitializeControllerDevices();
    Mainline();
    _ioThread = Tarvinox::StartDriverThread(_driver);
    _mainlineThread = std::make_shared<std::thread>([this]() { RunMainlineTicks(); });
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kDetail, "TQD002I IO thread created");
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "TQD004I Networking started");
    return kTarvinoxSuccess;
}

void Galvesk::RunMainlineTicks() {
    std::shared_ptr<StopState> stop = _stop;
    std::unique_lock<std::mutex> lock(stop->tickMutex);
    while (!stop->tickWake.wait_for(lock, std::chrono::seconds(1), [&stop]() { return !stop->ticking; }))
        _driver->Post([this]() { Mainline(); });
}

void Galvesk::OnConnection(Tarvinox::IOstrelSignals::ConnectionResult& result) {
    if (!result.isConnected) {
        // A console file send on this connection can no longer be cancelled.
        if (result.connection == _putFileConnection) _putFileConnection = Tarvinox::kNoConnection;
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kTrace, "TQ7310I Remote connection closed");
        return;
    }
    const std::string deviceStatePath = JoinPath(SettingValue(kDescriptorDevicePathSetting), "devicestate");
    Tarvinox::IGUIDConnection* connections = _driver == nullptr ? nullptr : _driver->GetGUIDConnection();
    if (connections == nullptr) return;
    const Tarvinox::ConnectionContext& context = connections->GetConnectionByHandle(result.connection);
    RunPendingAction(context.PendingAction, result.connection, deviceStatePath);
}

void Galvesk::RunPendingAction(int action, Tarvinox::ConnectionHandle connection,
                               const std::string& deviceStatePath) {
    switch (action) {
    case 1:  // store presets
    case 2:  // recall presets
        if (Tarvinox::IEventSubscriptionService* events = _driver->GetEventSubscriptionService())
            events->SendSubscribeEvent(connection, deviceStatePath.c_str());
        if (Tarvinox::ICommandInterfaceService* commands = _driver->GetCommandInterfaceService()) {
            if (action == 1)
                commands->SendStorePreset(connection, _storePresetPath.c_str(), nullptr);
            else
                commands->SendRecallPreset(connection, _recallPresetPath.c_str());
        }
        break;
    case 3:  // getdevicestate
        if (Tarvinox::IDeviceStateService* state = _driver->GetDeviceStateService())
            state->SendGetDeviceState(connection);
        break;
    case 4:  // putfile
        SendConsolePutFile(connection);
        break;
    case 5:  // firmware files
        SendFirmwareFiles(connection);
        break;
    case 6:  // cancelputfile
        if (Tarvinox::IFileTransferService* files = _driver->GetFileTransferService())
            files->SendCancelPutFile(connection);
        break;
    default:  // none
        break;
    }
}

void Galvesk::RunConsole(StopSignals& stopSignals) {
    std::shared_ptr<StopState> stop = _stop;
    std::thread([this, stop]() {
        // One command at a time, and none once the device stops.
        auto run = [this, &stop](std::string& line) {
            std::lock_guard<std::mutex> lock(stop->commandMutex);
            return !stop->finished && ProcessCommand(line);
        };
        std::string line;
        bool more = run(line);
        while (more) {
            std::cout << "\r" << ":" << std::flush;
            // At the end of the input the console stops reading; a stop signal ends the
            // program.
            if (!std::getline(std::cin, line)) return;
            more = run(line);
        }
        std::lock_guard<std::mutex> lock(stop->commandMutex);
        if (!stop->finished) StopSignals::Raise();
    }).detach();
    stopSignals.Wait();
}

int Galvesk::Finalize() {
    {
        std::lock_guard<std::mutex> lock(_stop->commandMutex);
        _stop->finished = true;
    }
    {
        std::lock_guard<std::mutex> lock(_stop->tickMutex);
        _stop->ticking = false;
    }
    _stop->tickWake.notify_all();
    if (_mainlineThread && _mainlineThread->joinable()) _mainlineThread->join();
    // The IO thread runs handlers until the stop has drained it; they use the driver, so
    // it is forgotten only once that thread has ended.
    Tarvinox::DestroyDriver();
    if (_ioThread && _ioThread->joinable()) _ioThread->join();
    _driver = nullptr;
    FinalizeNetwork();
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "TQD009I Program stopping");
    return kTarvinoxSuccess;
}

void Galvesk::FinalizeNetwork() {
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "TQD005I Networking stopped");
}
