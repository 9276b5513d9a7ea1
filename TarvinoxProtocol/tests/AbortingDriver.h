/*
 * Implements the driver interface with bodies that all end in std::abort, as a base for doubles. A
 * call that a double has not overridden raises SIGABRT at the point of the call, so a debugger or
 * core dump shows who made it. Nothing is unwound: no handler in the code under test can swallow
 * the failure, and later tests in the same process do not run.
 */
#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ITarvinoxDriver.h"

namespace protocoltest {

/// A driver every operation of which stops the test program. Test doubles derive from it
/// and override only what the code under test may call, so any other call shows at once.
class AbortingDriver : public Tarvinox::ITarvinoxDriver {
public:
    // Unlike assert, std::abort does not depend on NDEBUG, so the stop also works in release
    // builds. It is noreturn, which lets a function with a result end without a return statement.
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
    // A double that overrides this must return a string that outlives the call, such as a member;
    // a reference to a local would dangle.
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
    void DoDiscovery(bool) override { std::abort(); }
    // Aborts rather than dropping the work: a double for code that posts has to run the function
    // or keep it to run later.
    void Post(std::function<void()>) override { std::abort(); }
};

}  // namespace protocoltest
