#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EP_STRUCT.h"
#include "ICryptoInfo.h"
#include "IOstrelLibrary.h"
#include "ITarvinoxDriver.h"
#include "NetworkInfo.h"
#include "TarvinoxLoggable.h"

namespace Tarvinox {

class FileSystemImpl;
class JSONStorage;
class RunTarvinox;

/// The one driver of the process (made by CreateDriver, ended by DestroyDriver): the
/// listener and TLS settings, the storages it made, the library's file system, and the
/// runtime with its transport once InitDriver has run.
class TarvinoxDriver final : public ITarvinoxDriver, public ICryptoInfo, public TarvinoxLoggable {
public:
    /// How long the stop waits for the connections' last writes before it stops the loop.
    static constexpr int kDrainMS = 1000;

    TarvinoxDriver();
    /// Stops the runtime (on the IO thread while Run is active), waits for Run to return,
    /// destroys the transport and writes "TQD019I Tarvinox services stopped".
    ~TarvinoxDriver();
    TarvinoxDriver(const TarvinoxDriver&) = delete;
    TarvinoxDriver& operator=(const TarvinoxDriver&) = delete;

    bool AddListener(const std::string& address, uint16_t port, const std::string& subnetMask) override;
    IStorage* CreateJSONStorage(const std::string& definition) override;
    /// Removes the first of the driver's storages that is `storage`; others are ignored.
    void DeleteJSONStorage(IStorage* storage) override;
    IFileSystem* CreateFileSystem() override;
    /// Once per driver: a second call is refused and changes nothing.
    bool InitDriver(IDiscoInfo* discoInfo, IStorage* storage, IDeviceState* deviceState,
                    IFileSystem* fileSystem) override;
    void InitDiscoveryService(IDiscoveryEvents* events) override;
    void CreateCommandInterface(std::vector<ICommandInterface*> interfaces, IInterfaceKeyProvider* keyProvider,
                                IExecCommand* execCommand) override;
    void Run() override;
    const std::string& GetTlsCertFile() override;
    const std::string& GetTlsKeyFile() override;
    const std::string& GetTlsDhFile() override;
    void SetTlsCertFile(const std::string& path) override;
    void SetTlsKeyFile(const std::string& path) override;
    void SetTlsDhFile(const std::string& path) override;
    void SetTlsLevel(uint8_t level) override;
    IGUIDConnection* GetGUIDConnection() override;
    IEventSubscriptionService* GetEventSubscriptionService() override;
    IFileTransferService* GetFileTransferService() override;
    IDeviceStateService* GetDeviceStateService() override;
    ICommandInterfaceService* GetCommandInterfaceService() override;
    ISubscriptionService* GetSubscriptionService() override;
    IDiscoveryService* GetDiscoveryService() override;
    IFolderModificationService* GetFolderModificationService() override;
    NetworkInfo& GetLocalNetworkInfo() override;
    /// Before InitDriver the callback is kept and handed to the runtime it makes.
    void SetConnectionCallback(std::function<void(IOstrelSignals::ConnectionResult&)> callback) override;
    /// The discovery service's lists; std::logic_error while there is none.
    std::vector<GalveskList>& GetDeviceList() override;
    GalveskServiceList& GetServiceList() override;
    /// Before InitDriver the path is kept and handed to the runtime it makes.
    void SetFolderPath(const std::string& path) override;
    void DoDiscovery(bool on) override;
    void Post(std::function<void()> work) override;

    /// The listener endpoint InitDriver will use.
    const EP_STRUCT& Endpoint() const { return _endpoint; }
    /// The runtime; null before InitDriver.
    RunTarvinox* Runtime() const { return _runtime.get(); }
    /// The transport; null before InitDriver.
    IOstrelLibrary* Transport() const { return _transport; }
    std::size_t StorageCount() const { return _storages.size(); }
    IStorage* Storage(std::size_t index) const;
    /// True while a thread is inside Run.
    bool IsRunning() const;
    /// Run on a new thread, returned once Run has begun.
    std::shared_ptr<std::thread> RunOnThread();

private:
    /// StopTarvinox on the IO thread while Run is active, else here; then the loop ends
    /// and the transport is destroyed.
    void Stop();

    EP_STRUCT _endpoint;
    IOstrelLibrary* _transport = nullptr;
    std::shared_ptr<RunTarvinox> _runtime;
    std::string _tlsCertFile;
    std::string _tlsKeyFile;
    std::string _tlsDhFile;
    uint8_t _tlsLevel = 0;
    std::vector<std::shared_ptr<JSONStorage>> _storages;
    std::shared_ptr<FileSystemImpl> _fileSystem;
    NetworkInfo _localNetworkInfo;  ///< handed out before InitDriver
    std::string _folderPath;        ///< kept for the runtime
    std::function<void(IOstrelSignals::ConnectionResult&)> _connectionCallback;  ///< kept for the runtime

    mutable std::mutex _runMutex;
    std::condition_variable _runChanged;
    bool _running = false;        ///< a thread is inside Run
    unsigned long _runsBegun = 0;  ///< calls of Run so far, whether they ran the loop or not
};

}  // namespace Tarvinox
