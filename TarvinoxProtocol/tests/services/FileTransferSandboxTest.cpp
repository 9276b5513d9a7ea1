// The file-transfer words against the test device on loopback, its working directory as
// the root of its files: a peer puts, lists and gets a file over TCP, paths that leave the
// root are refused, and two devices put a file to each other and get it back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DeviceConnection.h"
#include "LineClient.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using dispatchertest::LineClient;

constexpr uint16_t kPort = 4300;
// The id under which the console commands address the second device; the connect command ties it
// to 127.0.0.2.
const char* const kPeerY = "01234567-89ab-cdef-0123-456789abcdef";

/// A test device on `address`:4300 whose root is `root`; with `logLevel` its log goes to
/// its output.
std::unique_ptr<zqtest::ChildProcess> StartDevice(const std::string& address, const std::string& root,
                                                  const std::string& model, const char* logLevel = nullptr) {
    // The device takes its working directory as the root of its files.
    const std::filesystem::path here = std::filesystem::current_path();
    // The working directory belongs to the whole test process and is inherited by the child at
    // launch. It must be set before launch and put back afterwards, or later relative paths in the
    // tests would resolve under this root.
    std::filesystem::current_path(root);
    // The level is also passed by inheritance, so it is set before launch and removed after it.
    // Otherwise a second device started without a level would take over the first one's.
    if (logLevel != nullptr) setenv("TESTDEVICE_LOG_LEVEL", logLevel, 1);
    auto device = std::make_unique<zqtest::ChildProcess>(
        std::vector<std::string>{TESTDEVICE_PATH, address, std::to_string(kPort), "255.0.0.0", model}, true);
    device->launch();
    unsetenv("TESTDEVICE_LOG_LEVEL");
    std::filesystem::current_path(here);
    return device;
}

// Holds the directories and the running devices of one test. Tests fill the root, start devices
// with Launch, and leave stopping them to TearDown.
class FileTransferSandboxTest : public testing::Test {
protected:
    void SetUp() override {
        model = models.write("model.json", R"({"Mix": {".type": "obj"}})");
        // The root is a subdirectory of another temporary directory, so a path such as ../out.bin
        // would land where the test can look for it. The model file lies in a separate directory
        // and so doesn't show up under the root.
        root = outside / "root";
        std::filesystem::create_directory(root);
    }
    void TearDown() override {
        for (auto& device : devices) {
            // A device must stop on request and exit with status 0, so a crash during a test is
            // reported here even if the replies were right. A failed stop ends the loop.
            ASSERT_TRUE(device->stop());
            EXPECT_EQ(device->status(), 0) << device->output() << device->errors();
        }
    }

    /// Starts a test device on `address`:4300 rooted at `rootPath` and waits until it
    /// listens.
    zqtest::ChildProcess& Launch(const std::string& address, const std::string& rootPath,
                                 const char* logLevel = nullptr) {
        devices.push_back(StartDevice(address, rootPath, model, logLevel));
        // The reference points to the heap object and not into the vector, so it stays valid when
        // a second Launch makes the vector grow.
        zqtest::ChildProcess& device = *devices.back();
        // EXPECT is used because the ASSERT macros return without a value and don't compile in a
        // function that returns one. After a timeout the test therefore goes on with a device that
        // isn't listening.
        EXPECT_TRUE(device.waitForOutput("testdevice listening", 1, 10000)) << device.output() << device.errors();
        return device;
    }

    /// Hands the line to the device's console and waits until it says `done`.
    static void Console(zqtest::ChildProcess& process, const std::string& line, const std::string& done) {
        // A failed ASSERT here leaves only this helper, not the calling test, which carries on
        // with its next line.
        ASSERT_TRUE(process.console(line, done, 30000)) << process.output();
    }

    zqtest::TempDir models;
    zqtest::TempDir outside;
    std::string model;
    std::string root;
    // Declared last and so destroyed first: the process objects go before the temporary
    // directories their devices work in.
    std::vector<std::unique_ptr<zqtest::ChildProcess>> devices;
};

// Walks one connection through a whole put, a listing and two gets. The order matters, since each
// step uses the state or the file left by the one before.
TEST_F(FileTransferSandboxTest, APeerPutsListsAndGetsAFileUnderTheRoot) {
    Launch("127.0.0.1", root);
    LineClient client("127.0.0.1", kPort);
    EXPECT_EQ(client.RoundTrip(R"(putfile {"State":"Begin","path":"acc.bin","length":"3","blocksize":"1024"})"),
              R"(@putfile {"blocksize":"1024"})");
    EXPECT_EQ(client.RoundTrip(R"(putfile {"State":"Begin","path":"acc.bin","length":"3","blocksize":"1024"})"),
              R"(@putfile {"error":"Already in progress."})");
    // Block 1 is still accepted, so the refused second Begin did not disturb the transfer in
    // progress.
    EXPECT_EQ(client.RoundTrip(R"(block {"blockno":"1","data":"QUJD"})"), R"(@block {"blockno":"1"})");
    // The length at Begin was the file's 3 bytes; the one at End is 4, which matches the four
    // characters of the block's data text.
    EXPECT_EQ(client.RoundTrip(R"(putfile {"State":"End","length":"4","checksum":"0"})"),
              R"(@putfile {"ip":"127.0.0.1"})");
    EXPECT_EQ(zqtest::readFile(root + "/acc.bin"), "ABC");

    // A path that names a file is listed as one entry, with only name and size filled in and the
    // other members null.
    EXPECT_EQ(client.RoundTrip(R"(listfiles {"path":"acc.bin"})"),
              R"(@listfiles {"files":[{"checksum":null,"creationdate":null,"modifieddate":null,"name":"acc.bin",)"
              R"("readonly":null,"size":3,"version":null}],"path":"acc.bin"})");

    EXPECT_EQ(client.RoundTrip(R"(getfile {"State":"Begin","path":"acc.bin","blocksize":"1024"})"),
              R"(@getfile {"blocksize":"1024","length":"3"})");
    std::string line;
    // The device sends the first block on its own after the reply to Begin, so it is read without
    // sending anything.
    ASSERT_TRUE(client.ReadLine(line));
    EXPECT_EQ(line, R"(block {"blockno":"1","data":"QUJD"})");
    // Acknowledging the last data block draws an empty block that marks the end of the data. Its
    // own acknowledgement gets no answer, so that goes out with Send, and End follows.
    EXPECT_EQ(client.RoundTrip(R"(@block {"blockno":"1"})"), "block {}");
    ASSERT_TRUE(client.Send("@block {}\n"));
    EXPECT_EQ(client.RoundTrip(R"(getfile {"State":"End","length":"4","checksum":"0"})"), "@getfile {}");

    // Asks for far more than the device grants: the reply lowers the block size to 65536. That
    // this Begin is accepted also shows that End closed the previous get.
    EXPECT_EQ(client.RoundTrip(R"(getfile {"State":"Begin","path":"acc.bin","blocksize":"268435456"})"),
              R"(@getfile {"blocksize":"65536","length":"3"})");
    ASSERT_TRUE(client.ReadLine(line));
    EXPECT_EQ(line, R"(block {"blockno":"1","data":"QUJD"})");
    EXPECT_EQ(client.RoundTrip(R"(@block {"blockno":"1"})"), "block {}");
    ASSERT_TRUE(client.Send("@block {}\n"));
    EXPECT_EQ(client.RoundTrip(R"(getfile {"State":"End","length":"4","checksum":"0"})"), "@getfile {}");
}

TEST_F(FileTransferSandboxTest, PathsStayUnderTheRootAndPlainWordsAnswer) {
    zqtest::writeFile(root + "/acc.bin", "ABC");
    zqtest::ChildProcess& device = Launch("127.0.0.1", root);
    LineClient client("127.0.0.1", kPort);
    EXPECT_EQ(client.RoundTrip(R"(putfile {"State":"Begin","path":"../out.bin","length":"1","blocksize":"1"})"),
              R"(@putfile {"error":"Path not found."})");
    EXPECT_FALSE(std::filesystem::exists(outside / "out.bin"));
    EXPECT_EQ(client.RoundTrip(R"(getfile {"State":"Begin","path":"/etc/passwd","blocksize":"1024"})"),
              R"(@getfile {"error":"File not found."})");
    EXPECT_EQ(client.RoundTrip(R"(deletefile {"path":"acc.bin"})"),
              R"(@Error {"ErrorMessage":"\"No transfer in progress.\"","OriginalMessage":"deletefile {\"path\":\"acc.bin\"}"})");
    // The refusal alone would not prove that nothing was done, so the file is checked to be still
    // there with its content.
    EXPECT_EQ(zqtest::readFile(root + "/acc.bin"), "ABC");
    EXPECT_EQ(client.RoundTrip(R"(freespace {"path":"/nonexistent"})"),
              R"(@Error {"ErrorMessage":"\"Not found or readonly.\"","OriginalMessage":"freespace {\"path\":\"/nonexistent\"}"})");
    const std::string free = client.RoundTrip(R"(freespace {"path":"."})");
    // The free size differs between machines, so only the start of the reply is compared; rfind
    // with position 0 can match nowhere but at the beginning.
    EXPECT_EQ(free.rfind(R"(@freespace {"size":")", 0), 0u) << free;
    EXPECT_EQ(client.RoundTrip(R"(mkdir {"path":"d"})"),
              R"(@Error {"ErrorMessage":"\"Not found or readonly.\"","OriginalMessage":"mkdir {\"path\":\"d\"}"})");
    EXPECT_FALSE(std::filesystem::exists(root + "/d"));
    // Sets through the console the refusal text that the device then returns as the error of
    // fwupdate.
    Console(device, "fwupdate refusal no", "fwupdate refusal no");
    EXPECT_EQ(client.RoundTrip(R"(fwupdate {"arguments":"9"})"), R"(@fwupdate {"error":"no"})");
}

TEST_F(FileTransferSandboxTest, TwoDevicesPutAFileAndGetItBack) {
    zqtest::TempDir rootY;
    // The log level is raised for this device only, because the test later waits for a line of its
    // log in the output.
    zqtest::ChildProcess& deviceX = Launch("127.0.0.1", root, "3");
    zqtest::ChildProcess& deviceY = Launch("127.0.0.2", rootY.path());
    std::string original(1024 * 1024, '\0');
    // A fixed seed gives the same content on every run, so a failure can be repeated. At one MiB
    // the file needs 16 blocks of 65536 bytes on the way back.
    std::mt19937 random(7);
    for (char& c : original) c = static_cast<char>(random());
    zqtest::writeFile(root + "/original.bin", original);

    Console(deviceX, std::string("connect ") + kPeerY + " 127.0.0.2 4300", "connecting to");
    // The console answers "connecting to" before the connection is up, so the transfer has to wait
    // for it here. The put and the get are likewise only started by their commands, and their
    // final replies are awaited.
    ASSERT_TRUE(servicestest::WaitForConnection(deviceX, kPeerY)) << deviceX.output();
    Console(deviceX, std::string("putfile ") + kPeerY + " original.bin copy.bin", "putfile started original.bin");
    ASSERT_TRUE(deviceX.waitForOutput(R"(file reply: @putfile {"ip":"127.0.0.2"})", 1, 60000)) << deviceX.output();
    EXPECT_TRUE(deviceX.waitForOutput("TQ7701I File transfer result for device 127.0.0.2 isSuccess: true", 1, 10000))
        << deviceX.output();
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print two files of one MiB.
    EXPECT_TRUE(zqtest::readFile(rootY.path() + "/copy.bin") == original);

    Console(deviceX, std::string("getfile ") + kPeerY + " copy.bin back.bin 65536", "getfile started copy.bin");
    ASSERT_TRUE(deviceX.waitForOutput("file reply: @getfile {}", 1, 60000)) << deviceX.output();
    EXPECT_TRUE(zqtest::readFile(root + "/back.bin") == original);
    // The first device issued both commands, so the replies were printed there and none may appear
    // on the second.
    EXPECT_EQ(zqtest::occurrences(deviceY.output(), "file reply:"), 0u);
}

}  // namespace
