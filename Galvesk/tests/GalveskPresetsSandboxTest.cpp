// The installed galvesk on loopback: presets, events and firmware update mode over the
// wire, and the console's commands through its standard input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Tmpfs.h"
#include "LineClient.h"
#include "ProcessStatus.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using dispatchertest::LineClient;

// Runs the installed galvesk binary as a child process and talks to it as its peers and its
// operator do: request lines over loopback, console lines through standard input. The fixture
// gives each test its own process and temporary directory, and moves the test process there too,
// so a relative path such as Device/Presets/p1 names the same file on both sides. Tests compare
// replies literally, then check what the device left on disk, in its output or in its memory use.
// The processes share one fixed port, so one has to be stopped before the next can serve.
const char* const kGalvesk = "/usr/bin/galvesk";
// Nothing here passes the port to galvesk, so this has to equal its default listener; the device
// state replies spell it out as well.
constexpr uint16_t kPort = 4197;
/// What the device may grow by above its idle size, whatever its peers make it do.
constexpr long kBoundKiB = 128 * 1024;

/// galvesk with the default listener in a fresh working directory with Device/Presets.
class GalveskPresets : public testing::Test {
protected:
    // The child takes over the working directory and the environment at launch, so both are set
    // before it. A failed assertion here makes gtest skip the test body, while TearDown still
    // runs.
    void SetUp() override {
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        std::filesystem::create_directories("Device/Presets");
        setenv("Galvesk_Syslog", "no", 1);
        // Device state replies repeat this version, as in "Running,1.0,", until a firmware update
        // replaces it.
        setenv("Galvesk_FirmwareVersion", "1.0", 1);
        device.launch();
        // Clients connect as soon as the test body begins, so the listener has to be up by then.
        ASSERT_TRUE(device.waitForOutput("TQD004I Networking started", 1, 30000))
            << device.output() << device.errors();
    }
    void TearDown() override {
        // Some tests have already stopped the device or let it exit, so stop() has to bear being
        // called again.
        device.stop();
        // Without the way back, the next fixture would take this test's temporary directory for
        // its `previous`.
        ASSERT_EQ(::chdir(previous.c_str()), 0);
    }

    /// A client that subscribed to the events of `path`.
    std::unique_ptr<LineClient> Subscriber(const std::string& path) {
        // Subscribe before sending the request whose events are wanted. The reply is checked with
        // EXPECT because gtest's ASSERT macros need a function that returns void.
        auto client = std::make_unique<LineClient>("127.0.0.1", kPort);
        const std::string reply = client->RoundTrip("subscribeevent {\"path\":\"" + path + "\"}");
        EXPECT_EQ(reply.rfind("@subscribeevent", 0), 0u) << reply;
        return client;
    }
    /// The values of the next `count` events `client` receives, each acknowledged.
    static std::vector<std::string> Events(LineClient& client, std::size_t count) {
        // Ends early when a read brings no line within 20 s, so a missing event shows up as a
        // shorter list in the caller's comparison instead of a hang.
        std::vector<std::string> lines;
        std::string line;
        while (lines.size() < count && client.ReadLine(line, std::chrono::seconds(20))) {
            // Lines of another kind are dropped: neither counted nor acknowledged.
            if (line.rfind("event ", 0) != 0) continue;
            lines.push_back(line);
            // The acknowledgement is the event's own line behind an "@": event {"path":"/x"} is
            // answered by @event {"path":"/x"}.
            client.Send("@" + line + "\n");
        }
        return lines;
    }
    // Nothing is escaped and the keys stand in the order the device writes them, so pass only text
    // without quotes or backslashes.
    static std::string Event(const std::string& path, const std::string& value) {
        return "event {\"path\":\"" + path + "\",\"value\":\"" + value + "\"}";
    }
    /// Writes a console line and waits for `text` to have been written `count` times.
    bool Console(const std::string& line, const std::string& text, std::size_t count = 1) {
        // The count covers the whole output since launch, not just what follows this line. Text
        // that an earlier command also printed needs a higher count, or the wait ends at once on
        // the old copy.
        return device.writeInput(line + "\n") && device.waitForOutput(text, count, 20000);
    }

    // Read while the fixture is constructed, before SetUp changes the directory.
    std::string previous = std::filesystem::current_path().string();
    zqtest::TempDir dir;
    // Declared after `dir`, so it is destroyed first and the process object is gone before its
    // working directory. Nothing runs until launch().
    zqtest::ChildProcess device{{kGalvesk}, true};
};

// p1 is stored before any change, so recalling it later brings back the starting model. The steps
// build on each other: each recall undoes the set before it, and the refused recall at the end has
// to leave the last set in place.
TEST_F(GalveskPresets, StoresAndRecallsPresetsOverTheWire) {
    LineClient client("127.0.0.1", kPort);
    EXPECT_EQ(client.RoundTrip(R"(exec {"command":"store","path":"p1"})"),
              R"(@exec {"command":"store","path":"p1"})");
    const std::string stored = zqtest::readFile("Device/Presets/p1");
    // A preset is indented JSON text: an opening brace, a new line, four spaces and the first
    // key's quote.
    EXPECT_EQ(stored.rfind("{\n    \"", 0), 0u) << stored;
    // The command word matches in either letter case and comes back as it was sent. A folder that
    // does not exist is not created for a store.
    EXPECT_EQ(client.RoundTrip(R"(exec {"command":"Store","path":"nodir/p2"})"),
              R"(@exec {"arguments":"ERROR: while opening file !! ","command":"Store","path":"nodir/p2"})");
    EXPECT_EQ(client.RoundTrip(R"(exec {"command":"store","path":"../../x"})"),
              R"(@exec {"arguments":"ERROR: Wrong Path name/path name empty !! ","command":"store","path":"../../x"})");
    // Device/Presets/../../x would be x in the working directory.
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/x"));
    EXPECT_EQ(client.RoundTrip(R"(exec {"command":"recall","path":"nope"})"),
              R"(@exec {"arguments":"ERROR: Preset file doesnot exist!! ","command":"recall","path":"nope"})");
    // The preset words sent directly read their own form, as through "exec".
    EXPECT_EQ(client.RoundTrip(R"(store {"path":"p3"})"), R"(@exec {"command":"store","path":"p3"})");
    EXPECT_TRUE(std::filesystem::exists("Device/Presets/p3"));
    EXPECT_EQ(client.RoundTrip(R"(recall {"path":"p3"})"),
              R"(@exec {"arguments":"Recall Success","command":"recall","path":"p3"})");

    // Gives the recall of p1 something to undo; "before" must be gone afterwards.
    EXPECT_EQ(client.RoundTrip(R"(set {"path":"/configuration/device/location","value":"before"})").rfind("@set", 0),
              0u);
    EXPECT_EQ(client.RoundTrip(R"(exec {"command":"recall","path":"p1"})"),
              R"(@exec {"arguments":"Recall Success","command":"recall","path":"p1"})");
    // The state reads listener, run state, firmware version and then the preset last recalled,
    // here p1 although p3 was recalled earlier.
    EXPECT_EQ(client.RoundTrip("getdevicestate {}"),
              R"(@getdevicestate {"devicestate":"127.0.0.1:4197:Running,1.0,Device/Presets/p1"})");
    // The set came before the recall, so the model counts as unchanged again.
    EXPECT_EQ(client.RoundTrip("getpresetinfo {}"), R"(@getpresetinfo {"isdirty":"False","path":"Device/Presets/p1"})");

    // Values come back with their letters.
    EXPECT_EQ(client.RoundTrip(R"(set {"path":"/configuration/device/location","value":"Studio-A"})").rfind("@set", 0),
              0u);
    EXPECT_EQ(client.RoundTrip(R"(store {"path":"cased"})"), R"(@exec {"command":"store","path":"cased"})");
    EXPECT_EQ(client.RoundTrip(R"(recall {"path":"cased"})"),
              R"(@exec {"arguments":"Recall Success","command":"recall","path":"cased"})");
    // The path is asked for in other letter cases than it was set with: paths match regardless of
    // case, while the value keeps its own.
    std::string value = client.RoundTrip(R"(get {"path":"/Configuration/Device/Location"})");
    EXPECT_NE(value.find("\"Studio-A\""), std::string::npos) << value;
    EXPECT_EQ(client.RoundTrip(R"(exec {"command":"recall","path":"p1"})"),
              R"(@exec {"arguments":"Recall Success","command":"recall","path":"p1"})");

    // The recalled model is served, and set and get go on working on it.
    value = client.RoundTrip(R"(get {"path":"/configuration/device/location"})");
    // The reply names the object that holds the parameter, not the parameter's full path.
    EXPECT_EQ(value.rfind(R"(@get {"path":"/configuration/device")", 0), 0u) << value;
    EXPECT_EQ(value.find("before"), std::string::npos) << value;
    EXPECT_EQ(client.RoundTrip(R"(set {"path":"/configuration/device/location","value":"after"})").rfind("@set", 0),
              0u);
    value = client.RoundTrip(R"(get {"path":"/configuration/device/location"})");
    EXPECT_NE(value.find("after"), std::string::npos) << value;

    // The stream is a temporary, closed and flushed at the end of this statement, so the recall
    // finds the whole text.
    std::ofstream("Device/Presets/bad") << "not a model";
    EXPECT_EQ(client.RoundTrip(R"(exec {"command":"recall","path":"bad"})"),
              R"(@exec {"arguments":"ERROR: Preset file is invalid!! ","command":"recall","path":"bad"})");
    // A refused recall leaves the model in use untouched, including the value set since the last
    // good recall.
    value = client.RoundTrip(R"(get {"path":"/configuration/device/location"})");
    EXPECT_NE(value.find("after"), std::string::npos) << value;

    // Stopped before its errors are read, so reports written at exit are included. The two texts
    // are what the address and undefined behaviour sanitizers print; a build without them passes
    // here trivially.
    device.stop();
    EXPECT_EQ(device.errors().find("Sanitizer"), std::string::npos) << device.errors();
    EXPECT_EQ(device.errors().find("runtime error"), std::string::npos) << device.errors();
}

TEST_F(GalveskPresets, AStoreOnAFullDiskLeavesThePresetWhole) {
    zqtest::Tmpfs full;
    // Mount returns its error as text, empty on success. The mount hides whatever the folder held
    // before, so p1 is stored only after it.
    ASSERT_EQ(full.Mount("Device/Presets"), "");
    LineClient client("127.0.0.1", kPort);
    ASSERT_EQ(client.RoundTrip(R"(store {"path":"p1"})"), R"(@exec {"command":"store","path":"p1"})");
    const std::string stored = zqtest::readFile("Device/Presets/p1");
    // The model grows past what the old preset frees, and the disk fills up.
    const std::string longer(20000, 'a');
    ASSERT_EQ(client.RoundTrip(R"(set {"path":"/configuration/device/location","value":")" + longer + "\"}")
                  .rfind("@set", 0),
              0u);
    full.Fill();
    // Subscribed after the disk is full but before the store, so the first event seen is that
    // store's.
    std::unique_ptr<LineClient> state = Subscriber("/commonConfig/devicestate");
    EXPECT_EQ(client.RoundTrip(R"(store {"path":"p1"})"),
              R"(@exec {"arguments":"ERROR: Not enough disk space!! ","command":"store","path":"p1"})");
    // The store's end is told as the state it left the device in.
    EXPECT_EQ(Events(*state, 2), (std::vector<std::string>{Event("/commonConfig/devicestate", "Storing-Preset"),
                                                           Event("/commonConfig/devicestate", "Running")}));
    EXPECT_NE(client.RoundTrip("getdevicestate {}").find(":Running,"), std::string::npos);
    // The failed store must not have touched the old preset, byte for byte, nor left a partial
    // file beside it: only p1 and the file that fills the disk remain.
    EXPECT_EQ(zqtest::readFile("Device/Presets/p1"), stored);
    EXPECT_EQ(zqtest::folderNames("Device/Presets"), (std::vector<std::string>{"filler", "p1"}));
    EXPECT_EQ(client.RoundTrip(R"(recall {"path":"p1"})"),
              R"(@exec {"arguments":"Recall Success","command":"recall","path":"p1"})");
    // The recall brings back the older, shorter location, which shows that the file is still a
    // usable preset. The message is cut to 200 characters because the value could be 20,000 long.
    const std::string value = client.RoundTrip(R"(get {"path":"/configuration/device/location"})");
    EXPECT_EQ(value.find(longer), std::string::npos) << value.substr(0, 200);
}

// Six bytes in blocks of three make two blocks: "QUJD" decodes to ABC and "REVG" to DEF. The
// refused store and recall fall between them, while the transfer is open.
TEST_F(GalveskPresets, AStoreOrRecallOfAPresetInTransferIsRefused) {
    LineClient writer("127.0.0.1", kPort);
    LineClient other("127.0.0.1", kPort);
    ASSERT_EQ(writer.RoundTrip(
                  R"(putfile {"State":"Begin","path":"Device/Presets/p1","length":"6","blocksize":"3"})"),
              R"(@putfile {"blocksize":"3"})");
    ASSERT_EQ(writer.RoundTrip(R"(block {"blockno":"1","data":"QUJD"})"), R"(@block {"blockno":"1"})");
    for (const char* word : {"store", "recall"}) {
        EXPECT_EQ(other.RoundTrip(std::string(word) + R"( {"path":"p1"})"),
                  std::string(R"(@exec {"arguments":"ERROR: Already in progress. ","command":")") + word +
                      R"(","path":"p1"})");
    }
    // The transfer goes on as if nothing had been asked: neither refusal may end it or change its
    // data.
    ASSERT_EQ(writer.RoundTrip(R"(block {"blockno":"2","data":"REVG"})"), R"(@block {"blockno":"2"})");
    EXPECT_EQ(writer.RoundTrip(R"(putfile {"State":"End","length":"8","checksum":"0"})"),
              R"(@putfile {"ip":"127.0.0.1"})");
    EXPECT_EQ(zqtest::readFile("Device/Presets/p1"), "ABCDEF");
    // Once the transfer is over, the preset is the device's again.
    EXPECT_EQ(other.RoundTrip(R"(store {"path":"p1"})"), R"(@exec {"command":"store","path":"p1"})");
}

// The peer's file has a name built from the preset's, as a temporary file of a store might.
// Storing p1 between the two blocks would spoil the transfer if the device wrote or removed a file
// of that name.
TEST_F(GalveskPresets, AStoreRemovesNoFileAPeerIsWriting) {
    LineClient writer("127.0.0.1", kPort);
    LineClient other("127.0.0.1", kPort);
    ASSERT_EQ(writer.RoundTrip(
                  R"(putfile {"State":"Begin","path":"Device/Presets/.p1.new","length":"6","blocksize":"3"})"),
              R"(@putfile {"blocksize":"3"})");
    ASSERT_EQ(writer.RoundTrip(R"(block {"blockno":"1","data":"QUJD"})"), R"(@block {"blockno":"1"})");
    EXPECT_EQ(other.RoundTrip(R"(store {"path":"p1"})"), R"(@exec {"command":"store","path":"p1"})");
    ASSERT_EQ(writer.RoundTrip(R"(block {"blockno":"2","data":"REVG"})"), R"(@block {"blockno":"2"})");
    EXPECT_EQ(writer.RoundTrip(R"(putfile {"State":"End","length":"8","checksum":"0"})"),
              R"(@putfile {"ip":"127.0.0.1"})");
    // What the writer was told it wrote is there.
    EXPECT_EQ(zqtest::readFile("Device/Presets/.p1.new"), "ABCDEF");
    // Nothing else may remain, so whatever the store used on its way to p1 is gone.
    EXPECT_EQ(zqtest::folderNames("Device/Presets"), (std::vector<std::string>{".p1.new", "p1"}));
}

TEST_F(GalveskPresets, ModelsTooLargeToHoldKeepGalveskWithinItsBound) {
    // Two bytes of text a value: some hundred times that as a model.
    std::string zeros = R"({"configuration":{"device":{"location":"zeros"}},"a":[0)";
    // Starts at 1 because the opening text already holds the first zero: 2,000,000 values in about
    // 4 MB of text. The "long" preset below is 7 MiB and yet accepted, so the limit is on what a
    // model takes in memory and not on the file's size alone.
    for (int i = 1; i < 2000000; ++i) zeros += ",0";
    zeros += "]}";
    zqtest::writeFile("Device/Presets/zeros", zeros);
    // Nearly as much as a model may take, in one value.
    zqtest::writeFile("Device/Presets/long", R"({"configuration":{"device":{"location":")" +
                                                 std::string(7 << 20, 'x') + "\"}}}");
    LineClient client("127.0.0.1", kPort);
    LineClient other("127.0.0.1", kPort);
    // The built-in model's location, compared with again after the refused recall and after the
    // restart.
    const std::string location = other.RoundTrip(R"(get {"path":"/configuration/device/location"})");
    // Taken once the device has served a request and before any recall, as the base for both
    // growth figures.
    const long idleKiB = zqtest::residentKiB(device.pid());
    // Another peer is served while a recall is asked for; each recall is answered.
    ASSERT_TRUE(client.Send("recall {\"path\":\"zeros\"}\n"));
    // The old value also shows that a recall under way does not expose a half-read model.
    EXPECT_EQ(other.RoundTrip(R"(get {"path":"/configuration/device/location"})"), location);
    std::string answer;
    EXPECT_TRUE(client.ReadLine(answer, std::chrono::seconds(30)));
    EXPECT_EQ(answer, R"(@exec {"arguments":"ERROR: Preset file is too large!! ","command":"recall","path":"zeros"})");
    EXPECT_EQ(other.RoundTrip(R"(get {"path":"/configuration/device/location"})"), location);
    EXPECT_EQ(client.RoundTrip(R"(recall {"path":"long"})"),
              R"(@exec {"arguments":"Recall Success","command":"recall","path":"long"})");
    // The peak is a high-water mark, so one reading after both recalls covers the refused one too.
    const long recallGrowthKiB = zqtest::peakResidentKiB(device.pid()) - idleKiB;
    std::cout << "galvesk idle " << idleKiB << " KiB; peak after the recalls +" << recallGrowthKiB << " KiB\n";
    EXPECT_LT(recallGrowthKiB, kBoundKiB);

    // The same text put as the descriptor: galvesk starts with its built-in model.
    device.stop();
    zqtest::writeFileCreatingFolders("Device/CommonConfig/Descriptor.json", zeros);
    // A separate object starts with empty output and a new peak, so the start message and memory
    // figure are this run's own. The first process had to stop beforehand to free the port.
    zqtest::ChildProcess restarted{{kGalvesk}, true};
    restarted.launch();
    ASSERT_TRUE(restarted.waitForOutput("TQD004I Networking started", 1, 30000))
        << restarted.output() << restarted.errors();
    EXPECT_NE(restarted.output().find("TQD007W Descriptor file too large, built-in model served"),
              std::string::npos)
        << restarted.output();
    LineClient served("127.0.0.1", kPort);
    EXPECT_EQ(served.RoundTrip(R"(get {"path":"/configuration/device/location"})"), location);
    // Measured against the first process's idle size, since this one has already read the
    // descriptor by the time it can be asked.
    const long startGrowthKiB = zqtest::peakResidentKiB(restarted.pid()) - idleKiB;
    std::cout << "restarted galvesk: peak +" << startGrowthKiB << " KiB over the first's idle size\n";
    EXPECT_LT(startGrowthKiB, kBoundKiB);
    // TearDown stops only `device`, so this process is stopped here.
    restarted.stop();
}

TEST_F(GalveskPresets, ANulInAPathOrNameNamesNothing) {
    LineClient client("127.0.0.1", kPort);
    LineClient subscriber("127.0.0.1", kPort);
    const std::string before = client.RoundTrip(R"(get {"path":"/configuration/device/location"})");
    const std::string store = client.RoundTrip(R"(store {"path":"p1\u0000zzz"})");
    EXPECT_NE(store.find("ERROR: Wrong Path name/path name empty !! "), std::string::npos) << store;
    // The reply is not compared; what counts is that no p2 appears in the folder.
    client.RoundTrip(R"(exec {"command":"store\u0000zzz","path":"p2"})");
    EXPECT_EQ(zqtest::folderNames("Device/Presets"), std::vector<std::string>{});
    const std::string set =
        client.RoundTrip(R"(set {"path":"/configuration/device/location\u0000zzz","value":"moved"})");
    EXPECT_EQ(set.find("moved"), std::string::npos) << set;
    EXPECT_EQ(client.RoundTrip(R"(get {"path":"/configuration/device/location"})"), before);
    // A subscription to a path with a NUL is to no parameter there is.
    subscriber.RoundTrip(R"(subscribe {"path":"/configuration/device/location\u0000zzz"})");
    // A real change at the real path: a subscription cut at the NUL would now be sent something.
    EXPECT_EQ(client.RoundTrip(R"(set {"path":"/configuration/device/location","value":"moved"})").rfind("@set", 0),
              0u);
    EXPECT_TRUE(subscriber.Silent(std::chrono::milliseconds(300)));
}

TEST_F(GalveskPresets, ClearEventsAndFirmwareUpdateMode) {
    LineClient client("127.0.0.1", kPort);
    std::unique_ptr<LineClient> cleared = Subscriber("/x");
    // The reply reports an error, yet the subscriber of the same path still gets both events; the
    // test holds the device to both.
    EXPECT_EQ(client.RoundTrip(R"(exec {"command":"clear","path":"/x"})"),
              R"(@exec {"arguments":"ERROR: Wrong command !! ","command":"clear","path":"/x"})");
    EXPECT_EQ(Events(*cleared, 2),
              (std::vector<std::string>{Event("/x", "Clearing Preset"), Event("/x", "Success")}));
    // Sent directly, "clear" reads its own form; a new subscriber, as the device says
    // goodbye to one that acknowledged a "Success".
    std::unique_ptr<LineClient> clearedAgain = Subscriber("/x");
    EXPECT_EQ(client.RoundTrip(R"(clear {"path":"/x"})"),
              R"(@exec {"arguments":"ERROR: Wrong command !! ","command":"clear","path":"/x"})");
    EXPECT_EQ(Events(*clearedAgain, 2),
              (std::vector<std::string>{Event("/x", "Clearing Preset"), Event("/x", "Success")}));

    std::unique_ptr<LineClient> state = Subscriber("/commonConfig/devicestate");
    EXPECT_EQ(client.RoundTrip(R"(fwupdate {"arguments":"2.0"})"), "@fwupdate {}");
    std::vector<std::string> expected;
    // Eleven progress events, 0 to 100 in steps of 10; with the closing "Success" twelve are
    // awaited.
    for (int percent = 0; percent <= 100; percent += 10)
        expected.push_back(Event("/commonConfig/devicestate", "FWUpdateinprogress" + std::to_string(percent)));
    expected.push_back(Event("/commonConfig/devicestate", "Success"));
    // Waiting for the last event also makes sure that the update is over before the state is asked
    // for.
    EXPECT_EQ(Events(*state, expected.size()), expected);
    const std::string reply = client.RoundTrip("getdevicestate {}");
    EXPECT_NE(reply.find("Running,2.0,"), std::string::npos) << reply;

    EXPECT_EQ(client.RoundTrip(R"(event {"path":"/a","value":"v"})"), R"(@event {"path":"/a","value":"v"})");
    // The log line may come after the reply, so it is waited for.
    EXPECT_TRUE(device.waitForOutput("TQ7600I Received event", 1, 10000)) << device.output();
}

// Each command waits for its text before the next is sent, which keeps the output in order for the
// help check at the end.
TEST_F(GalveskPresets, ConsoleCommands) {
    EXPECT_TRUE(Console("version", "Version: 1.3.0 (Build 99)\nDate:    "));
    EXPECT_TRUE(device.waitForOutput("\nGit:      (revision: )\n", 1, 10000)) << device.output();
    EXPECT_TRUE(Console("set /configuration/device/name=abc", "/configuration/device/name: abc\n"));
    // The set has already printed this same line once, so only a second copy proves that the get
    // answered.
    EXPECT_TRUE(Console("get /configuration/device/name", "/configuration/device/name: abc\n", 2));
    EXPECT_TRUE(Console("get /configuration/device/nosuch",
                        "TQ8151E Path not found in descriptor (/configuration/device/nosuch)"));
    // One above the upper limit of 300.
    EXPECT_TRUE(Console("disco-interval 301", "TQD030E disco-interval must be between 20 and 300 seconds"));
    EXPECT_TRUE(Console("getdevicestate", "TQ8414E Command not recognized or invalid argument (getdevicestate)"));
    // Console words are matched with their letter case, unlike the preset words on the wire. Were
    // "Exit" taken, the process would end here and the commands after it would fail.
    EXPECT_TRUE(Console("Exit", "TQ8414E Command not recognized or invalid argument (Exit)"));
    EXPECT_TRUE(Console("help", "version" + std::string(32, ' ') + "view the program version\n"));
    EXPECT_TRUE(Console("list devices", "TQD090I No devices defined"));
    EXPECT_TRUE(Console("list interfaces",
                        "\n#  MAC                IPv4             IPv6                                 Name\n"));
    EXPECT_TRUE(device.waitForOutput("127.0.0.1        ", 1, 10000)) << device.output();
    EXPECT_TRUE(Console("add service http http://127.0.0.1:8080/", "TQD090I Service added"));
    EXPECT_TRUE(Console("list services", "0  http               http://127.0.0.1:8080/\n"));
    EXPECT_TRUE(Console("store presets 127.0.0.9 p1", "TQ7743E Device not found (127.0.0.9)"));
    EXPECT_TRUE(Console("putfile a.bin 127.0.0.2",
                        "TQ8414E Command not recognized or invalid argument (putfile a.bin 127.0.0.2)"));
    EXPECT_TRUE(Console("cancelputfile", "TQD200I No active file handle"));
    // A new listener waits for the next start: the device state names the one served.
    EXPECT_TRUE(Console("listener 127.0.0.1:4300", "TQD030I Listener set to (127.0.0.1:4300)"));
    {
        // The block closes the connection before the console is told to exit. No preset was
        // recalled in this test, so the state's last field is empty.
        LineClient client("127.0.0.1", kPort);
        EXPECT_EQ(client.RoundTrip("getdevicestate {}"),
                  R"(@getdevicestate {"devicestate":"127.0.0.1:4197:Running,1.0,"})");
    }
    ASSERT_TRUE(device.writeInput("exit\n"));
    // A clean end gives exit code 0. Only now is the output complete, so it is read once for the
    // checks below.
    EXPECT_EQ(device.wait(30000), 0) << device.output() << device.errors();

    const std::string output = device.output();
    EXPECT_EQ(zqtest::occurrences(output, "TQ1763E"), 0u) << output;
    EXPECT_NE(output.find("Invalid syntax"), std::string::npos);
    const std::size_t help = output.find("Commands:\n");
    ASSERT_NE(help, std::string::npos);
    // Skips the ten characters of "Commands:" and its line end, leaving the first entry as the
    // first line.
    std::istringstream lines(output.substr(help + 10));
    std::string line;
    int entries = 0;
    // Descriptions start after 39 columns: "version" has 7 characters and 32 spaces, "get <path>"
    // 10 and 29. A line under 40 characters therefore has no description.
    for (; entries < 56 && std::getline(lines, line); ++entries) EXPECT_GE(line.size(), 40u) << line;
    EXPECT_EQ(entries, 56) << "the help lists 56 entries";
    EXPECT_NE(output.find("get <path>" + std::string(29, ' ') + "view the parameter value\n"), std::string::npos);
}

}  // namespace
