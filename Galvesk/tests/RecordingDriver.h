#pragma once

#include <arpa/inet.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ITarvinoxDriver.h"

namespace galvesktest {

/// A driver that records what the settings hand it: listeners (taken when both texts are
/// numeric addresses, as the library takes them) and discovery switches. Every other
/// operation, which settings must never call, stops the test program.
class RecordingDriver : public Tarvinox::ITarvinoxDriver {
public:
    struct Listener {
        std::string address;
        uint16_t port;
        std::string subnet;
        bool operator==(const Listener& other) const {
            return address == other.address && port == other.port && subnet == other.subnet;
        }
    };

    std::vector<Listener> listeners;  ///< every AddListener call, accepted or not
    std::vector<bool> discovery;      ///< every DoDiscovery call

    bool AddListener(const std::string& address, uint16_t port, const std::string& subnet) override {
        listeners.push_back({address, port, subnet});
        return IsAddress(address) && IsAddress(subnet);
    }
    void DoDiscovery(bool on) override { discovery.push_back(on); }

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
    Tarvinox::ISubscriptionService* GetSubscriptionService() override { std::abort(); }
    Tarvinox::IDiscoveryService* GetDiscoveryService() override { std::abort(); }
    Tarvinox::IFolderModificationService* GetFolderModificationService() override { std::abort(); }
    Tarvinox::NetworkInfo& GetLocalNetworkInfo() override { std::abort(); }
    void SetConnectionCallback(std::function<void(Tarvinox::IOstrelSignals::ConnectionResult&)>) override {
        std::abort();
    }
    std::vector<Tarvinox::GalveskList>& GetDeviceList() override { std::abort(); }
    Tarvinox::GalveskServiceList& GetServiceList() override { std::abort(); }
    void SetFolderPath(const std::string&) override { std::abort(); }
    void Post(std::function<void()>) override { std::abort(); }

private:
    /// IPv4, or IPv6 with an optional "%scope".
    static bool IsAddress(const std::string& text) {
        unsigned char bytes[16];
        if (inet_pton(AF_INET, text.c_str(), bytes) == 1) return true;
        return inet_pton(AF_INET6, text.substr(0, text.find('%')).c_str(), bytes) == 1;
    }
};

}  // namespace galvesktest
