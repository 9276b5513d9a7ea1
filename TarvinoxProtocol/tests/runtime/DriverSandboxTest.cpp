// The driver with its real transport on loopback: InitDriver and what it refuses, the TLS
// settings handed on, Post on the IO thread, and the stop while Run is active.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "ConsoleLogCapture.h"
#include "ITarvinoxDriver.h"
#include "LineClient.h"
#include "RunTarvinox.h"
#include "TarvinoxDriver.h"

namespace {

using Tarvinox::TarvinoxDriver;

const char* const kModel = R"({"gain": {".type": "param", ".value": "0"}})";
constexpr uint16_t kPort = 4351;

class DriverSandboxTest : public testing::Test {
protected:
    void SetUp() override {
        driver = static_cast<TarvinoxDriver*>(Tarvinox::CreateDriver());
        ASSERT_TRUE(driver->AddListener("127.0.0.1", kPort, "255.0.0.0"));
        storage = driver->CreateJSONStorage(kModel);
    }
    void TearDown() override {
        Tarvinox::DestroyDriver();
        if (io.joinable()) io.join();
    }
    void StartRun() {
        io = std::thread([this]() {
            driver->Run();
            runReturned = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!driver->IsRunning() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(driver->IsRunning());
    }

    TarvinoxDriver* driver = nullptr;
    Tarvinox::IStorage* storage = nullptr;
    std::thread io;
    std::atomic<bool> runReturned{false};
};

TEST_F(DriverSandboxTest, InitDriverStartsTheTransportWithTheDriversSettings) {
    driver->SetTlsCertFile("before.pem");
    ASSERT_TRUE(driver->InitDriver(nullptr, storage, nullptr, nullptr));
    ASSERT_NE(driver->Runtime(), nullptr);
    // A null file system means the driver's own.
    EXPECT_EQ(driver->Runtime()->GetFileSystem(), driver->CreateFileSystem());
    // The TLS settings now come from the transport, and reach it.
    EXPECT_EQ(driver->GetTlsCertFile(), "before.pem");
    driver->SetTlsKeyFile("after.pem");
    EXPECT_EQ(driver->Transport()->GetTlsKeyFile(), "after.pem");
    EXPECT_EQ(driver->Transport()->GetEndpoint().port, kPort);
    // The own-endpoint record is the runtime's now.
    EXPECT_EQ(&driver->GetLocalNetworkInfo(), &driver->Runtime()->GetLocalNetworkInfo());

    Tarvinox::RunTarvinox* runtime = driver->Runtime();
    Tarvinox::IOstrelLibrary* transport = driver->Transport();
    sturmetest::ConsoleLogCapture log(1);
    EXPECT_FALSE(driver->InitDriver(nullptr, storage, nullptr, nullptr));
    EXPECT_NE(log.Text(), "");
    EXPECT_EQ(driver->Runtime(), runtime);
    EXPECT_EQ(driver->Transport(), transport);
}

TEST_F(DriverSandboxTest, APortInUseFailsInitDriver) {
    // Another program already listens on the port.
    Tarvinox::IOstrelLibrary* other = Tarvinox::GetOstrelLibrary();
    ASSERT_EQ(other->Start(driver->Endpoint(), Tarvinox::TRANSPORT_BOTH), 1);
    {
        sturmetest::ConsoleLogCapture log(1);
        EXPECT_FALSE(driver->InitDriver(nullptr, storage, nullptr, nullptr));
        EXPECT_NE(log.Text(), "");
    }
    other->Stop(nullptr);
    other->Destroy();
}

TEST_F(DriverSandboxTest, ALineIsAnsweredWhileRunIsActive) {
    std::atomic<int> events{0};
    driver->SetConnectionCallback([&](Tarvinox::IOstrelSignals::ConnectionResult&) { ++events; });
    ASSERT_TRUE(driver->InitDriver(nullptr, storage, nullptr, nullptr));
    StartRun();
    dispatchertest::LineClient client("127.0.0.1", kPort);
    EXPECT_EQ(client.RoundTrip("foo {}"), "@unrecognized {\"unrecognized\":\"foo\"}");
    EXPECT_GE(events.load(), 1);
}

TEST_F(DriverSandboxTest, PostRunsOnTheIOThreadWhileRunIsActive) {
    ASSERT_TRUE(driver->InitDriver(nullptr, storage, nullptr, nullptr));
    StartRun();
    std::promise<std::thread::id> ran;
    driver->Post([&]() { ran.set_value(std::this_thread::get_id()); });
    auto future = ran.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(future.get(), io.get_id());
}

TEST_F(DriverSandboxTest, DestroyDriverReturnsOnlyAfterRunReturned) {
    ASSERT_TRUE(driver->InitDriver(nullptr, storage, nullptr, nullptr));
    StartRun();
    dispatchertest::LineClient client("127.0.0.1", kPort);
    EXPECT_EQ(client.RoundTrip("foo {}"), "@unrecognized {\"unrecognized\":\"foo\"}");
    EXPECT_FALSE(runReturned.load());
    sturmetest::ConsoleLogCapture log(3);
    Tarvinox::DestroyDriver();
    // The loop has ended before the driver went away (the sanitizers see any later use of
    // it); Run's thread only has its return left, which its flag records after Run.
    io.join();
    EXPECT_TRUE(runReturned.load());
    EXPECT_NE(log.Text().find("TQD019I Tarvinox services stopped\n"), std::string::npos) << log.Text();
    // The connection was closed by the stop.
    EXPECT_TRUE(client.WaitClosed(std::chrono::seconds(5)));
}

TEST_F(DriverSandboxTest, ADestroyRightAfterStartDriverThreadStopsTheRunningLoop) {
    // StartDriverThread returns once Run has begun, so the destroy that follows at once
    // stops the loop on the IO thread; the driver is never freed under a thread that has
    // yet to enter Run (the sanitizers would see that use).
    for (int round = 0; round < 20; ++round) {
        if (round > 0) {
            driver = static_cast<TarvinoxDriver*>(Tarvinox::CreateDriver());
            ASSERT_TRUE(driver->AddListener("127.0.0.1", kPort, "255.0.0.0"));
            storage = driver->CreateJSONStorage(kModel);
        }
        ASSERT_TRUE(driver->InitDriver(nullptr, storage, nullptr, nullptr));
        const std::shared_ptr<std::thread> thread = Tarvinox::StartDriverThread(driver);
        EXPECT_TRUE(driver->IsRunning());
        Tarvinox::DestroyDriver();
        thread->join();
    }
    driver = static_cast<TarvinoxDriver*>(Tarvinox::CreateDriver());
}

}  // namespace
