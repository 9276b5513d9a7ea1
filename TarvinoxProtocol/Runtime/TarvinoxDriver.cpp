/*
 * Carries one driver object through set-up, running and stopping. Settings made early wait in the
 * driver's own fields until InitDriver hands them to the transport and to the RunTarvinox object,
 * which later calls then reach directly. Run drives the event loop on its caller's thread, while
 * Stop and Post deal with that loop from other threads. _runMutex guards _running and _runsBegun,
 * and _runChanged announces their changes. AddListener has to come before InitDriver to affect it,
 * and InitDriver before Run.
 */
#include "TarvinoxDriver.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/exception.hpp>

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

#include "DeviceStateService.h"
#include "DiscoveryService.h"
#include "EventLoop.h"
#include "EventSubscriptionService.h"
#include "SubscriptionService.h"
#include "FileSystemImpl.h"
#include "FileTransferService.h"
#include "FolderModificationService.h"
#include "JSONStorage.h"
#include "RunTarvinox.h"

namespace Tarvinox {

namespace {

/// An address text as the dependency's parser reads it: first as IPv6 (with an optional
/// "%scope"), then as IPv4.
boost::asio::ip::address ParseAddress(const std::string& text, boost::system::error_code& error) {
    // A dotted IPv4 text fails here and is tried again below; text that is neither form leaves the
    // IPv4 parser's error to the caller.
    const boost::asio::ip::address_v6 v6 = boost::asio::ip::make_address_v6(text, error);
    if (!error) return v6;
    error.clear();
    return boost::asio::ip::make_address_v4(text, error);
}

}  // namespace

TarvinoxDriver::TarvinoxDriver() {
    _log = &g_Log;
    _endpoint.address = boost::asio::ip::address_v4::any();
    _endpoint.subnet = boost::asio::ip::address_v4::any();
}

TarvinoxDriver::~TarvinoxDriver() {
    Stop();
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "TQD019I Tarvinox services stopped");
}

// With Run active, the stop is posted so that it executes on the loop's thread while this one
// waits; otherwise it executes here and the loop is turned briefly for the closing connections.
// Call it from a thread other than the one inside Run, which must be free to take the posted work.
// A second call finds _transport null and does nothing.
void TarvinoxDriver::Stop() {
    if (_transport == nullptr) return;
    if (_runtime) {
        std::unique_lock<std::mutex> lock(_runMutex);
        if (_running) {
            bool stopped = false;
            boost::asio::post(_transport->GetIOService(), [this, &stopped]() {
                _runtime->StopTarvinox();
                std::lock_guard<std::mutex> done(_runMutex);
                stopped = true;
                _runChanged.notify_all();
            });
            // Waiting releases _runMutex, which the posted work needs before it can set stopped.
            // Testing _running too ends the wait when Run returns without reaching that work.
            _runChanged.wait(lock, [&]() { return stopped || !_running; });
            if (!stopped) {
                // Run ran out of work before the stop got its turn.
                lock.unlock();
                _runtime->StopTarvinox();
                lock.lock();
            }
            // The closed connections finish their last writes; then the loop is stopped
            // whatever else it still holds.
            _runChanged.wait_for(lock, std::chrono::milliseconds(kDrainMS), [&]() { return !_running; });
            _transport->GetIOService().stop();
            // Run clears _running only after its loop has returned, so the runtime and transport
            // stay in place until then.
            _runChanged.wait(lock, [&]() { return !_running; });
        } else {
            lock.unlock();
            _runtime->StopTarvinox();
            boost::asio::io_context& loop = _transport->GetIOService();
            // An io_context that has stopped or run out of work returns from run calls at once
            // until it is restarted. run_for also returns early when no work is left, so kDrainMS
            // is the longest drain, not a fixed delay.
            loop.restart();
            loop.run_for(std::chrono::milliseconds(kDrainMS));
        }
    }
    // The runtime was built on the transport, so it is released first. Clearing _transport
    // afterwards lets InitDriver be called again.
    _runtime.reset();
    _transport->Destroy();
    _transport = nullptr;
}

// Both texts are parsed before the endpoint is touched, so a bad address or mask leaves the
// earlier endpoint whole. There is a single endpoint: a second successful call replaces the first.
bool TarvinoxDriver::AddListener(const std::string& address, uint16_t port, const std::string& subnetMask) {
    boost::system::error_code error;
    const boost::asio::ip::address listen = ParseAddress(address, error);
    boost::asio::ip::address mask;
    if (!error) mask = ParseAddress(subnetMask, error);
    if (error) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kError, "TQ7050E Error while adding listener",
                                         error.message());
        return false;
    }
    _endpoint.address = listen;
    _endpoint.port = port;
    _endpoint.subnet = mask;
    return true;
}

// The driver's list shares ownership of the storage, so the returned pointer is good until
// DeleteJSONStorage or the driver's end.
IStorage* TarvinoxDriver::CreateJSONStorage(const std::string& definition) {
    _storages.push_back(std::make_shared<JSONStorage>(this, definition));
    return _storages.back().get();
}

// Null or an unknown pointer changes nothing. Later entries move down: with three storages,
// deleting the one at index 0 makes the former index 1 answer to Storage(0).
void TarvinoxDriver::DeleteJSONStorage(IStorage* storage) {
    const auto found = std::find_if(_storages.begin(), _storages.end(), [storage](const auto& entry) {
        return static_cast<IStorage*>(entry.get()) == storage;
    });
    if (found != _storages.end()) _storages.erase(found);
}

IStorage* TarvinoxDriver::Storage(std::size_t index) const {
    return index < _storages.size() ? _storages[index].get() : nullptr;
}

IFileSystem* TarvinoxDriver::CreateFileSystem() {
    // Made on the first request and then shared, so InitDriver falls back on the same object a
    // caller may already hold.
    if (!_fileSystem) {
        _fileSystem = std::make_shared<FileSystemImpl>();
        // No put runs yet: what one cut short by the end of an earlier run left goes now.
        _fileSystem->SweepLeftovers();
    }
    return _fileSystem.get();
}

// Returns true only when Start gives 1; an exception ends as false. Once _transport is set,
// further calls are refused until Stop clears it.
bool TarvinoxDriver::InitDriver(IDiscoInfo* discoInfo, IStorage* storage, IDeviceState* deviceState,
                                IFileSystem* fileSystem) {
    if (_transport != nullptr) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, "InitDriver() already called, the library runs as it is");
        return false;
    }
    try {
        _transport = GetOstrelLibrary();
        ICryptoInfo* crypto = _transport;
        crypto->SetTlsCertFile(_tlsCertFile);
        crypto->SetTlsKeyFile(_tlsKeyFile);
        crypto->SetTlsDhFile(_tlsDhFile);
        crypto->SetTlsLevel(_tlsLevel);
        if (fileSystem == nullptr) fileSystem = static_cast<ITarvinoxDriver*>(this)->CreateFileSystem();
        _runtime = std::make_shared<RunTarvinox>(_transport, storage, deviceState, fileSystem, discoInfo);
        _runtime->SetFolderPath(_folderPath);
        _runtime->SetConnectionCallback(_connectionCallback);
        return _transport->Start(_endpoint, TRANSPORT_BOTH) == 1;
    } catch (const boost::exception& e) {
        // boost::exception does not derive from std::exception, and a thrown type may derive from
        // both, so this handler stands first to keep the fuller diagnostic text.
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, boost::diagnostic_information(e).c_str());
    } catch (const std::exception& e) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, e.what());
    } catch (...) {
    }
    return false;
}

void TarvinoxDriver::InitDiscoveryService(IDiscoveryEvents* events) {
    if (_runtime) _runtime->InitDiscoveryService(events);
}

void TarvinoxDriver::CreateCommandInterface(std::vector<ICommandInterface*> interfaces,
                                            IInterfaceKeyProvider* keyProvider, IExecCommand* execCommand) {
    if (!_runtime) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, "CreateCommandInterface(): InitDriver() not called!");
        return;
    }
    _runtime->CreateCommandInterface(std::move(interfaces), keyProvider, execCommand);
}

void TarvinoxDriver::Run() {
    {
        std::lock_guard<std::mutex> lock(_runMutex);
        // Counted even when there is no transport and Run is about to return, because RunOnThread
        // waits for this change.
        ++_runsBegun;
        if (_transport != nullptr) _running = true;
        _runChanged.notify_all();
    }
    if (_transport == nullptr) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, "InitDriver() not called!");
        return;
    }
    RunEventLoop(_transport->GetIOService(), _log);
    std::lock_guard<std::mutex> lock(_runMutex);
    _running = false;
    _runChanged.notify_all();
}

std::shared_ptr<std::thread> TarvinoxDriver::RunOnThread() {
    std::unique_lock<std::mutex> lock(_runMutex);
    const unsigned long begun = _runsBegun;
    auto thread = std::make_shared<std::thread>([this]() { Run(); });
    // The counter is watched and not _running, since a short run may set and clear that flag
    // before this thread wakes, whereas a count gone from 4 to 5 stays changed. Holding the lock
    // since before the thread was made keeps the new Run from counting until the wait begins.
    _runChanged.wait(lock, [&]() { return _runsBegun != begun; });
    return thread;
}

bool TarvinoxDriver::IsRunning() const {
    std::lock_guard<std::mutex> lock(_runMutex);
    return _running;
}

void TarvinoxDriver::Post(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(_runMutex);
        if (_running) {
            // The lock is held across the post, so Run cannot clear _running between the check and
            // the queueing.
            boost::asio::post(_transport->GetIOService(), std::move(work));
            return;
        }
    }
    // With no loop running, the work is done on the caller's thread before Post returns. The lock
    // is free by now, so the work may itself call Post or IsRunning.
    work();
}

const std::string& TarvinoxDriver::GetTlsCertFile() {
    return _transport != nullptr ? _transport->GetTlsCertFile() : _tlsCertFile;
}

const std::string& TarvinoxDriver::GetTlsKeyFile() {
    return _transport != nullptr ? _transport->GetTlsKeyFile() : _tlsKeyFile;
}

const std::string& TarvinoxDriver::GetTlsDhFile() {
    return _transport != nullptr ? _transport->GetTlsDhFile() : _tlsDhFile;
}

void TarvinoxDriver::SetTlsCertFile(const std::string& path) {
    // The driver's copy is kept current even while a transport exists, because InitDriver reads it
    // again after a Stop.
    _tlsCertFile = path;
    if (_transport != nullptr) _transport->SetTlsCertFile(path);
}

void TarvinoxDriver::SetTlsKeyFile(const std::string& path) {
    _tlsKeyFile = path;
    if (_transport != nullptr) _transport->SetTlsKeyFile(path);
}

void TarvinoxDriver::SetTlsDhFile(const std::string& path) {
    _tlsDhFile = path;
    if (_transport != nullptr) _transport->SetTlsDhFile(path);
}

void TarvinoxDriver::SetTlsLevel(uint8_t level) {
    _tlsLevel = level;
    if (_transport != nullptr) _transport->SetTlsLevel(level);
}

IGUIDConnection* TarvinoxDriver::GetGUIDConnection() {
    // Null before InitDriver and after Stop, as are the service getters below. The object is the
    // driver's runtime, so do not keep the pointer across Stop.
    return _runtime.get();
}

IEventSubscriptionService* TarvinoxDriver::GetEventSubscriptionService() {
    return _runtime ? _runtime->GetEventSubscriptionService() : nullptr;
}

IFileTransferService* TarvinoxDriver::GetFileTransferService() {
    return _runtime ? _runtime->GetFileTransferService() : nullptr;
}

IDeviceStateService* TarvinoxDriver::GetDeviceStateService() {
    return _runtime ? _runtime->GetDeviceStateService() : nullptr;
}

ICommandInterfaceService* TarvinoxDriver::GetCommandInterfaceService() {
    return _runtime ? _runtime->GetCommandInterfaceService() : nullptr;
}

ISubscriptionService* TarvinoxDriver::GetSubscriptionService() {
    return _runtime ? _runtime->GetSubscriptionService() : nullptr;
}

IDiscoveryService* TarvinoxDriver::GetDiscoveryService() {
    return _runtime ? _runtime->GetDiscoveryService() : nullptr;
}

IFolderModificationService* TarvinoxDriver::GetFolderModificationService() {
    return _runtime ? _runtime->GetFolderModificationService() : nullptr;
}

NetworkInfo& TarvinoxDriver::GetLocalNetworkInfo() {
    return _runtime ? _runtime->GetLocalNetworkInfo() : _localNetworkInfo;
}

void TarvinoxDriver::SetConnectionCallback(std::function<void(IOstrelSignals::ConnectionResult&)> callback) {
    if (_runtime) {
        _runtime->SetConnectionCallback(std::move(callback));
    } else {
        _connectionCallback = std::move(callback);
    }
}

std::vector<GalveskList>& TarvinoxDriver::GetDeviceList() {
    DiscoveryService* discovery = _runtime ? _runtime->GetDiscoveryService() : nullptr;
    // A returned reference cannot express "none", so a missing service is thrown here, where the
    // pointer getters give null.
    if (discovery == nullptr) throw std::logic_error("GetDeviceList: there is no discovery service");
    return discovery->GetDeviceList();
}

GalveskServiceList& TarvinoxDriver::GetServiceList() {
    DiscoveryService* discovery = _runtime ? _runtime->GetDiscoveryService() : nullptr;
    if (discovery == nullptr) throw std::logic_error("GetServiceList: there is no discovery service");
    return discovery->GetServiceList();
}

void TarvinoxDriver::SetFolderPath(const std::string& path) {
    if (_runtime) {
        _runtime->SetFolderPath(path);
    } else {
        _folderPath = path;
    }
}

void TarvinoxDriver::DoDiscovery(bool on) {
    if (_runtime) _runtime->DoDiscovery(on);
}

namespace {

/// The process's one driver. Deliberately not released at unload: the library stops
/// nothing then.
TarvinoxDriver* g_theDriver = nullptr;

}  // namespace

ITarvinoxDriver* CreateDriver() {
    if (g_theDriver == nullptr) g_theDriver = new TarvinoxDriver();
    return g_theDriver;
}

std::shared_ptr<std::thread> StartDriverThread(ITarvinoxDriver* driver) {
    auto* own = dynamic_cast<TarvinoxDriver*>(driver);
    // RunOnThread returns once Run has begun. For another ITarvinoxDriver implementation the
    // thread is handed back at once, whether or not its Run has started.
    if (own != nullptr) return own->RunOnThread();
    return std::make_shared<std::thread>([driver]() { driver->Run(); });
}

void DestroyDriver() {
    TarvinoxDriver* driver = g_theDriver;
    // Cleared before the delete, so the next CreateDriver makes a new object. The destructor does
    // the stopping, and deleting null does nothing.
    g_theDriver = nullptr;
    delete driver;
}

}  // namespace Tarvinox
