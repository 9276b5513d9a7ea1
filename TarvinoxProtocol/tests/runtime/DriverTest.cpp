// The driver and its entry points before InitDriver: the one driver of the process, the
// listener forms, the TLS settings, storages, the file system, the guarded operations and
// Post. Everything that starts the transport is in the sandbox test.
#include <gtest/gtest.h>

#include <net/if.h>

#include <string>

#include "ConsoleLogCapture.h"
#include "FileSystemImpl.h"
#include "ITarvinoxDriver.h"
#include "JSONStorage.h"
#include "TarvinoxDriver.h"

namespace {

using Tarvinox::ITarvinoxDriver;
using Tarvinox::TarvinoxDriver;

// Drives the process-wide driver through its public calls while no transport or runtime exists, so
// the checks run on the calling thread and open no port. The fixture fetches the driver from
// CreateDriver before each test and hands it back through DestroyDriver afterwards, which keeps
// settings from leaking between tests. Results are read from the driver's own getters or, where a
// call is refused or only logs, from captured console output. The model is the smallest useful
// one, a single parameter, because the storages made from it are only counted and compared by
// address.
const char* const kModel = R"({"gain": {".type": "param", ".value": "0"}})";

class DriverTest : public testing::Test {
protected:
    // The cast is unchecked and relies on CreateDriver building a TarvinoxDriver; the tests need
    // that type for Endpoint, Storage, StorageCount and Runtime.
    void SetUp() override { driver = static_cast<TarvinoxDriver*>(Tarvinox::CreateDriver()); }
    // Takes no pointer, so it also cleans up after a test that destroyed the driver and created
    // another.
    void TearDown() override { Tarvinox::DestroyDriver(); }

    TarvinoxDriver* driver = nullptr;
};

TEST_F(DriverTest, OneDriverUntilDestroyedThenAFreshOne) {
    EXPECT_EQ(Tarvinox::CreateDriver(), driver);
    driver->SetTlsCertFile("/etc/cert.pem");
    ASSERT_TRUE(driver->AddListener("127.0.0.1", 4197, "255.255.255.0"));
    {
        sturmetest::ConsoleLogCapture log(3);
        Tarvinox::DestroyDriver();
        EXPECT_NE(log.Text().find(" TQD019I Tarvinox services stopped\n"), std::string::npos) << log.Text();
    }
    Tarvinox::DestroyDriver();  // none: nothing happens
    // The old pointer dangles after the destroy, so it must be replaced. The new driver may land
    // at the same address, which is why freshness is judged by its settings and not by comparing
    // pointers.
    driver = static_cast<TarvinoxDriver*>(Tarvinox::CreateDriver());
    EXPECT_EQ(driver->GetTlsCertFile(), "");
    EXPECT_EQ(driver->Endpoint().port, 0u);
    EXPECT_EQ(driver->Endpoint().address, boost::asio::ip::make_address("0.0.0.0"));
}

TEST_F(DriverTest, ListenerForms) {
    struct Case {
        const char* address;
        const char* mask;
        bool accepted;
        const char* stored;
    };
    // Address and mask need not be of one family: "::1" passes with an IPv4 mask. Host names such
    // as "localhost" are refused, as only literal addresses count.
    const Case cases[] = {
        {"127.0.0.1", "255.255.255.0", true, "127.0.0.1"},
        {"::1", "255.255.255.0", true, "::1"},
        {"0.0.0.0", "0.0.0.0", true, "0.0.0.0"},
        {"fe80::1%lo", "ffff:ffff:ffff:ffff::", true, "fe80::1%lo"},
        {"localhost", "255.255.255.0", false, nullptr},
        {"127.0.0.1", "mask", false, nullptr},
        {"", "255.0.0.0", false, nullptr},
        {"1.2.3.4.5", "255.0.0.0", false, nullptr},
    };
    ASSERT_TRUE(driver->AddListener("10.0.0.9", 1, "255.0.0.0"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const Tarvinox::EP_STRUCT before = driver->Endpoint();
        sturmetest::ConsoleLogCapture log(1);
        EXPECT_EQ(driver->AddListener(c.address, 4197, c.mask), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(log.Text().find("TQ7050E"), std::string::npos) << log.Text();
            EXPECT_EQ(driver->Endpoint().address.to_string(), c.stored);
            EXPECT_EQ(driver->Endpoint().subnet, boost::asio::ip::make_address(c.mask));
            EXPECT_EQ(driver->Endpoint().port, 4197u);
        } else {
            EXPECT_NE(log.Text().find(" TQ7050E Error while adding listener (Invalid argument)\n"), std::string::npos)
                << log.Text();
            EXPECT_EQ(driver->Endpoint().address, before.address);
            EXPECT_EQ(driver->Endpoint().subnet, before.subnet);
        }
    }
}

TEST_F(DriverTest, ALinkLocalScopeNamesAnInterface) {
    ASSERT_TRUE(driver->AddListener("fe80::1%lo", 4300, "255.255.255.0"));
    ASSERT_TRUE(driver->Endpoint().address.is_v6());
    EXPECT_EQ(driver->Endpoint().address.to_v6().scope_id(), if_nametoindex("lo"));
    // A numeric scope is used as the index itself, without looking up an interface name.
    ASSERT_TRUE(driver->AddListener("fe80::1%7", 4300, "255.255.255.0"));
    EXPECT_EQ(driver->Endpoint().address.to_v6().scope_id(), 7u);
}

TEST_F(DriverTest, TlsSettingsAreKeptBeforeInitDriver) {
    // One object seen through two interfaces: each value is set through one and read through the
    // other, so both must share the same settings.
    ITarvinoxDriver* face = driver;
    Tarvinox::ICryptoInfo* crypto = driver;
    face->SetTlsCertFile("cert.pem");
    crypto->SetTlsKeyFile("key.pem");
    face->SetTlsDhFile("dh.pem");
    face->SetTlsLevel(1);
    EXPECT_EQ(crypto->GetTlsCertFile(), "cert.pem");
    EXPECT_EQ(face->GetTlsKeyFile(), "key.pem");
    EXPECT_EQ(crypto->GetTlsDhFile(), "dh.pem");
}

TEST_F(DriverTest, DeleteJSONStorageRemovesOnlyTheGivenOwnStorage) {
    Tarvinox::IStorage* first = driver->CreateJSONStorage(kModel);
    Tarvinox::IStorage* second = driver->CreateJSONStorage(kModel);
    ASSERT_NE(first, second);
    // Built from the same model but owned by the stack, so the driver must recognise its storages
    // by address and never delete this one.
    Tarvinox::JSONStorage foreign(nullptr, kModel);
    driver->DeleteJSONStorage(&foreign);
    driver->DeleteJSONStorage(nullptr);
    EXPECT_EQ(driver->StorageCount(), 2u);
    driver->DeleteJSONStorage(first);
    ASSERT_EQ(driver->StorageCount(), 1u);
    EXPECT_EQ(driver->Storage(0), second);
    // The pointer is already freed here; the driver may only compare it with those it holds, not
    // follow it.
    driver->DeleteJSONStorage(first);
    EXPECT_EQ(driver->StorageCount(), 1u);
}

TEST_F(DriverTest, TheFileSystemIsMadeOnce) {
    Tarvinox::IFileSystem* files = driver->CreateFileSystem();
    ASSERT_NE(files, nullptr);
    // InitDriver given a null file system uses this same object, as the sandbox test checks.
    EXPECT_EQ(driver->CreateFileSystem(), files);
}

TEST_F(DriverTest, BeforeInitDriverTheGettersGiveNothingAndRunReturns) {
    EXPECT_EQ(driver->GetGUIDConnection(), nullptr);
    EXPECT_EQ(driver->GetEventSubscriptionService(), nullptr);
    EXPECT_EQ(driver->GetFileTransferService(), nullptr);
    EXPECT_EQ(driver->GetDeviceStateService(), nullptr);
    EXPECT_EQ(driver->GetCommandInterfaceService(), nullptr);
    EXPECT_EQ(driver->GetSubscriptionService(), nullptr);
    EXPECT_EQ(driver->GetDiscoveryService(), nullptr);
    EXPECT_EQ(driver->GetFolderModificationService(), nullptr);
    EXPECT_THROW(driver->GetDeviceList(), std::logic_error);
    EXPECT_THROW(driver->GetServiceList(), std::logic_error);
    // The placeholder takes what the program sets.
    Tarvinox::NetworkInfo& own = driver->GetLocalNetworkInfo();
    own.SetPortNo(4197);
    // The same placeholder must come back each time, or the port set above would be lost. Once
    // InitDriver succeeds, the getter gives the runtime's record instead.
    EXPECT_EQ(&driver->GetLocalNetworkInfo(), &own);
    driver->DoDiscovery(true);
    driver->SetFolderPath("values.log");
    sturmetest::ConsoleLogCapture log(1);
    // Has to return by itself, since it runs on the test's own thread and nothing else would stop
    // it.
    driver->Run();
    EXPECT_NE(log.Text().find(" InitDriver() not called!\n"), std::string::npos) << log.Text();
    EXPECT_EQ(driver->Runtime(), nullptr);
}

TEST_F(DriverTest, PostRunsAtOnceWhileRunIsNotActive) {
    int runs = 0;
    // The task runs inside the call, so the plain int needs no synchronisation; while Run is
    // active it would go to the IO thread.
    driver->Post([&]() { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(driver->IsRunning());
}

}  // namespace
