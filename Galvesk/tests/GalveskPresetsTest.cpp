#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "BothResolutions.h"
#include "ConsoleLogCapture.h"
#include "DeviceTest.h"
#include "DiskRuleGuard.h"
#include "FileSystemImpl.h"
#include "LinkSwapper.h"
#include "ModelText.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace galvesktest {
namespace {

const std::string kStateEvent = "RaiseEvent /commonConfig/devicestate ";
/// The answer to a store or recall of a preset whose path leads out of the working directory.
const char* const kLeadsOutside = "ERROR: Preset path leads outside!! ";

using PresetTest = DeviceTest;

TEST_F(PresetTest, ExecuteStoresOnlyForTheWordStoreInAnyCase) {
    struct Case {
        const char* path;
        const char* command;
        bool done;
        const char* result;
        const char* file;  ///< written when not null
    };
    const Case cases[] = {
        {"p1", "store", true, "", "Device/Presets/p1"},
        {"p2", "Store", true, "", "Device/Presets/p2"},
        {"p3", "STORE", true, "", "Device/Presets/p3"},
        {"p4", "stores", false, "ERROR: Wrong command !! ", nullptr},
        {"p5", "stor", false, "ERROR: Wrong command !! ", nullptr},
        {"p6", "clear", false, "ERROR: Wrong command !! ", nullptr},
        {"p7", "", false, "ERROR: Wrong command !! ", nullptr},
        {nullptr, "store", false, "ERROR: Wrong Path name/path name empty !! ", nullptr},
        {"a/../b", "store", false, "ERROR: Wrong Path name/path name empty !! ", nullptr},
        {"/abs", "store", false, "ERROR: Wrong Path name/path name empty !! ", nullptr},
        {"a//b", "store", false, "ERROR: Wrong Path name/path name empty !! ", nullptr},
        {"a b", "store", false, "ERROR: Wrong Path name/path name empty !! ", nullptr},
        {"", "store", false, "ERROR: Wrong Path name/path name empty !! ", nullptr},
        {"../../x", "recall", false, "ERROR: Wrong Path name/path name empty !! ", nullptr},
        {"nodir/p2", "store", false, "ERROR: while opening file !! ", nullptr},
    };
    for (const Case& c : cases) {
        _services.services.calls.clear();
        std::string result;
        EXPECT_EQ(_device.Execute(c.path, c.command, std::vector<std::string>{"ignored"}, result), c.done) << c.command;
        EXPECT_EQ(result, c.result) << c.command;
        EXPECT_EQ(_device._deviceStatus, "Running");
        if (c.file != nullptr) {
            std::ostringstream model;
            _storage.Stream(model);
            EXPECT_EQ(zqtest::readFile(c.file), model.str());
            EXPECT_EQ(_services.services.calls,
                      (std::vector<std::string>{kStateEvent + "Storing-Preset", kStateEvent + "Success"}));
        } else {
            EXPECT_TRUE(_services.services.calls.empty()) << c.command;
        }
    }
    EXPECT_FALSE(std::filesystem::exists("x"));
    EXPECT_FALSE(std::filesystem::exists("Device/Presets/p4"));
    EXPECT_FALSE(std::filesystem::exists("nodir"));
}

/// A storage whose model stops reaching the file halfway, as on a disk that fills up.
class HalfWrittenStorage : public Tarvinox::JSONStorage {
public:
    using Tarvinox::JSONStorage::JSONStorage;

    std::ostream& Stream(std::ostream& out) override {
        std::ostringstream whole;
        Tarvinox::JSONStorage::Stream(whole);
        const std::string text = whole.str();
        out.write(text.data(), static_cast<std::streamsize>(text.size() / 2));
        out.setstate(std::ios::badbit);
        return out;
    }
};

TEST_F(PresetTest, AStoreThatCannotBeWrittenWholeLeavesTheOldPresetWhole) {
    std::string result;
    ASSERT_TRUE(_device.OnPresetStore("p1", result));
    const std::string stored = zqtest::readFile("Device/Presets/p1");
    HalfWrittenStorage failing{nullptr, R"({"commonConfig":{"devicestate":""},"x":{"y":"other"}})"};
    _device.SetStorage(&failing);
    _services.services.calls.clear();
    EXPECT_FALSE(_device.OnPresetStore("p1", result));
    EXPECT_EQ(result, "ERROR: while opening file !! ");
    EXPECT_EQ(_device._deviceStatus, "Running");
    EXPECT_EQ(_services.services.calls,
              (std::vector<std::string>{kStateEvent + "Storing-Preset", kStateEvent + "Running"}));
    EXPECT_EQ(zqtest::readFile("Device/Presets/p1"), stored);
    EXPECT_EQ(zqtest::folderNames("Device/Presets"), std::vector<std::string>{"p1"});
    // The preset still recalls whole.
    _device.SetStorage(&_storage);
    ASSERT_TRUE(_storage.SetValueForPath("/x/y", "n", "changed", false));
    EXPECT_TRUE(_device.OnPresetRecall("p1", result)) << result;
    EXPECT_EQ(Value("/x/y"), "1");
}

TEST_F(PresetTest, AStoreTheDiskHasNoRoomForIsRefusedAndLeavesTheOldPresetWhole) {
    std::string result;
    ASSERT_TRUE(_device.OnPresetStore("p1", result));
    const std::string stored = zqtest::readFile("Device/Presets/p1");
    // The model grows; the working directory may hold 16 KiB more.
    ASSERT_TRUE(_storage.SetValueForPath("/x/y", "n", std::string(64 * 1024, 'v').c_str(), false));
    sturmetest::DiskRuleGuard rule(0, 0, std::string());
    rule.Leave(16 * 1024, std::filesystem::current_path().string());
    for (const char* name : {"p1", "p2"}) {
        _services.services.calls.clear();
        EXPECT_FALSE(_device.OnPresetStore(name, result)) << name;
        EXPECT_EQ(result, "ERROR: Not enough disk space!! ") << name;
        EXPECT_EQ(_services.services.calls,
                  (std::vector<std::string>{kStateEvent + "Storing-Preset", kStateEvent + "Running"}));
    }
    EXPECT_EQ(zqtest::readFile("Device/Presets/p1"), stored);
    EXPECT_EQ(zqtest::folderNames("Device/Presets"), std::vector<std::string>{"p1"});
    // With room, the same store goes through whole.
    rule.Leave(1024 * 1024, std::filesystem::current_path().string());
    EXPECT_TRUE(_device.OnPresetStore("p2", result)) << result;
    EXPECT_TRUE(_device.OnPresetRecall("p2", result)) << result;
    EXPECT_EQ(Value("/x/y").size(), 64u * 1024);
}

TEST_F(PresetTest, AStoreOverAPresetReplacesItAndLeavesNothingElse) {
    std::string result;
    ASSERT_TRUE(_device.OnPresetStore("p1", result));
    ASSERT_TRUE(_storage.SetValueForPath("/x/y", "n", "second", false));
    ASSERT_TRUE(_device.OnPresetStore("p1", result));
    std::ostringstream model;
    _storage.Stream(model);
    EXPECT_EQ(zqtest::readFile("Device/Presets/p1"), model.str());
    EXPECT_EQ(zqtest::folderNames("Device/Presets"), std::vector<std::string>{"p1"});
}

TEST_F(PresetTest, AProgramSwappingTheStoresFileForALinkHasNothingWrittenThroughIt) {
    // A file elsewhere that only its owner may read, and a program that swaps each file a
    // store writes for a link to it the moment it is there.
    zqtest::TempDir elsewhere;
    const std::string outside = elsewhere.write("outside", "secret");
    ASSERT_EQ(::chmod(outside.c_str(), 0600), 0);
    std::string result;
    ASSERT_TRUE(_device.OnPresetStore("p1", result));
    const std::string stored = zqtest::readFile("Device/Presets/p1");
    ASSERT_TRUE(_storage.SetValueForPath("/x/y", "n", "changed", false));
    std::ostringstream model;
    _storage.Stream(model);
    {
        sturmetest::LinkSwapper swapper(
            std::filesystem::absolute("Device/Presets").string(), [](std::size_t) { return std::string(".\x01store"); },
            outside);
        ASSERT_TRUE(swapper.Watching());
        for (int store = 0; store < 100; ++store) _device.OnPresetStore("p1", result);
        EXPECT_GT(swapper.Swaps(), 0u);
    }
    EXPECT_EQ(zqtest::readFile(outside), "secret");
    EXPECT_EQ(std::filesystem::status(outside).permissions(), static_cast<std::filesystem::perms>(0600));
    // The preset is the one stored before or the model now, whole, and nothing is beside it.
    const std::string preset = zqtest::readFile("Device/Presets/p1");
    EXPECT_TRUE(preset == stored || preset == model.str()) << preset;
    EXPECT_EQ(zqtest::folderNames("Device/Presets"), std::vector<std::string>{"p1"});
}

TEST_F(PresetTest, NothingOutsideThePresetsFolderIsRecalledOrWrittenWhateverAnotherProgramSwapsIn) {
    // A text elsewhere that only its owner may read, and what another program puts on the
    // way to it: a link at a preset's name, a linked folder under the presets, a folder
    // exchanged in a loop with a link to the folder elsewhere. A recall of the text would
    // answer that the preset is invalid.
    zqtest::TempDir elsewhere;
    const std::string outside = elsewhere.write("p1", "no model");
    ASSERT_EQ(::chmod(outside.c_str(), 0600), 0);
    const auto expectElsewhereUnchanged = [&](const char* after) {
        EXPECT_EQ(zqtest::folderNames(elsewhere.path()), std::vector<std::string>{"p1"}) << after;
        EXPECT_EQ(zqtest::readFile(outside), "no model") << after;
    };
    std::filesystem::create_directories("Device/Presets/sub");
    std::string result;
    ASSERT_TRUE(_device.OnPresetStore("sub/p1", result)) << result;
    ASSERT_EQ(::symlink(outside.c_str(), "Device/Presets/evil"), 0);
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), "Device/Presets/linked"), 0);
    // The answer says why a path through a link at the preset's name, or through a linked
    // folder, is refused; the link stays.
    for (const char* name : {"evil", "linked/p1"}) {
        EXPECT_FALSE(_device.OnPresetRecall(name, result)) << name;
        EXPECT_EQ(result, kLeadsOutside) << name;
        EXPECT_FALSE(_device.OnPresetStore(name, result)) << name;
        EXPECT_EQ(result, kLeadsOutside) << name;
    }
    EXPECT_TRUE(std::filesystem::is_symlink("Device/Presets/evil"));
    expectElsewhereUnchanged("links");

    std::size_t recalled = 0;
    {
        sturmetest::FolderExchanger exchanger("Device/Presets/sub", elsewhere.path());
        ASSERT_TRUE(exchanger.Running());
        for (int round = 0; exchanger.Running() && round < 2000; ++round) {
            _device.OnPresetStore("sub/p1", result);
            if (_device.OnPresetRecall("sub/p1", result)) {
                ++recalled;
            } else {
                EXPECT_EQ(result, kLeadsOutside) << "round " << round;
            }
        }
        EXPECT_GT(exchanger.Exchanges(), 0u);
    }
    EXPECT_GT(recalled, 0u);
    expectElsewhereUnchanged("a folder exchanged in a loop");
    EXPECT_EQ(zqtest::folderNames("Device/Presets/sub"), std::vector<std::string>{"p1"});
}

TEST_F(PresetTest, AStoreLeavesEveryFileAPeerCanNameAsItIs) {
    // A preset stored under a name like a temporary file's, and a file a peer is still
    // writing under another.
    std::string result;
    ASSERT_TRUE(_device.OnPresetStore(".p1.new", result)) << result;
    const std::string stored = zqtest::readFile("Device/Presets/.p1.new");
    std::ofstream writing("Device/Presets/.p2.new", std::ios::binary);
    ASSERT_TRUE(writing << "ABC" << std::flush);
    ASSERT_TRUE(_storage.SetValueForPath("/x/y", "n", "changed", false));
    for (const char* name : {"p1", "p2"}) EXPECT_TRUE(_device.OnPresetStore(name, result)) << name << result;
    writing << "DEF" << std::flush;
    EXPECT_EQ(zqtest::readFile("Device/Presets/.p1.new"), stored);
    EXPECT_EQ(zqtest::readFile("Device/Presets/.p2.new"), "ABCDEF");
    EXPECT_EQ(zqtest::folderNames("Device/Presets"), (std::vector<std::string>{".p1.new", ".p2.new", "p1", "p2"}));
}

TEST_F(PresetTest, EveryNameTheStoreAcceptsIsStoredWhole) {
    std::filesystem::create_directories("Device/Presets/sub");
    for (const std::string& name : {std::string(250, 'a'), std::string(251, 'b'), std::string(255, 'c'),
                                    "sub/" + std::string(255, 'd'), "sub/./" + std::string(253, 'e')}) {
        std::ostringstream model;
        _storage.Stream(model);
        std::string result;
        EXPECT_TRUE(_device.OnPresetStore(name, result)) << name.size() << result;
        EXPECT_EQ(zqtest::readFile("Device/Presets/" + name), model.str()) << name.size();
        EXPECT_TRUE(_device.OnPresetRecall(name, result)) << name.size() << result;
    }
}

TEST_F(PresetTest, AStoreThatFailsAfterItBeganAnnouncesTheStateItEndedIn) {
    std::filesystem::create_directories("Device/Presets/folder/inside");
    // A folder's name, and one longer than a file's name may be.
    for (const std::string& name : {std::string("folder"), std::string(256, 'n')}) {
        _services.services.calls.clear();
        std::string result;
        EXPECT_FALSE(_device.OnPresetStore(name, result));
        EXPECT_EQ(result, "ERROR: while opening file !! ");
        EXPECT_EQ(_device._deviceStatus, "Running");
        EXPECT_EQ(_services.services.calls,
                  (std::vector<std::string>{kStateEvent + "Storing-Preset", kStateEvent + "Running"}));
    }
    EXPECT_EQ(zqtest::folderNames("Device/Presets"), std::vector<std::string>{"folder"});
    EXPECT_EQ(zqtest::folderNames("Device/Presets/folder"), std::vector<std::string>{"inside"});
}

TEST_F(PresetTest, AModelThatARecallWouldRefuseIsNotStored) {
    std::string result;
    ASSERT_TRUE(_device.OnPresetStore("p1", result));
    const std::string before = zqtest::readFile("Device/Presets/p1");
    const std::string large(Tarvinox::ModelText::kMaxBytes, 'y');
    ASSERT_TRUE(_storage.SetValueForPath("/x/y", "n", large.c_str(), false));
    _services.services.calls.clear();
    EXPECT_FALSE(_device.OnPresetStore("p1", result));
    EXPECT_EQ(result, "ERROR: Preset file is too large!! ");
    // Compared whole without printing 8 MiB on a failure.
    EXPECT_TRUE(zqtest::readFile("Device/Presets/p1") == before);
    EXPECT_EQ(zqtest::folderNames("Device/Presets"), std::vector<std::string>{"p1"});
    EXPECT_EQ(_device._deviceStatus, "Running");
    EXPECT_EQ(_services.services.calls,
              (std::vector<std::string>{kStateEvent + "Storing-Preset", kStateEvent + "Running"}));
}

TEST_F(PresetTest, AStoreOrRecallOfAFileInTransferIsRefused) {
    std::string result;
    ASSERT_TRUE(_device.OnPresetStore("p1", result));
    const std::string stored = zqtest::readFile("Device/Presets/p1");
    ASSERT_TRUE(_storage.SetValueForPath("/x/y", "n", "changed", false));
    _services.services.filesInTransfer.insert("Device/Presets/p1");
    _services.services.calls.clear();
    for (const char* word : {"store", "recall"}) {
        EXPECT_FALSE(_device.Execute("p1", word, std::vector<std::string>{}, result)) << word;
        EXPECT_EQ(result, "ERROR: Already in progress. ") << word;
        EXPECT_EQ(zqtest::readFile("Device/Presets/p1"), stored) << word;
        EXPECT_EQ(Value("/x/y"), "changed") << word;
        EXPECT_EQ(_device._deviceStatus, "Running");
        EXPECT_TRUE(_services.services.calls.empty()) << word;
    }
    // Another preset is not in transfer.
    EXPECT_TRUE(_device.Execute("p2", "store", std::vector<std::string>{}, result)) << result;
}

TEST_F(PresetTest, StoredFileIsIndentedJsonOfTheModel) {
    std::string result;
    ASSERT_TRUE(_device.OnPresetStore("p1", result));
    const std::string text = zqtest::readFile("Device/Presets/p1");
    EXPECT_NE(text.find("\n    \"commonconfig\" : \n    {\n        \"devicestate\""), std::string::npos) << text;
}

TEST_F(PresetTest, RecallGivesBackTheStoredModel) {
    std::string result;
    ASSERT_TRUE(_device.OnPresetStore("p1", result));
    ASSERT_TRUE(_storage.SetValueForPath("/x/y", "n", "changed", false));
    _services.services.calls.clear();
    {
        sturmetest::ConsoleLogCapture log(TarvinoxLog::kInfo);
        EXPECT_TRUE(_device.Execute("p1", "recall", std::vector<std::string>{}, result));
        EXPECT_NE(log.Text().find("TQ7832I Preset recall completed (Device/Presets/p1)"), std::string::npos);
    }
    EXPECT_EQ(result, "Recall Success");
    EXPECT_EQ(Value("/x/y"), "1");
    EXPECT_EQ(Value("/commonConfig/presetinfo"), "Device/Presets/p1");
    EXPECT_EQ(_device._presetInfo, "Device/Presets/p1");
    EXPECT_EQ(_device._deviceStatus, "Running");
    EXPECT_EQ(_services.services.calls,
              (std::vector<std::string>{kStateEvent + "Recalling-Preset", kStateEvent + "Success"}));
    // The same storage serves the recalled model: writes keep working.
    EXPECT_TRUE(_storage.SetValueForPath("/x/y", "n", "again", false));
    EXPECT_EQ(Value("/x/y"), "again");
}

TEST_F(PresetTest, ARecallGivesBackTheValuesAsStoredLetterCaseIncluded) {
    Tarvinox::JSONStorage storage{nullptr, R"({"commonConfig":{"devicestate":"","presetinfo":""},
        "x":{"Name":{".type":"param",".value":""},"Secret":{".type":"param",".access":"wo",".value":""}}})"};
    _device.SetStorage(&storage);
    ASSERT_TRUE(storage.SetValueForPath("/x/name", "n", "Studio-A", false));
    ASSERT_TRUE(storage.SetValueForPath("/X/SECRET", "n", "Hunter2Secret", false));
    std::string result;
    ASSERT_TRUE(_device.OnPresetStore("p1", result)) << result;
    ASSERT_TRUE(_device.OnPresetRecall("p1", result)) << result;
    ASSERT_TRUE(_device.OnPresetStore("p2", result)) << result;
    std::string value;
    EXPECT_TRUE(storage.GetValueForPath("/X/Name", "n", value, Tarvinox::kNoConnection));
    EXPECT_EQ(value, "Studio-A");
    EXPECT_FALSE(storage.GetValueForPath("/x/secret", "n", value, Tarvinox::kNoConnection));
    const std::string stored = zqtest::readFile("Device/Presets/p2");
    EXPECT_NE(stored.find(R"(".value" : "Studio-A")"), std::string::npos) << stored;
    EXPECT_NE(stored.find(R"(".value" : "Hunter2Secret")"), std::string::npos) << stored;
}

/// A storage that has no memory left for a new model.
class ExhaustedStorage : public Tarvinox::JSONStorage {
public:
    using Tarvinox::JSONStorage::JSONStorage;

    bool ReplaceModel(std::string) override { throw std::bad_alloc(); }
};

TEST_F(PresetTest, ARecallOfAPresetTooLargeToHoldIsAnsweredAndChangesNothing) {
    // A small file whose model the JSON library holds at a hundred times its size, and a
    // file larger than a model may be.
    std::string zeros = R"({"x":{"y":"2"},"a":[0)";
    for (std::size_t i = 1; i < Tarvinox::ModelText::kMaxBytes / 16; ++i) zeros += ",0";
    zqtest::writeFile("Device/Presets/zeros", zeros + "]}");
    zqtest::writeFile("Device/Presets/long",
                      R"({"x":{"y":")" + std::string(Tarvinox::ModelText::kMaxBytes, 'y') + "\"}}");
    std::string result;
    ASSERT_TRUE(_device.OnPresetStore("p1", result));
    ExhaustedStorage exhausted{nullptr, kTestModel};
    struct Case {
        const char* name;
        Tarvinox::JSONStorage* storage;
    };
    for (const Case& c : {Case{"zeros", &_storage}, Case{"long", &_storage}, Case{"p1", &exhausted}}) {
        _device.SetStorage(c.storage);
        _services.services.calls.clear();
        {
            sturmetest::ConsoleLogCapture log(TarvinoxLog::kWarning);
            EXPECT_FALSE(_device.Execute(c.name, "recall", std::vector<std::string>{}, result)) << c.name;
            EXPECT_NE(log.Text().find(std::string("TQ7833W Preset file too large (Device/Presets/") + c.name + ")"),
                      std::string::npos)
                << log.Text();
        }
        EXPECT_EQ(result, "ERROR: Preset file is too large!! ") << c.name;
        std::string value;
        EXPECT_TRUE(c.storage->GetValueForPath("/x/y", "n", value, Tarvinox::kNoConnection));
        EXPECT_EQ(value, "1") << c.name;
        EXPECT_EQ(_device._presetInfo, "");
        EXPECT_EQ(_device._deviceStatus, "Running");
        EXPECT_TRUE(_services.services.calls.empty()) << c.name;
    }
}

TEST_F(PresetTest, FailedRecallChangesNothing) {
    std::ofstream("Device/Presets/bad") << "this is no model";
    std::ofstream("Device/Presets/array") << "[1,2]";
    struct Case {
        const char* name;
        const char* result;
    };
    const Case cases[] = {
        {"nope", "ERROR: Preset file doesnot exist!! "},
        {"bad", "ERROR: Preset file is invalid!! "},
        {"array", "ERROR: Preset file is invalid!! "},
        {"Presets/../bad", "ERROR: Wrong Path name/path name empty !! "},
    };
    for (const Case& c : cases) {
        std::string result;
        EXPECT_FALSE(_device.Execute(c.name, "RECALL", std::vector<std::string>{}, result)) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(Value("/x/y"), "1");
        EXPECT_EQ(_device._presetInfo, "");
        EXPECT_EQ(_device._deviceStatus, "Running");
        EXPECT_TRUE(_services.services.calls.empty()) << c.name;
    }
}

/// The presets with every path resolved by openat2 (false) and by the walk that stands in
/// where the kernel has none (true).
class PresetPathsTest : public DeviceTest, public testing::WithParamInterface<bool> {
protected:
    sturmetest::WalkOnlyWhile _walk{GetParam()};
};

TEST_P(PresetPathsTest, NothingOutsideIsStoredRecalledOrSweptWhateverAnotherProgramSwapsIn) {
    // A folder elsewhere, and one in it named like the presets' folder, each holding a model
    // only their owner may read (a recall would take it) and what a store cut short leaves
    // (the sweep would remove it). What another program puts on the way to the presets:
    // a link at a preset's name; a linked folder under the presets; the presets' folder, or
    // the device's, removed and a link put in its place; either exchanged in a loop with a
    // link to the folder elsewhere. Nothing elsewhere is read, written or removed.
    zqtest::TempDir elsewhere;
    std::filesystem::create_directories(elsewhere / "Presets");
    for (const std::string& folder : {elsewhere.path(), elsewhere / "Presets"}) {
        zqtest::writeFile(folder + "/p1", R"({"x":{"y":"outside"}})");
        ASSERT_EQ(::chmod((folder + "/p1").c_str(), 0600), 0);
        zqtest::writeFile(folder + "/.\x01store", "left");
    }
    const std::vector<std::string> outside = zqtest::treeListing(elsewhere.path());
    const auto expectElsewhereUnchanged = [&](const std::string& after) {
        EXPECT_EQ(zqtest::treeListing(elsewhere.path()), outside) << after;
        EXPECT_EQ(zqtest::readFile(elsewhere / "Presets/p1"), R"({"x":{"y":"outside"}})") << after;
        EXPECT_EQ(zqtest::readFile(elsewhere / "p1"), R"({"x":{"y":"outside"}})") << after;
        EXPECT_EQ(Value("/x/y"), "1") << after << ": no model of elsewhere recalled";
    };
    std::string result;
    ASSERT_TRUE(_device.OnPresetStore("p1", result)) << result;

    struct Case {
        std::string swapped;
        std::string name;    ///< the preset stored and recalled
        std::string link;    ///< where the link is put, in place of what was there
        std::string target;  ///< where it leads
    };
    const std::vector<Case> cases = {
        {"a link at the preset's name", "evil", "Device/Presets/evil", elsewhere / "p1"},
        {"a relative link at the preset's name, up and out", "evil", "Device/Presets/evil",
         std::filesystem::relative(elsewhere / "p1", std::filesystem::absolute("Device/Presets"))},
        {"a link at the preset's name to nothing yet, elsewhere", "evil", "Device/Presets/evil", elsewhere / "made"},
        {"a linked folder under the presets", "linked/p1", "Device/Presets/linked", elsewhere / "Presets"},
        {"the presets' folder moved away, a link in its place", "p1", "Device/Presets", elsewhere / "Presets"},
        {"the device's folder moved away, a link in its place", "p1", "Device", elsewhere.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swapped);
        const std::string kept = c.link + ".kept";
        if (std::filesystem::exists(c.link)) std::filesystem::rename(c.link, kept);
        ASSERT_EQ(::symlink(c.target.c_str(), c.link.c_str()), 0);
        EXPECT_FALSE(_device.OnPresetRecall(c.name, result));
        EXPECT_EQ(result, kLeadsOutside);
        EXPECT_FALSE(_device.OnPresetStore(c.name, result));
        EXPECT_EQ(result, kLeadsOutside);
        EXPECT_TRUE(std::filesystem::is_symlink(c.link));
        _device.SweepStoreLeftovers();
        expectElsewhereUnchanged(c.swapped);
        std::filesystem::remove(c.link);
        if (std::filesystem::exists(kept)) std::filesystem::rename(kept, c.link);
    }

    for (const char* folder : {"Device/Presets", "Device"}) {
        SCOPED_TRACE(std::string(folder) + " exchanged in a loop");
        std::size_t stored = 0;
        std::size_t recalled = 0;
        {
            sturmetest::FolderExchanger exchanger(
                folder, folder == std::string("Device") ? elsewhere.path() : elsewhere / "Presets");
            ASSERT_TRUE(exchanger.Running());
            for (int round = 0; exchanger.Running() && round < 2000; ++round) {
                stored += _device.OnPresetStore("p1", result) ? 1 : 0;
                recalled += _device.OnPresetRecall("p1", result) ? 1 : 0;
                EXPECT_EQ(Value("/x/y"), "1") << "round " << round;
                if (round % 64 == 0) _device.SweepStoreLeftovers();
            }
            std::cout << folder << " exchanged " << exchanger.Exchanges() << " times: " << stored << " stores, "
                      << recalled << " recalls\n";
            EXPECT_GT(exchanger.Exchanges(), 0u);
        }
        EXPECT_GT(stored, 0u);
        EXPECT_GT(recalled, 0u);
        expectElsewhereUnchanged(std::string(folder) + " exchanged in a loop");
    }
    EXPECT_EQ(zqtest::folderNames("Device/Presets"), std::vector<std::string>{"p1"});
}

TEST_P(PresetPathsTest, LinksThatStayBeneathTheWorkingDirectoryLeadPresetsAsTheyLeadGetfile) {
    // A folder of presets shared through links that stay inside, written absolute or
    // relative, at a folder on the way or at the preset's own name, and the presets' folder
    // itself an absolute link to a folder inside: a store through each link lands where the
    // link leads (the link stays one), a recall takes it back, and a peer's getfile of the
    // same path reads the same file.
    const std::string here = std::filesystem::current_path();
    std::filesystem::create_directories("Device/Presets/shared");
    ASSERT_EQ(::symlink((here + "/Device/Presets/shared").c_str(), "Device/Presets/abs"), 0);
    ASSERT_EQ(::symlink("../Presets/shared", "Device/Presets/rel"), 0);
    ASSERT_EQ(::symlink((here + "/Device/Presets/shared/p4").c_str(), "Device/Presets/absname"), 0);
    ASSERT_EQ(::symlink("../Presets/shared/p5", "Device/Presets/relname"), 0);
    ASSERT_EQ(::symlink("p6", "Device/Presets/shared/alias"), 0);
    Tarvinox::FileSystemImpl files;
    struct Case {
        const char* name;
        const char* lands;  ///< where the preset is stored
    };
    const Case cases[] = {
        {"abs/p1", "Device/Presets/shared/p1"},
        {"rel/p2", "Device/Presets/shared/p2"},
        {"shared/p3", "Device/Presets/shared/p3"},
        {"absname", "Device/Presets/shared/p4"},
        {"relname", "Device/Presets/shared/p5"},
        {"shared/alias", "Device/Presets/shared/p6"},
    };
    for (const bool moved : {false, true}) {
        if (moved) {
            // The presets' folder kept elsewhere inside, an absolute link in its place.
            std::filesystem::create_directories("Kept");
            std::filesystem::rename("Device/Presets", "Kept/Presets");
            ASSERT_EQ(::symlink((here + "/Kept/Presets").c_str(), "Device/Presets"), 0);
        }
        for (const Case& c : cases) {
            const std::string what = std::string(c.name) + (moved ? ", the presets' folder a link" : "");
            std::string result;
            ASSERT_TRUE(_storage.SetValueForPath("/x/y", "n", c.name, false));
            EXPECT_TRUE(_device.OnPresetStore(c.name, result)) << what << ": " << result;
            EXPECT_NE(zqtest::readFile(c.lands).find(c.name), std::string::npos) << what;
            ASSERT_TRUE(_storage.SetValueForPath("/x/y", "n", "changed", false));
            EXPECT_TRUE(_device.OnPresetRecall(c.name, result)) << what << ": " << result;
            EXPECT_EQ(Value("/x/y"), c.name) << what;
            const std::string path = std::string("Device/Presets/") + c.name;
            Tarvinox::IFileSystem::FileHandle file = files.Open(path.c_str());
            ASSERT_NE(file, Tarvinox::IFileSystem::kNoFile) << what;
            std::vector<uint8_t> bytes;
            files.Read(file, 1 << 20, bytes);
            files.Close(file);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), zqtest::readFile(c.lands)) << what;
        }
    }
    for (const char* link : {"Kept/Presets/absname", "Kept/Presets/relname", "Kept/Presets/shared/alias"}) {
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << link;
    }
    EXPECT_EQ(zqtest::folderNames("Kept/Presets/shared"),
              (std::vector<std::string>{"alias", "p1", "p2", "p3", "p4", "p5", "p6"}));
}

TEST_P(PresetPathsTest, WhatAStoreThroughALinkLeavesWhereTheLinkLeadsIsSweptThere) {
    // A link at a preset's name leads to a folder of the working directory beside the
    // device's: a store writes its file there, and what one cut short leaves there is
    // removed by the start-up sweep, as it is among the presets.
    std::filesystem::create_directories("Device/Presets");
    std::filesystem::create_directories("Shared");
    ASSERT_EQ(::symlink("../../Shared/p7", "Device/Presets/p7"), 0);
    std::string result;
    ASSERT_TRUE(_device.OnPresetStore("p7", result)) << result;
    EXPECT_TRUE(std::filesystem::is_regular_file("Shared/p7"));
    zqtest::writeFile("Shared/.\x01store", "left");
    zqtest::writeFile("Device/Presets/.\x01store", "left");
    _device.SweepStoreLeftovers();
    EXPECT_EQ(zqtest::folderNames("Shared"), std::vector<std::string>{"p7"});
    EXPECT_EQ(zqtest::folderNames("Device/Presets"), std::vector<std::string>{"p7"});
    EXPECT_TRUE(std::filesystem::is_symlink("Device/Presets/p7"));
}

INSTANTIATE_TEST_SUITE_P(OpenAt2AndWalk, PresetPathsTest, testing::Bool(), sturmetest::ResolutionName);

TEST_F(PresetTest, FirmwareUpdateReportsProgressAndTakesTheVersion) {
    _device.SetSettingsVar("firmware-version", "1.0");
    _device._firmwareVersion = "1.0";
    std::string error = "untouched";
    EXPECT_TRUE(_device.EnterFirmwareUpdateMode(error, "2.0"));
    EXPECT_EQ(error, "untouched");
    std::vector<std::string> expected;
    for (int percent = 0; percent <= 100; percent += 10)
        expected.push_back(kStateEvent + "FWUpdateinprogress" + std::to_string(percent));
    expected.push_back(kStateEvent + "Success");
    EXPECT_EQ(_services.services.calls, expected);
    EXPECT_EQ(Value("/commonConfig/fwversion"), "1.0");
    EXPECT_EQ(_device._firmwareVersion, "2.0");
    EXPECT_EQ(_device.Stored(kFirmwareVersionSetting), "2.0");
    EXPECT_EQ(_device._deviceStatus, "Running");
}

}  // namespace
}  // namespace galvesktest
