// The network part of start-up on a driver that runs no network: what is in place when
// the IO thread starts, and what the device state reports once it serves.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "DeviceTest.h"
#include "SettingsVars.h"
#include "TarvinoxStatus.h"
#include "TestFiles.h"

namespace galvesktest {
namespace {

/// The service driver with the start-up operations: it starts nothing, and its Run, which
/// start-up calls on the new IO thread, notes how many devices were listed then.
class StartupDriver : public ServiceDriver {
public:
    bool AddListener(const std::string&, uint16_t, const std::string&) override { return true; }
    void SetTlsCertFile(const std::string&) override {}
    void SetTlsKeyFile(const std::string&) override {}
    void SetTlsDhFile(const std::string&) override {}
    void SetTlsLevel(uint8_t) override {}
    bool InitDriver(Tarvinox::IDiscoInfo*, Tarvinox::IStorage*, Tarvinox::IDeviceState*,
                    Tarvinox::IFileSystem*) override {
        return true;
    }
    void InitDiscoveryService(Tarvinox::IDiscoveryEvents*) override {}
    void CreateCommandInterface(std::vector<Tarvinox::ICommandInterface*>, Tarvinox::IInterfaceKeyProvider*,
                                Tarvinox::IExecCommand*) override {}
    void SetConnectionCallback(std::function<void(Tarvinox::IOstrelSignals::ConnectionResult&)>) override {}
    void SetFolderPath(const std::string&) override {}
    Tarvinox::NetworkInfo& GetLocalNetworkInfo() override { return local; }
    void DoDiscovery(bool) override {}
    void Run() override { devicesAtRun = static_cast<int>(devices.size()); }

    Tarvinox::NetworkInfo local;
    std::atomic<int> devicesAtRun{-1};  ///< -1 until Run
};

class StartupTest : public SettingsTest {
protected:
    StartupTest() {
        _device.StartStore();
        _device.SetDefaultVars();
    }
    /// Configures the setting `id` to `value`; true when it was taken.
    bool Configure(unsigned int id, std::string value) { return _device.ConfigureSetting(id, value) == 1; }

    StartupDriver _driver;
    DeviceGalvesk _device{&_driver};
};

TEST_F(StartupTest, TheControllersDevicesAreListedBeforeTheIoThreadRuns) {
    zqtest::writeFileCreatingFolders("Controller/Devices/b.json", "{}");
    zqtest::writeFileCreatingFolders("Controller/Devices/Manifest",
                                     "B,b.json,127.0.0.2,255.0.0.0,11111111-2222-3333-4444-555555555555\n");
    ASSERT_TRUE(Configure(kListenerSetting, "127.0.0.1:4197"));
    ASSERT_EQ(_device.InitializeNetwork(), kTarvinoxSuccess);
    // A new listener is kept for the next start; until then the one served is reported.
    ASSERT_TRUE(Configure(kListenerSetting, "127.0.0.1:4300"));
    EXPECT_EQ(_device.GetDeviceState(), "127.0.0.1:4197:Running,,");
    _device.Galvesk::Finalize();
    EXPECT_EQ(_driver.devicesAtRun, 1);
    ASSERT_EQ(_driver.devices.size(), 1u);
    EXPECT_EQ(_driver.devices[0].GetIPAddressStr(), "127.0.0.2");
}

}  // namespace
}  // namespace galvesktest
