// The installed galvesk on loopback: what a store may write, readers and writers that
// trickle on a preset, the files it reads at start-up (their size, their kind, what stores
// left there), and names written with escapes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "LineClient.h"
#include "ProcessStatus.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using dispatchertest::LineClient;
using Clock = std::chrono::steady_clock;

const char* const kGalvesk = "/usr/bin/galvesk";
constexpr uint16_t kPort = 4197;
/// What the device may grow by above its idle size, whatever its peers make it do.
constexpr long kBoundKiB = 128 * 1024;
/// The most a model, and a preset file, may take.
constexpr std::size_t kModelBound = 8u << 20;
/// The name a store writes before the preset's, and the start of those a put writes
/// before its file's.
const char* const kStoreTemporary = ".\x01store";
const char* const kPutTemporary = ".\x01put";

/// The bytes `pid` has written so far, to files and sockets alike.
long long WrittenBytes(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "wchar:") return value;
    }
    return -1;
}

/// galvesk in a fresh working directory with Device/Presets, started by each test once
/// it has laid out its files.
class GalveskPresetBounds : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        std::filesystem::create_directories("Device/Presets");
        setenv("Galvesk_Syslog", "no", 1);
        setenv("Galvesk_FirmwareVersion", "1.0", 1);
    }
    void TearDown() override {
        if (device) device->stop();
        ASSERT_EQ(::chdir(previous.c_str()), 0);
    }
    /// Starts galvesk; false when it did not start serving.
    bool Start() {
        if (device) device->stop();
        device = std::make_unique<zqtest::ChildProcess>(std::vector<std::string>{kGalvesk}, true);
        device->launch();
        return device->waitForOutput("TQD004I Networking started", 1, 30000);
    }
    std::string Everything() const { return device ? device->output() + device->errors() : std::string(); }
    static std::string Answer(const char* word, const std::string& path, const std::string& arguments) {
        const std::string given = arguments.empty() ? "" : R"("arguments":")" + arguments + "\",";
        return "@exec {" + given + R"("command":")" + word + R"(","path":")" + path + "\"}";
    }

    std::string previous = std::filesystem::current_path().string();
    zqtest::TempDir dir;
    std::unique_ptr<zqtest::ChildProcess> device;
};

TEST_F(GalveskPresetBounds, AStoreWritesNoMoreThanTheBoundWhateverTheModelsShape) {
    // A model that fits, nested 995 objects deep above 80,000 zeros: its styled text, each
    // line indented by its depth, would be some 300 MiB.
    std::string deep = R"({"configuration":{"device":{"location":"deep"}},"d":)";
    for (int i = 0; i < 995; ++i) deep += R"({"a":)";
    deep += "[0";
    for (int i = 1; i < 80000; ++i) deep += ",0";
    deep += "]" + std::string(995, '}') + "}";
    zqtest::writeFile("Device/Presets/deep", deep);
    ASSERT_TRUE(Start()) << Everything();
    LineClient client("127.0.0.1", kPort);
    LineClient other("127.0.0.1", kPort);
    ASSERT_EQ(client.RoundTrip(R"(recall {"path":"deep"})"), Answer("recall", "deep", "Recall Success"));
    const long long before = WrittenBytes(device->pid());
    ASSERT_GE(before, 0);
    ASSERT_TRUE(client.Send("store {\"path\":\"s\"}\n"));
    // Another peer is answered meanwhile.
    EXPECT_NE(other.RoundTrip("getdevicestate {}").find("@getdevicestate"), std::string::npos);
    std::string answer;
    ASSERT_TRUE(client.ReadLine(answer, std::chrono::seconds(60)));
    EXPECT_EQ(answer, Answer("store", "s", "ERROR: Preset file is too large!! "));
    const long long written = WrittenBytes(device->pid()) - before;
    std::cout << "one store of the deep model wrote " << written << " bytes\n";
    EXPECT_LT(written, static_cast<long long>(2 * kModelBound));
    EXPECT_EQ(zqtest::folderNames("Device/Presets"), std::vector<std::string>{"deep"});
    // The model stays the one recalled, and a model of another shape is stored.
    EXPECT_NE(other.RoundTrip(R"(get {"path":"/configuration/device/location"})").find("deep"), std::string::npos);
    zqtest::writeFile("Device/Presets/flat", R"({"configuration":{"device":{"location":"flat"}}})");
    EXPECT_EQ(client.RoundTrip(R"(recall {"path":"flat"})"), Answer("recall", "flat", "Recall Success"));
    EXPECT_EQ(client.RoundTrip(R"(store {"path":"s"})"), Answer("store", "s", ""));
}

TEST_F(GalveskPresetBounds, ATricklingReaderOrWriterLocksAPresetForLessThanAMinute) {
    ASSERT_TRUE(Start()) << Everything();
    LineClient client("127.0.0.1", kPort);
    ASSERT_EQ(client.RoundTrip(R"(store {"path":"p1"})"), Answer("store", "p1", ""));
    // A reader that acknowledges a block of 16 bytes now and then.
    LineClient reader("127.0.0.1", kPort);
    ASSERT_TRUE(reader.Send(R"(getfile {"State":"Begin","path":"Device/Presets/p1","blocksize":"16"})"
                            "\n"));
    std::string line;
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line.rfind("@getfile {\"blocksize\":\"16\"", 0), 0u) << line;
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line.rfind("block ", 0), 0u) << line;
    // A writer that sends a block of one byte now and then.
    LineClient writer("127.0.0.1", kPort);
    ASSERT_EQ(writer.RoundTrip(
                  R"(putfile {"State":"Begin","path":"Device/Presets/p2","length":"1000","blocksize":"1"})"),
              R"(@putfile {"blocksize":"1"})");
    const Clock::time_point began = Clock::now();

    // The preset being read is the device's to recall and store: the reader keeps the file
    // it opened.
    EXPECT_EQ(client.RoundTrip(R"(recall {"path":"p1"})"), Answer("recall", "p1", "Recall Success"));
    EXPECT_EQ(client.RoundTrip(R"(store {"path":"p1"})"), Answer("store", "p1", ""));
    // The one being written is not, until the writer is given up on.
    EXPECT_EQ(client.RoundTrip(R"(store {"path":"p2"})"), Answer("store", "p2", "ERROR: Already in progress. "));
    LineClient putter("127.0.0.1", kPort);
    const std::string putBegin = R"(putfile {"State":"Begin","path":"Device/Presets/p1","length":"3","blocksize":"3"})";
    EXPECT_EQ(putter.RoundTrip(putBegin), R"(@putfile {"error":"Already in progress."})");

    // Both keep trickling, a block every 5 s, each moving on as a block count would have it.
    bool stored = false;
    bool put = false;
    int block = 1;
    Clock::time_point trickled = began;
    while ((!stored || !put) && Clock::now() - began < std::chrono::seconds(75)) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (Clock::now() - trickled >= std::chrono::seconds(5)) {
            trickled = Clock::now();
            writer.Send("block {\"blockno\":\"" + std::to_string(block) + "\",\"data\":\"QQ==\"}\n");
            reader.Send("@block {\"blockno\":\"" + std::to_string(block) + "\"}\n");
            ++block;
            while (writer.ReadLine(line, std::chrono::milliseconds(200))) {
            }
            while (reader.ReadLine(line, std::chrono::milliseconds(200))) {
            }
        }
        if (!stored) stored = client.RoundTrip(R"(store {"path":"p2"})") == Answer("store", "p2", "");
        if (!put) put = putter.RoundTrip(putBegin) == R"(@putfile {"blocksize":"3"})";
    }
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - began).count();
    std::cout << "the trickling transfers held their files for " << waited << " s, " << block - 1
              << " blocks each\n";
    EXPECT_TRUE(stored) << Everything();
    EXPECT_TRUE(put) << Everything();
    EXPECT_LE(waited, 65);
    EXPECT_EQ(client.RoundTrip(R"(recall {"path":"p2"})"), Answer("recall", "p2", "Recall Success"));
}

TEST_F(GalveskPresetBounds, EventFilesTooLargeAreLeftUnreadAndGalveskStarts) {
    ASSERT_TRUE(Start()) << Everything();
    const long idleKiB = zqtest::residentKiB(device->pid());
    device->stop();
    // More bytes than a file may hold; and few bytes, each line an entry the store keeps.
    std::string definitions;
    for (std::size_t i = 0; definitions.size() <= kModelBound; ++i) definitions += "1,2,3,event\n";
    std::string categories;
    for (std::size_t i = 0; i < kModelBound / 100; ++i) categories += "1,a\n";
    zqtest::writeFileCreatingFolders("Device/Event/Definition", definitions);
    zqtest::writeFileCreatingFolders("Device/Event/Categories", categories);
    zqtest::writeFileCreatingFolders("Device/Event/Simulation", "5,/a\n");
    ASSERT_TRUE(Start()) << Everything();
    EXPECT_EQ(zqtest::occurrences(device->output(), "TQ7203W Event file too large, not read"), 2u) << Everything();
    EXPECT_EQ(device->output().find("1,2,3,event"), std::string::npos);
    const long growthKiB = zqtest::peakResidentKiB(device->pid()) - idleKiB;
    std::cout << "galvesk idle " << idleKiB << " KiB; with the event files +" << growthKiB << " KiB\n";
    EXPECT_LT(growthKiB, kBoundKiB);
    LineClient client("127.0.0.1", kPort);
    EXPECT_NE(client.RoundTrip("getdevicestate {}").find(":Running,"), std::string::npos);
}

TEST_F(GalveskPresetBounds, WhatAStoreOrAPutCutShortLeftIsSweptAtStart) {
    zqtest::writeFile(std::string("Device/Presets/") + kStoreTemporary, std::string(4096, '{'));
    zqtest::writeFileCreatingFolders(std::string("Device/Presets/sub/") + kStoreTemporary, "{");
    zqtest::writeFile("Device/Presets/sub/p1", "{}");
    // A put's file, wherever under the working directory its target was.
    zqtest::writeFile(std::string("Device/Presets/sub/") + kPutTemporary + "3", "{");
    zqtest::writeFileCreatingFolders(std::string("other/") + kPutTemporary + "12", "part");
    ASSERT_TRUE(Start()) << Everything();
    EXPECT_EQ(zqtest::folderNames("Device/Presets"), std::vector<std::string>{"sub"});
    EXPECT_EQ(zqtest::folderNames("Device/Presets/sub"), std::vector<std::string>{"p1"});
    EXPECT_EQ(zqtest::folderNames("other"), std::vector<std::string>{});
    EXPECT_EQ(zqtest::occurrences(device->output(), "TQ7823I Unfinished preset store removed"), 2u) << Everything();
    EXPECT_EQ(zqtest::occurrences(device->output(), "TQ7712I Unfinished file transfer removed"), 2u) << Everything();
}

TEST_F(GalveskPresetBounds, AStoreSucceedsOnlyForAPresetARecallTakes) {
    // A descriptor a peer truncated, or put with another root.
    for (const char* descriptor : {"", "[1,2,3]", "7", "null"}) {
        zqtest::writeFileCreatingFolders("Device/CommonConfig/Descriptor.json", descriptor);
        ASSERT_TRUE(Start()) << Everything();
        LineClient client("127.0.0.1", kPort);
        EXPECT_EQ(client.RoundTrip(R"(store {"path":"s1"})"),
                  Answer("store", "s1", "ERROR: Preset file is invalid!! "))
            << descriptor;
        EXPECT_EQ(zqtest::folderNames("Device/Presets"), std::vector<std::string>{}) << descriptor;
    }
}

TEST_F(GalveskPresetBounds, NamesAndWordsWrittenWithEscapesMatchAsDecoded) {
    const std::string model = R"({".type":"obj","setup":{".type":"obj",
        "N\u0041ME":{".type":"param",".value":"cam1"},
        "key":{".type":"param",".access":"w\u004F",".value":"hunter2"},
        "pin":{".type":"param",".acc\u0065ss":"WO",".value":"hunter3"}}})";
    zqtest::writeFile("Device/Presets/escaped", model);
    zqtest::writeFileCreatingFolders("Device/CommonConfig/Descriptor.json", model);
    for (bool recalled : {false, true}) {
        ASSERT_TRUE(Start()) << Everything();
        LineClient client("127.0.0.1", kPort);
        if (recalled) {
            // The descriptor's model, and then the same text recalled as a preset.
            ASSERT_EQ(client.RoundTrip(R"(store {"path":"plain"})"), Answer("store", "plain", ""));
            ASSERT_EQ(client.RoundTrip(R"(recall {"path":"escaped"})"), Answer("recall", "escaped", "Recall Success"));
        }
        const std::string name = client.RoundTrip(R"(get {"path":"/setup/name"})");
        EXPECT_NE(name.find("cam1"), std::string::npos) << name << (recalled ? " recalled" : " descriptor");
        for (const char* path : {"/setup/key", "/setup/pin", "/setup"}) {
            const std::string value = client.RoundTrip(std::string(R"(get {"path":")") + path + "\"}");
            EXPECT_EQ(value.find("hunter"), std::string::npos) << value << (recalled ? " recalled" : " descriptor");
        }
    }
}

TEST_F(GalveskPresetBounds, AFifoWhereGalveskReadsAFileHoldsNothing) {
    std::filesystem::create_directories("Device/CommonConfig");
    std::filesystem::create_directories("Device/Event");
    for (const char* path : {"Device/CommonConfig/Descriptor.json", "Device/Event/Definition", "Device/Event/Categories",
                             "Device/Event/Simulation", "Galvesk.conf", "Device/Presets/ff"}) {
        ASSERT_EQ(::mkfifo(path, 0600), 0) << path;
    }
    // Every file of the start is passed over as one that is not there.
    ASSERT_TRUE(Start()) << Everything();
    LineClient client("127.0.0.1", kPort);
    LineClient other("127.0.0.1", kPort);
    ASSERT_TRUE(client.Send("recall {\"path\":\"ff\"}\n"));
    EXPECT_NE(other.RoundTrip("getdevicestate {}").find(":Running,"), std::string::npos);
    std::string answer;
    EXPECT_TRUE(client.ReadLine(answer, std::chrono::seconds(10)));
    EXPECT_EQ(answer, Answer("recall", "ff", "ERROR: Preset file doesnot exist!! "));
    // A peer's getfile or putfile of the FIFO neither.
    EXPECT_EQ(other.RoundTrip(R"(getfile {"State":"Begin","path":"Device/Presets/ff","blocksize":"16"})"),
              R"(@getfile {"error":"File not found."})");
    EXPECT_EQ(other.RoundTrip(R"(putfile {"State":"Begin","path":"Device/Presets/ff","length":"3","blocksize":"3"})"),
              R"(@putfile {"error":"Path not found."})");
    EXPECT_NE(client.RoundTrip("getdevicestate {}").find(":Running,"), std::string::npos);
}

}  // namespace
