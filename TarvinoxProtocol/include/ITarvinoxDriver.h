#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "IOstrelSignals.h"
#include "NetworkInfo.h"

namespace Tarvinox {

class GalveskList;
class GalveskServiceList;
class ICommandInterface;
class ICommandInterfaceService;
class IDeviceState;
class IDeviceStateService;
class IDiscoInfo;
class IDiscoveryEvents;
class IDiscoveryService;
class IEventSubscriptionService;
class IExecCommand;
class IFileSystem;
class IFileTransferService;
class IFolderModificationService;
class IGUIDConnection;
class IInterfaceKeyProvider;
class IStorage;
class ISubscriptionService;

/// The protocol library's programmatic face. Programs call it by slot, so the order of the
/// operations is fixed. The driver is ended only by DestroyDriver.
class ITarvinoxDriver {
public:
    /// The one listener: numeric address (IPv6 with an optional "%scope") and subnet mask.
    /// False, with the endpoint unchanged, when a text is no address.
    virtual bool AddListener(const std::string& address, uint16_t port, const std::string& subnetMask) = 0;
    /// A storage over a parameter model text, kept by the driver until DeleteJSONStorage.
    virtual IStorage* CreateJSONStorage(const std::string& definition) = 0;
    virtual void DeleteJSONStorage(IStorage* storage) = 0;
    /// The library's own file system, made on first use, when it sweeps what puts cut
    /// short by the end of an earlier run left under its root.
    virtual IFileSystem* CreateFileSystem() = 0;
    /// Starts the transport and creates the services; false when it cannot start. A null
    /// file system means the library's own.
    virtual bool InitDriver(IDiscoInfo* discoInfo, IStorage* storage, IDeviceState* deviceState,
                            IFileSystem* fileSystem) = 0;
    virtual void InitDiscoveryService(IDiscoveryEvents* events) = 0;
    virtual void CreateCommandInterface(std::vector<ICommandInterface*> interfaces, IInterfaceKeyProvider* keyProvider,
                                        IExecCommand* execCommand) = 0;
    /// Runs the library's event loop on the calling thread until the driver stops.
    virtual void Run() = 0;
    virtual const std::string& GetTlsCertFile() = 0;
    virtual const std::string& GetTlsKeyFile() = 0;
    virtual const std::string& GetTlsDhFile() = 0;
    virtual void SetTlsCertFile(const std::string& path) = 0;
    virtual void SetTlsKeyFile(const std::string& path) = 0;
    virtual void SetTlsDhFile(const std::string& path) = 0;
    virtual void SetTlsLevel(uint8_t level) = 0;
    /// The services; null before InitDriver (the command interface: before
    /// CreateCommandInterface).
    virtual IGUIDConnection* GetGUIDConnection() = 0;
    virtual IEventSubscriptionService* GetEventSubscriptionService() = 0;
    virtual IFileTransferService* GetFileTransferService() = 0;
    virtual IDeviceStateService* GetDeviceStateService() = 0;
    virtual ICommandInterfaceService* GetCommandInterfaceService() = 0;
    virtual ISubscriptionService* GetSubscriptionService() = 0;
    virtual IDiscoveryService* GetDiscoveryService() = 0;
    virtual IFolderModificationService* GetFolderModificationService() = 0;
    /// The own-endpoint record the program fills; a placeholder before InitDriver.
    virtual NetworkInfo& GetLocalNetworkInfo() = 0;
    /// Called on the IO thread for every connection event.
    virtual void SetConnectionCallback(std::function<void(IOstrelSignals::ConnectionResult&)> callback) = 0;
    virtual std::vector<GalveskList>& GetDeviceList() = 0;
    virtual GalveskServiceList& GetServiceList() = 0;
    /// Names the file that records every stored value change.
    virtual void SetFolderPath(const std::string& path) = 0;
    virtual void DoDiscovery(bool on) = 0;
    /// Runs `work` on the IO thread, or at once on the caller's thread while Run is not
    /// active.
    virtual void Post(std::function<void()> work) = 0;

protected:
    ~ITarvinoxDriver() = default;
};

/// The process's one driver, made on the first call; the same object until
/// DestroyDriver.
ITarvinoxDriver* CreateDriver();
/// Ends the driver, when there is one: stops the library and releases everything the
/// driver holds. A later CreateDriver makes a fresh driver.
void DestroyDriver();
/// Runs `driver`'s Run on a thread of its own and returns that thread once Run has begun,
/// so that a DestroyDriver coming at once finds the loop running and stops it there
/// instead of freeing the driver under a thread that has yet to enter it.
std::shared_ptr<std::thread> StartDriverThread(ITarvinoxDriver* driver);

}  // namespace Tarvinox
