/*
 * Exercises the parsing of a firmware manifest and the controller half of a device: loading its
 * device list from Controller/Devices/Manifest and carrying out the console command `update
 * firmware`. Tests put files beneath the working directory, call the controller, and then compare
 * the captured log, the calls noted by the recording services and the controller's own maps. An
 * update runs in stages: the command reads the JSON manifest, fills a file list per known target
 * and asks for connections, and files go out only later, when a connection's pending action runs.
 * A log capture has to exist before the call whose messages it is to hold.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BothResolutions.h"
#include "ConsoleLogCapture.h"
#include "DeviceTest.h"
#include "FWUPDTInfo.h"
#include "LinkedFolders.h"
#include "ModelText.h"
#include "PutFile.h"
#include "ShortParameter.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace galvesktest {
namespace {

using Calls = std::vector<std::string>;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class ControllerTest : public DeviceTest {
protected:
    // Returns the recorder's own list, so `calls().clear()` between two steps makes the next
    // comparison cover only what happened since.
    Calls& calls() { return _services.services.calls; }
    // The recorder's text for `_peer`, needed to spell out expected calls that name the
    // connection.
    std::string peer() const { return ServiceRecorder::Handle(_peer); }
    /// Runs one console line; true when the console handled it.
    bool Console(std::string line) {
        std::string word;
        std::string rest;
        // Only the first blank splits: "update firmware now please" gives the word "update" and
        // the rest "firmware now please". A line without a blank is all word, with an empty rest.
        const std::string::size_type blank = line.find(' ');
        word = line.substr(0, blank);
        rest = blank == std::string::npos ? "" : line.substr(blank + 1);
        return _controller.ProcessUpdateCommand(word, rest);
    }
    /// `_peer` as a connection to `address`.
    void Connected(const std::string& address) {
        // The whole context stored for `_peer` is replaced, so a later call for another address
        // leaves nothing of the earlier one.
        Tarvinox::ConnectionContext context;
        context.Connection.peerInfo.SetIPAddress(address);
        _services.services.contexts[_peer] = context;
    }

    // Another name for the fixture's `_device`, not a second object: what a test changes through
    // one is seen through the other.
    DeviceGalvesk& _controller = _device;
};

// --- Firmware manifest ------------------------------------------------------------------

TEST(FirmwareManifest, ReadsEveryMemberInOrder) {
    // The constructor of `FWUPDTInfo` does the parsing and the logging, so the capture has to be
    // in place before `info` is built.
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kDetail);
    const FWUPDTInfo info(R"({"classname":"c","version":"2.0","device":["127.0.0.2","10.0.0.1"],
        "files":[{"name":"fw.bin","path":"tgt","version":"3","checksum":"ab"},{"name":"a.bin"}],"expectedtime":"1"})");
    EXPECT_EQ(info.GetClassname(), "c");
    EXPECT_EQ(info.GetVersion(), "2.0");
    EXPECT_EQ(info.GetDevices(), (std::vector<std::string>{"127.0.0.2", "10.0.0.1"}));
    ASSERT_EQ(info.GetFiles().size(), 2u);
    EXPECT_EQ(info.GetFiles()[0].GetName(), "fw.bin");
    EXPECT_EQ(info.GetFiles()[0].GetPath(), "tgt");
    EXPECT_EQ(info.GetFiles()[0].GetVersion(), "3");
    EXPECT_EQ(info.GetFiles()[0].GetChecksum(), "ab");
    EXPECT_EQ(info.GetFiles()[1].GetName(), "a.bin");
    EXPECT_EQ(info.GetFiles()[1].GetPath(), "");
    EXPECT_EQ(info.GetExpectedTime(), "1");
    const std::string text = log.Text();
    // Each search starts where the previous line was found, which proves the order of the messages
    // and still lets other text stand between them. The second file has only a name, so no path,
    // version or checksum message is expected for it.
    std::string::size_type at = 0;
    for (const char* line :
         {"TQ7728I After parsing classname (c)", "TQ7728I After parsing version (2.0)",
          "TQ7728I After parsing devices (127.0.0.2)", "TQ7728I After parsing devices (10.0.0.1)",
          "TQ7728I After parsing filename (fw.bin)", "TQ7728I After parsing path (tgt)",
          "TQ7728I After parsing version (3)", "TQ7728I After parsing checksum (ab)",
          "TQ7728I After parsing filename (a.bin)", "TQ7728I After parsing expectedtime (1)"}) {
        at = text.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << text;
    }
}

TEST(FirmwareManifest, WrongTypesReadAsEmpty) {
    struct Case {
        const char* text;
        const char* version;
        std::size_t devices;
        std::size_t files;
    };
    // Each row gives the manifest, then the expected version, device count and file count. A
    // string or object where a list belongs counts as no entries. Inside `device` each element
    // counts whatever its type, giving 3 in the second row, while `files` takes only objects,
    // giving 1. The number 2 reads as the text "2", but null reads as empty.
    const Case cases[] = {
        {R"({"version":["2.0"],"device":"127.0.0.2","files":{"name":"a"}})", "", 0, 0},
        {R"({"version":{"v":1},"device":[["x"],{"a":1},"ok"],"files":["a",1,{"name":["a"]}]})", "", 3, 1},
        {R"({"version":2,"device":[],"files":[]})", "2", 0, 0},
        {R"({"version":null,"classname":true})", "", 0, 0},
    };
    for (const Case& c : cases) {
        const FWUPDTInfo info(c.text);
        EXPECT_EQ(info.GetVersion(), c.version) << c.text;
        EXPECT_EQ(info.GetDevices().size(), c.devices) << c.text;
        EXPECT_EQ(info.GetFiles().size(), c.files) << c.text;
    }
    // The counts above don't show what an element of the wrong type turns into. It becomes an
    // empty string in its own place, so "ok" stays second, and a file whose name is a list is kept
    // with an empty name.
    const FWUPDTInfo mixed(R"({"device":[["x"],"ok"],"files":[{"name":["a"],"path":{"p":1}}]})");
    EXPECT_EQ(mixed.GetDevices(), (std::vector<std::string>{"", "ok"}));
    ASSERT_EQ(mixed.GetFiles().size(), 1u);
    EXPECT_EQ(mixed.GetFiles()[0].GetName(), "");
    EXPECT_EQ(mixed.GetFiles()[0].GetPath(), "");
}

TEST(FirmwareManifest, TextThatIsNoObjectLogsAndLeavesEverythingEmpty) {
    // The last two texts are well-formed JSON, an array and a string. They are reported like
    // broken text because the top level has to be an object.
    for (const char* text : {"{\"version\":", "not json", "[\"127.0.0.2\"]", "\"x\""}) {
        sturmetest::ConsoleLogCapture log(TarvinoxLog::kError);
        const FWUPDTInfo info(text);
        EXPECT_TRUE(Has(log.Text(), "TQ7727E Error(s) parsing json.txt file (")) << text << log.Text();
        EXPECT_EQ(info.GetVersion(), "") << text;
        EXPECT_TRUE(info.GetDevices().empty()) << text;
        EXPECT_TRUE(info.GetFiles().empty()) << text;
    }
}

// --- Controller manifest ----------------------------------------------------------------

TEST_F(ControllerTest, MissingManifestIsLoggedAtDetailAndStartUpGoesOn) {
    {
        // At this level the message must stay out of the log. The inner scope ends this capture
        // before the one at `kDetail` starts, where the same call has to show it.
        sturmetest::ConsoleLogCapture log(TarvinoxLog::kInfo);
        EXPECT_EQ(_controller.InitializeControllerDevices(), 1);
        EXPECT_FALSE(Has(log.Text(), "TQ8417E"));
    }
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kDetail);
    EXPECT_EQ(_controller.InitializeControllerDevices(), 1);
    EXPECT_TRUE(Has(log.Text(), "TQ8417E Manifest file open failed")) << log.Text();
    // The number in the message code TQ8417E is also kept as the last error.
    EXPECT_EQ(_controller._lastError, 8417);
    EXPECT_TRUE(_services.devices.empty());
}

TEST_F(ControllerTest, ManifestLinesBecomeDevices) {
    zqtest::writeFileCreatingFolders("Controller/Devices/b.json", "{}");
    // The fields are name, descriptor file, address, subnet mask and GUID. The lines cover a GUID
    // with and without braces and dashes, blank lines, outer blanks with a carriage return, four
    // and six fields instead of five, a GUID that can't be read, a descriptor that doesn't exist,
    // and an empty mask with an empty GUID.
    zqtest::writeFileCreatingFolders("Controller/Devices/Manifest",
              "B,b.json,127.0.0.2,255.0.0.0,{11111111-2222-3333-4444-555555555555}\n"
              "\n   \t\n"
              "  C,b.json,::1,ffff::,11111111222233334444555555555556  \r\n"
              "four,b.json,127.0.0.3,255.0.0.0\n"
              "six,b.json,127.0.0.4,255.0.0.0,,\n"
              "Z,b.json,127.0.0.5,255.0.0.0,zz\n"
              "M,missing.json,127.0.0.6,255.0.0.0,\n"
              "E,b.json,127.0.0.8,,\n");
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kWarning);
    EXPECT_EQ(_controller.InitializeControllerDevices(), 1);
    const std::string text = log.Text();
    EXPECT_TRUE(Has(text, "four,b.json,127.0.0.3,255.0.0.0\n")) << text;
    EXPECT_TRUE(Has(text, "six,b.json,127.0.0.4,255.0.0.0,,\n")) << text;
    EXPECT_TRUE(Has(text, "TQ8420E Device GUID not valid (zz)")) << text;
    EXPECT_TRUE(Has(text, "TQ8418E Descriptor file open failed (Controller/Devices/missing.json)")) << text;

    const std::vector<Tarvinox::GalveskList>& devices = _services.devices;
    // Of the seven lines with content, "four" and "six" fail on their field count and "M" on its
    // missing descriptor. That leaves B, C, Z and E, in the order of the file.
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[0]._name, "B");
    EXPECT_EQ(devices[0].FriendlyName(), "B");
    EXPECT_EQ(devices[0].GetIPAddressStr(), "127.0.0.2");
    EXPECT_EQ(devices[0]._subnetMaskText, "255.0.0.0");
    EXPECT_EQ(devices[0]._guidText, "{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(devices[0]._descriptorFile, "Controller/Devices/b.json");
    EXPECT_NE(devices[0]._model, nullptr);
    EXPECT_EQ(devices[1]._name, "C");
    EXPECT_EQ(devices[1].GetIPAddressStr(), "::1");
    EXPECT_FALSE(devices[1]._guid.is_nil());
    EXPECT_EQ(devices[2]._name, "Z");
    // A bad GUID doesn't cost the device its place: Z is listed with a nil GUID, and the text "zz"
    // is not kept.
    EXPECT_TRUE(devices[2]._guid.is_nil());
    EXPECT_EQ(devices[2]._guidText, "");
    EXPECT_EQ(devices[3]._name, "E");
    EXPECT_TRUE(devices[3]._guid.is_nil());
}

TEST_F(ControllerTest, TheManifestAndItsDescriptorsAreReadBeneathTheDevicesFolder) {
    // Descriptors elsewhere, outside the working directory, reached through a linked
    // folder, a link at a descriptor's name, a path leading up and out, or an absolute one:
    // none is read. A linked folder that stays beneath is followed.
    const zqtest::TempDir outside;
    const std::filesystem::path elsewhere = outside.path();
    // The way from the devices folder to the outside one, through "..", so the U line names a file
    // that really exists. `relative` also works on a folder not yet created, as here.
    const std::string up = std::filesystem::relative(elsewhere, std::filesystem::current_path() / "Controller/Devices");
    zqtest::writeFileCreatingFolders((elsewhere / "d.json").string(), "{}");
    // Also creates Controller/Devices, which the links below need as their parent folder.
    zqtest::writeFileCreatingFolders("Controller/Devices/inner/b.json", "{}");
    std::filesystem::create_directory_symlink(elsewhere, "Controller/Devices/out");
    // A relative link target is resolved from the folder holding the link, so `in` leads to
    // Controller/Devices/inner and stays beneath.
    std::filesystem::create_directory_symlink("inner", "Controller/Devices/in");
    std::filesystem::create_symlink(elsewhere / "d.json", "Controller/Devices/link.json");
    // Each line names a descriptor that exists and is readable, so a device can be missing only
    // because of where its path leads.
    zqtest::writeFileCreatingFolders("Controller/Devices/Manifest",
                                     "O,out/d.json,127.0.0.2,255.0.0.0,\n"
                                     "L,link.json,127.0.0.3,255.0.0.0,\n"
                                     "U," + up + "/d.json,127.0.0.4,255.0.0.0,\n"
                                     "A," + (elsewhere / "d.json").string() + ",127.0.0.5,255.0.0.0,\n"
                                     "I,in/b.json,127.0.0.6,255.0.0.0,\n");
    EXPECT_EQ(_controller.InitializeControllerDevices(), 1);
    ASSERT_EQ(_services.devices.size(), 1u);
    EXPECT_EQ(_services.devices[0]._name, "I");
    // A manifest that is a link to one elsewhere is not read either.
    std::filesystem::rename("Controller/Devices/Manifest", elsewhere / "Manifest");
    // The file behind the link is the same manifest that has just yielded a device. The list is
    // then emptied, so that device can't be mistaken for a result of the second read.
    std::filesystem::create_symlink(elsewhere / "Manifest", "Controller/Devices/Manifest");
    _services.devices.clear();
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kDetail);
    EXPECT_EQ(_controller.InitializeControllerDevices(), 1);
    EXPECT_TRUE(Has(log.Text(), "TQ8417E Manifest file open failed")) << log.Text();
    EXPECT_TRUE(_services.devices.empty());
}

TEST_F(ControllerTest, TheManifestsModelsShareOneTotalAndItsDevicesAreBounded) {
    // Models of 6 MiB each: two fit the total, a third does not, a small one still does.
    std::string zeros = "0";
    // 6 MiB / 96 gives 65536 rounds, so the array holds 65537 zeros. The text is only about 128
    // KiB; it is the weight of the parsed model that has to pass 6 MiB, which the two assertions
    // below confirm.
    for (int i = 0; i < 6 * 1024 * 1024 / 96; ++i) zeros += ",0";
    const std::string large = R"({"a":[)" + zeros + "]}";
    const std::uint64_t weight = Tarvinox::ModelText::Weigh(large, Galvesk::kControllerModelBytes);
    ASSERT_GT(weight, 6u * 1024 * 1024);
    // Each model has to stay below the bound for a single one, or the refusal of the third would
    // say nothing about the shared total.
    ASSERT_LT(weight, Tarvinox::ModelText::kMaxBytes);
    zqtest::writeFileCreatingFolders("Controller/Devices/large.json", large);
    zqtest::writeFileCreatingFolders("Controller/Devices/b.json", "{}");
    std::string manifest;
    // All three lines name the same file, so the total is charged for each device, not once for
    // each descriptor.
    for (int n = 0; n < 3; ++n) manifest += "L" + std::to_string(n) + ",large.json,127.0.1." + std::to_string(n) + ",255.0.0.0,\n";
    // The longest name allowed, followed by one that is a single character longer, tests the limit
    // from both sides. The A line puts its excess in the mask instead, so the limit isn't one on
    // names alone.
    const std::string longest(Tarvinox::kMaxShortText, 'n');
    manifest += longest + ",b.json,127.0.0.2,255.0.0.0,\n";
    manifest += longest + "n,b.json,127.0.0.3,255.0.0.0,\n";
    manifest += "A,b.json,127.0.0.4," + std::string(1000 * 1000, '2') + ",\n";
    // More small devices than there is room for. They also show that loading goes on after the
    // refused L2.
    for (int n = 0; n < 300; ++n) manifest += "S" + std::to_string(n) + ",b.json,127.0.2.1,255.0.0.0,\n";
    zqtest::writeFileCreatingFolders("Controller/Devices/Manifest", manifest);
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kWarning);
    EXPECT_EQ(_controller.InitializeControllerDevices(), 1);
    const std::string text = log.Text();
    EXPECT_TRUE(Has(text, "TQ8418E Descriptor file open failed (Controller/Devices/large.json)")) << text;
    // The lines as the log quotes what a peer may have written: their first 64 bytes.
    const std::string skipped = "TQ8421W Manifest line with an over-long field skipped (";
    EXPECT_TRUE(Has(text, skipped + longest + "... (" + std::to_string(longest.size() + 29) + " bytes))")) << text;
    EXPECT_TRUE(Has(text, skipped + "A,b.json,127.0.0.4,2222")) << text;
    EXPECT_TRUE(Has(text, "TQ8421W Manifest devices past the limit skipped (256 listed)")) << text;
    const std::vector<Tarvinox::GalveskList>& devices = _services.devices;
    ASSERT_EQ(devices.size(), Galvesk::kMaxControllerDevices);
    EXPECT_EQ(devices[0]._name, "L0");
    EXPECT_EQ(devices[1]._name, "L1");
    EXPECT_EQ(devices[2]._name, longest);
    EXPECT_EQ(devices[3]._name, "S0");
    // L0, L1 and the long name take three of the 256 places, which leaves 253 for S0 to S252. The
    // 47 lines from S253 on are skipped.
    EXPECT_EQ(devices.back()._name, "S252");
}

TEST_F(ControllerTest, AnEmptyManifestSettingReadsNothing) {
    zqtest::writeFileCreatingFolders("Controller/Devices/b.json", "{}");
    zqtest::writeFileCreatingFolders("Controller/Devices/Manifest", "B,b.json,127.0.0.2,255.0.0.0,\n");
    // A good manifest lies at the default place, so falling back to it would show up as device B.
    // An empty setting isn't reported as a failed open either.
    _controller.SetSettingsVar("manifest-file", "");
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kDetail);
    EXPECT_EQ(_controller.InitializeControllerDevices(), 1);
    EXPECT_TRUE(_services.devices.empty());
    EXPECT_FALSE(Has(log.Text(), "TQ8417E"));
}

// --- Update command ---------------------------------------------------------------------

const char* const kManifest =
    R"({"classname":"x","version":"2.0","device":["127.0.0.2","127.0.0.9","127.0.0.3","127.0.0.2"],
        "files":[{"name":"fw.bin","path":"tgt"},{"name":"a.bin","path":"tgt"},{"name":"a.bin","path":"other"}],
        "expectedtime":"1"})";

TEST_F(ControllerTest, UpdateNeedsTheWordFirmware) {
    _services.AddDevice("B", "127.0.0.2");
    zqtest::writeFileCreatingFolders("Controller/Firmware/JSON.txt", kManifest);
    // The device and the manifest are both ready, so only the words can cause the refusal. The
    // match covers the whole word and its case: neither "firmwares" nor "Firmware" will do.
    for (const char* line : {"update firmwares", "update", "update Firmware", "upgrade firmware"})
        EXPECT_FALSE(Console(line)) << line;
    EXPECT_TRUE(calls().empty());
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kDetail);
    // Whatever follows the word "firmware" is ignored, and the log names only that word.
    EXPECT_TRUE(Console("update firmware now please"));
    EXPECT_TRUE(Has(log.Text(), "TQ7720I Received firmware update console command (firmware)")) << log.Text();
}

TEST_F(ControllerTest, WithoutKnownDevicesNoManifestIsRead) {
    // Text that can't be parsed is used on purpose: reading it would leave TQ7727E in the log. The
    // command still counts as handled.
    zqtest::writeFileCreatingFolders("Controller/Firmware/JSON.txt", "not json");
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kDetail);
    EXPECT_TRUE(Console("update firmware"));
    EXPECT_TRUE(Has(log.Text(), "TQ7720I 0 known devices (firmware)")) << log.Text();
    EXPECT_FALSE(Has(log.Text(), "TQ7727E")) << log.Text();
    EXPECT_EQ(_controller._firmwareInfo, nullptr);
}

TEST_F(ControllerTest, AManifestThatCannotBeOpenedFailsTheCommand) {
    _services.AddDevice("B", "127.0.0.2");
    {
        sturmetest::ConsoleLogCapture log(TarvinoxLog::kError);
        EXPECT_FALSE(Console("update firmware"));
        EXPECT_TRUE(Has(log.Text(), "TQ7723E Unable to open file (Controller/Firmware/JSON.txt)")) << log.Text();
    }
    zqtest::writeFileCreatingFolders("Controller/JSON.txt", kManifest);
    _controller.SetSettingsVar("firmware-path", "");
    EXPECT_TRUE(Console("update firmware"));
    EXPECT_EQ(calls(), (Calls{"MakeConnection 127.0.0.2:4197 5", "MakeConnection 127.0.0.2:4197 5"}));
}

TEST_F(ControllerTest, AFifoAtTheManifestsNameFailsTheCommandWithoutWaiting) {
    // No program writes into it: reading it would hold the device's thread for good.
    _services.AddDevice("B", "127.0.0.2");
    std::filesystem::create_directories("Controller/Firmware");
    ASSERT_EQ(::mkfifo("Controller/Firmware/JSON.txt", 0666), 0);
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kError);
    // Opening a FIFO for reading normally blocks until a writer appears. Here the command has to
    // come back at once, with the same answer as for a missing manifest.
    EXPECT_FALSE(Console("update firmware"));
    EXPECT_TRUE(Has(log.Text(), "TQ7723E Unable to open file (Controller/Firmware/JSON.txt)")) << log.Text();
    EXPECT_TRUE(calls().empty());
}

TEST_F(ControllerTest, AManifestThatDoesNotParseConnectsNowhere) {
    _services.AddDevice("B", "127.0.0.2");
    // Only the closing brace is missing and the device list itself is complete, yet no target may
    // be taken from it. Unlike a manifest that can't be opened, one that can't be parsed leaves
    // the command handled, so the console gets true.
    zqtest::writeFileCreatingFolders("Controller/Firmware/JSON.txt", "{\"device\":[\"127.0.0.2\"]");
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kError);
    EXPECT_TRUE(Console("update firmware"));
    EXPECT_TRUE(Has(log.Text(), "TQ7727E Error(s) parsing json.txt file")) << log.Text();
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(_controller._firmwareTargets.empty());
}

TEST_F(ControllerTest, EachListedTargetGetsTheFilesInAscendingLocalPath) {
    _services.AddDevice("B", "127.0.0.2");
    _services.AddDevice("C", "127.0.0.3");
    zqtest::writeFileCreatingFolders("Controller/Firmware/JSON.txt", kManifest);
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kInfo);
    EXPECT_TRUE(Console("update firmware"));
    EXPECT_TRUE(Has(log.Text(), "TQ7726E Device not found (127.0.0.9)")) << log.Text();
    // The address named twice connects twice.
    EXPECT_EQ(calls(), (Calls{"MakeConnection 127.0.0.2:4197 5", "MakeConnection 127.0.0.3:4197 5",
                              "MakeConnection 127.0.0.2:4197 5"}));
    // The local path is the key, so the two a.bin entries of the manifest collapse into one, and
    // the first, with the path "tgt", is kept. The remote name is the path, a slash and the file
    // name.
    const std::map<std::string, std::string> files{{"Controller/Firmware/a.bin", "tgt/a.bin"},
                                                   {"Controller/Firmware/fw.bin", "tgt/fw.bin"}};
    EXPECT_EQ(_controller._firmwareTargets,
              (std::map<std::string, std::map<std::string, std::string>>{{"127.0.0.2", files}, {"127.0.0.3", files}}));

    // The connection to a target sends it the lowest local path first.
    calls().clear();
    // The target's list is found by the address of the connection, so the context has to be set
    // before the action runs.
    Connected("127.0.0.2");
    // The 5 is the number recorded with each `MakeConnection` above. The manifest names fw.bin
    // first, but a.bin goes out first because the map sorts by local path.
    _controller.RunPendingAction(5, _peer, "/commonConfig/devicestate");
    EXPECT_EQ(calls(), (Calls{"SetupSendFile " + peer() + " Controller/Firmware/a.bin 0",
                              "SendSubscribeEvent " + peer() + " (null)",
                              "SendPutFile " + peer() + " tgt/a.bin 10 4096"}));
}

TEST_F(ControllerTest, ATargetInAnUpdateKeepsItsListAndItsVersion) {
    _services.AddDevice("B", "127.0.0.2");
    _services.AddDevice("C", "127.0.0.3");
    zqtest::writeFileCreatingFolders("Controller/Firmware/JSON.txt",
              R"({"version":"2.0","device":["127.0.0.2"],"files":[{"name":"a.bin","path":"t"}]})");
    EXPECT_TRUE(Console("update firmware"));
    // A weak pointer doesn't keep the manifest alive, so the test can observe when the controller
    // drops it.
    const std::weak_ptr<const FWUPDTInfo> first = _controller._firmwareInfo;
    zqtest::writeFileCreatingFolders("Controller/Firmware/JSON.txt",
              R"({"version":"3.0","device":["127.0.0.2","127.0.0.3"],"files":[{"name":"b.bin","path":"u"}]})");
    EXPECT_TRUE(Console("update firmware"));
    EXPECT_NE(_controller._firmwareInfo, first.lock());
    EXPECT_EQ(_controller._firmwareTargets["127.0.0.2"],
              (std::map<std::string, std::string>{{"Controller/Firmware/a.bin", "t/a.bin"}}));
    EXPECT_EQ(_controller._firmwareTargets["127.0.0.3"],
              (std::map<std::string, std::string>{{"Controller/Firmware/b.bin", "u/b.bin"}}));

    // The first target still announces the version of the manifest that listed it.
    calls().clear();
    Connected("127.0.0.2");
    Deliver(&Galvesk::OnPutFile, [] {
        Tarvinox::Message* reply = CreatePutFile();
        reply->SetIsReply(true);
        reply->SetParameter("ip", "127.0.0.2");
        return reply;
    }(), _peer);
    // `_firmwareInfo` already holds version 3.0 at this point, so the 2.0 has to come from the
    // manifest kept for this target.
    EXPECT_EQ(calls(), Calls{"SendFirmwareUpdateMode " + peer() + " 2.0"});

    // With that update over, the next command lets the first manifest go.
    _controller._firmwareTargets.erase("127.0.0.3");
    // The end of an update does not release the manifest by itself; that happens in the next
    // command. The manifest below lists no devices, so the command adds no target that would need
    // one kept.
    EXPECT_FALSE(first.expired());
    zqtest::writeFileCreatingFolders("Controller/Firmware/JSON.txt", R"({"version":"4.0","device":[]})");
    EXPECT_TRUE(Console("update firmware"));
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(_controller._firmwareManifests.empty());
}

TEST_F(ControllerTest, SendingStartsOnlyForAWaitingTarget) {
    Connected("127.0.0.2");
    // No update for that address: nothing happens.
    _controller.SendFirmwareFiles(_peer);
    _controller.SendFirmwareFiles(_other);
    EXPECT_TRUE(calls().empty());
    // An empty list has nothing to wait for.
    _controller._firmwareTargets["127.0.0.2"] = {};
    _controller.SendFirmwareFiles(_peer);
    EXPECT_EQ(calls(), Calls{"SendGoodbye " + peer() + " 0"});
    EXPECT_TRUE(_controller._firmwareTargets.empty());
    // A file that cannot be sent ends the target's update.
    calls().clear();
    _controller._firmwareTargets["127.0.0.2"] = {{"fw/a", "a"}};
    // Makes the recorder's `SetupSendFile` fail. The attempt is still recorded, but no file is
    // announced after it; the goodbye follows directly.
    _services.services.setupSucceeds = false;
    _controller.SendFirmwareFiles(_peer);
    EXPECT_EQ(calls(), (Calls{"SetupSendFile " + peer() + " fw/a 0", "SendGoodbye " + peer() + " 0"}));
    EXPECT_TRUE(_controller._firmwareTargets.empty());
}

/// The controller's files with every path resolved by openat2 (false) and by the walk that
/// stands in where the kernel has none (true).
class ControllerPathsTest : public ControllerTest, public testing::WithParamInterface<bool> {
protected:
    // Set up after the `ControllerTest` part of the object and before the test body, and in force
    // until the fixture is destroyed.
    sturmetest::WalkOnlyWhile _walk{GetParam()};
};

TEST_P(ControllerPathsTest, TheControllersFoldersAreTakenBeneathTheWorkingDirectoryLinksThatStayIncluded) {
    // The devices' manifest with a descriptor it names, and the firmware manifest, in a
    // folder elsewhere and in one kept inside; the controller's folder, or each of the
    // folders under it, is a link to one or the other. Only what lies inside is read.
    const zqtest::TempDir elsewhere;
    // Both copies have the same complete content, so the outcome of a case depends only on which
    // of them its links lead to.
    for (const std::string& controller : {elsewhere / "Controller", std::string("Kept/Controller")}) {
        zqtest::writeFileCreatingFolders(controller + "/Devices/Manifest", "B,b.json,127.0.0.2,255.0.0.0,\n");
        zqtest::writeFileCreatingFolders(controller + "/Devices/b.json", "{}");
        zqtest::writeFileCreatingFolders(controller + "/Firmware/JSON.txt", kManifest);
    }
    for (const LinkedFolders& c : LinkedFolderCases("Controller", {"Devices", "Firmware"}, elsewhere / "Controller")) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(MakeLinks("Controller", c));
        // The fixture lives through all cases of the loop, so results of the previous case have to
        // go before the sizes are compared.
        _services.devices.clear();
        EXPECT_EQ(_controller.InitializeControllerDevices(), 1);
        EXPECT_EQ(_services.devices.size(), c.inside ? 1u : 0u);
        // The firmware manifest is read once a device is known.
        _services.devices.clear();
        // Added by hand so that the command gets as far as the firmware manifest even in cases
        // where the devices' manifest was refused.
        _services.AddDevice("B", "127.0.0.2");
        // Without the reset, a manifest read in an earlier case would pass for one read in this
        // case.
        _controller._firmwareInfo.reset();
        EXPECT_EQ(Console("update firmware"), c.inside);
        EXPECT_EQ(_controller._firmwareInfo != nullptr, c.inside);
    }
}

// `Bool()` runs the test with false and with true, and the last argument supplies the name of each
// run.
INSTANTIATE_TEST_SUITE_P(OpenAt2AndWalk, ControllerPathsTest, testing::Bool(), sturmetest::ResolutionName);

}  // namespace
}  // namespace galvesktest
