#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ITarvinoxDriver.h"

namespace pelstromtest {

/// A driver whose only working operation is GetSubscriptionService, which answers the
/// service given to it (null until then, as before InitDriver). Everything else a
/// storage must never call stops the test program.
class FakeDriver : public Tarvinox::ITarvinoxDriver {
public:
    void SetSubscriptionService(Tarvinox::ISubscriptionService* service) { _subscriptions = service; }
    /// How often the subscription service was asked for.
    int SubscriptionRequests() const { return _requests; }

    Tarvinox::ISubscriptionService* GetSubscriptionService() override {
        ++_requests;
        return _subscriptions;
    }

    bool AddListener(const std::string&, uint16_t, const std::string&) override { std::abort(); }
    Tarvinox::IStorage* CreateJSONStorage(const std::string&) override { std::abort(); }
    void DeleteJSONStorage(Tarvinox::IStorage*) override { std::abort(); }
    Tarvinox::IFileSystem* CreateFileSystem() override { std::abort(); }
    bool InitDriver(Tarvinox::IDiscoInfo*, Tarvinox::IStorage*, Tarvinox::IDeviceState*,
                    Tarvinox::IFileSystem*) override {
        std::abort();
    }
    void InitDiscoveryService(Tarvinox::IDiscoveryEvents*) override { std::abort(); }
    void CreateCommandInterface(std::vector<Tarvinox::ICommandInterface*>, Tarvinox::IInterfaceKeyProvider*,
                                Tarvinox::IExecCommand*) override {
        std::abort();
    }
    void Run() override { std::abort(); }
    const std::string& GetTlsCertFile() override { std::abort(); }
    const std::string& GetTlsKeyFile() override { std::abort(); }
    const std::string& GetTlsDhFile() override { std::abort(); }
    void SetTlsCertFile(const std::string&) override { std::abort(); }
    void SetTlsKeyFile(const std::string&) override { std::abort(); }
    void SetTlsDhFile(const std::string&) override { std::abort(); }
    void SetTlsLevel(uint8_t) override { std::abort(); }
    Tarvinox::IGUIDConnection* GetGUIDConnection() override { std::abort(); }
    Tarvinox::IEventSubscriptionService* GetEventSubscriptionService() override { std::abort(); }
    Tarvinox::IFileTransferService* GetFileTransferService() override { std::abort(); }
    Tarvinox::IDeviceStateService* GetDeviceStateService() override { std::abort(); }
    Tarvinox::ICommandInterfaceService* GetCommandInterfaceService() override { std::abort(); }
    Tarvinox::IDiscoveryService* GetDiscoveryService() override { std::abort(); }
    Tarvinox::IFolderModificationService* GetFolderModificationService() override { std::abort(); }
    Tarvinox::NetworkInfo& GetLocalNetworkInfo() override { std::abort(); }
    void SetConnectionCallback(std::function<void(Tarvinox::IOstrelSignals::ConnectionResult&)>) override {
        std::abort();
    }
    std::vector<Tarvinox::GalveskList>& GetDeviceList() override { std::abort(); }
    Tarvinox::GalveskServiceList& GetServiceList() override { std::abort(); }
    void SetFolderPath(const std::string&) override { std::abort(); }
    void DoDiscovery(bool) override { std::abort(); }
    void Post(std::function<void()>) override { std::abort(); }

private:
    Tarvinox::ISubscriptionService* _subscriptions = nullptr;
    int _requests = 0;
};

}  // namespace pelstromtest
