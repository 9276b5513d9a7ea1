// The test device as a program on loopback: it answers, and it ends cleanly on the
// console line "exit" and on SIGTERM, also after its input ended.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>

#include "ChildProcess.h"
#include "LineClient.h"
#include "TempDir.h"

namespace {

// Starts the device with a small model, shows with one request that it is serving, then ends it
// and checks the exit status and the closing log line. One test ends it through its console input,
// the other through a signal after that input was closed. In both, the request comes before the
// stop, so a clean end is checked on a device with an open connection.
constexpr uint16_t kPort = 4361;

class TestDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        // Set before a test launches its child, which can then inherit it; the 1 overwrites a
        // value that the calling shell may have set.
        setenv("TESTDEVICE_LOG_LEVEL", "3", 1);
        model = dir.write("model.json", R"({"Mix": {".type": "obj", "Gain": {".type": "param", ".value": "3"}}})");
    }

    zqtest::TempDir dir;
    std::string model;
};

TEST_F(TestDeviceTest, TheConsoleLineExitStopsTheDevice) {
    zqtest::ChildProcess device({TESTDEVICE_PATH, "127.0.0.1", std::to_string(kPort), "255.0.0.0", model}, true);
    device.launch();
    ASSERT_TRUE(device.waitForOutput("testdevice listening", 1, 10000)) << device.output() << device.errors();
    dispatchertest::LineClient client("127.0.0.1", kPort);
    EXPECT_EQ(client.RoundTrip("foo {}"), "@unrecognized {\"unrecognized\":\"foo\"}");
    // Both lines go in one write: the unknown command must be reported without ending the reading,
    // or "exit" would never be reached.
    ASSERT_TRUE(device.writeInput("what\nexit\n"));
    EXPECT_EQ(device.wait(10000), 0) << device.output() << device.errors();
    EXPECT_EQ(zqtest::occurrences(device.output(), "unknown command: what"), 1u) << device.output();
    EXPECT_EQ(zqtest::occurrences(device.output(), "TQD019I Tarvinox services stopped"), 1u) << device.output();
    EXPECT_TRUE(client.WaitClosed(std::chrono::seconds(5)));
}

TEST_F(TestDeviceTest, AfterTheEndOfItsInputTheDeviceWaitsForSIGTERM) {
    zqtest::ChildProcess device({TESTDEVICE_PATH, "127.0.0.1", std::to_string(kPort), "255.0.0.0", model}, true);
    device.launch();
    ASSERT_TRUE(device.waitForOutput("testdevice listening", 1, 10000)) << device.output() << device.errors();
    // Closed before the request, so the answer and the running check show that the end of input
    // alone does not stop the device.
    device.closeInput();
    dispatchertest::LineClient client("127.0.0.1", kPort);
    EXPECT_EQ(client.RoundTrip("foo {}"), "@unrecognized {\"unrecognized\":\"foo\"}");
    EXPECT_TRUE(device.running());
    ASSERT_TRUE(device.stop());
    EXPECT_EQ(device.status(), 0) << device.output() << device.errors();
    EXPECT_EQ(zqtest::occurrences(device.output(), "TQD019I Tarvinox services stopped"), 1u) << device.output();
}

}  // namespace
