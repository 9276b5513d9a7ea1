// "export_config" to the last inserted USB stick (folders under /var/run/usb) and
// "import_config" from the device or a stick, through the initialise hook.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ConfigConstants.h"
#include "ConfigTransferSticks.h"
#include "DaemonStatus.h"
#include "ExecTestSupport.h"
#include "FakeCommands.h"
#include "LogCapture.h"
#include "SinkPluginLoader.h"
#include "StoredDocumentMark.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "ZqLogger.h"

namespace {

using namespace corvanetest;
using namespace exectest;
using namespace std::chrono_literals;
using zqtest::clearFakeCommands;
using zqtest::exists;
using zqtest::fakeCommands;
using zqtest::LogCapture;
using zqtest::readFile;
using zqtest::TempDir;

namespace fs = std::filesystem;

const std::string kStaging = "/var/run/corvane-import.json";
// It has a version and no sinks, which an import refuses, so the export tests also show that an
// export copies the bytes without checking the document.
const std::string kStored = "{\n  \"version\": \"stored\"\n}\n";
const std::string kPluginFolder = SinkPluginLoader::pluginFolder();

// A document whose one sink, "vesk", is the plug-in `plugin`.
std::string identityDocument(const std::string& plugin) {
    // The raw string is closed and reopened around `plugin`, which goes in unescaped: a path with
    // a quote or a backslash would break the JSON.
    return R"({
    "version": "2.0",
    "configManager": { "sinks": {
        "vesk": { "filename": ")" + plugin + R"(", "type": "shared", "data": { "name": "bench" } }
    } }
})";
}

const std::string kValid = identityDocument(kPluginFolder + "/libostiva.so");

// Runs export_config and import_config in-process against two empty sticks and a known stored
// document. What an import hands to the initialisation is read back from the recorder.
class ConfigTransfer : public testing::Test {
protected:
    // The recorder, the fake commands, the sticks' folder and the stored document outlive a test,
    // so they are put back here. The reset mark is not, so a test that sets it has to clear it.
    // The temporary stream closes at the end of its statement, so the document is on disk before
    // the test body runs.
    void SetUp() override {
        recorder.clear();
        clearFakeCommands();
        mountEmptySticks();
        std::ofstream(DATA_CURRENT_CONFIG_PATH, std::ios::binary) << kStored;
    }

    HookRecorder& recorder = HookRecorder::get();
};

TEST_F(ConfigTransfer, ExportCopiesTheStoredDocumentToTheLastInsertedStick) {
    LogCapture log("ExecHandler");
    // The export names its file by the second in which it runs. The times before and after the
    // call bracket that second, so the name has to be one of exportNames(before, after).
    const std::time_t before = std::time(nullptr);
    const auto start = Clock::now();
    const ExecReply reply = exec("export_config", "current", "not read");
    const auto took = Clock::now() - start;
    const std::time_t after = std::time(nullptr);

    EXPECT_EQ(reply.response, "successfully exported the current configuration data");
    EXPECT_EQ(reply.status, ExecStatus::Done);
    EXPECT_GE(took, 1s);
    // The marks are compared as numbers: as text, "7" would sort after "12", and "sdb1" after
    // "sda1", and the older stick would be chosen.
    EXPECT_TRUE(filesIn(kOlderStick).empty());
    const std::vector<std::string> written = filesIn(kLastStick);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(exportNames(before, after).count(written[0]), 1u) << written[0];
    const std::string destination = kLastStick + "/" + written[0];
    EXPECT_EQ(readFile(destination), kStored);
    EXPECT_EQ(readFile(DATA_CURRENT_CONFIG_PATH), kStored);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "current.json exported to " + destination));
}

TEST_F(ConfigTransfer, ExportReplacesAFileOfTheSameNameWhole) {
    // Files under every name the export may choose in the next seconds.
    const std::string older = "an older export, much longer than the stored document\n";
    const std::time_t now = std::time(nullptr);
    // Five names, from now to now + 4, so one of them is taken as long as the export picks its
    // name within four seconds.
    const std::set<std::string> names = exportNames(now, now + 4);
    for (const std::string& name : names) std::ofstream(kLastStick + "/" + name) << older;
    ASSERT_EQ(exec("export_config", "current", "").status, ExecStatus::Done);
    int replaced = 0;
    for (const std::string& name : filesIn(kLastStick)) {
        EXPECT_EQ(names.count(name), 1u) << name;
        const std::string content = readFile(kLastStick + "/" + name);
        // The older text is longer than the stored document, so writing over it without cutting it
        // off would leave a tail, and the content would match neither text.
        if (content == kStored) ++replaced;
        else EXPECT_EQ(content, older);
    }
    EXPECT_EQ(replaced, 1);
}

// The copy holds the document's passwords and keys: readable by its owner only, whatever
// the umask, and also where it replaces an earlier export of the same name.
TEST_F(ConfigTransfer, TheExportedCopyIsReadableByItsOwnerOnly) {
    struct Row {
        mode_t umask;
        bool earlierExport;
    };
    // With umask 0 nothing narrows the mode the export asks for. With 077 a new file would be
    // private anyway, but the earlier one already has mode 0644, which a plain overwrite would
    // keep.
    for (const Row& row : {Row{0, false}, Row{077, true}}) {
        SCOPED_TRACE(row.umask == 0 ? "umask 000" : "umask 077 over an earlier export");
        mountEmptySticks();
        const std::time_t now = std::time(nullptr);
        if (row.earlierExport)
            for (const std::string& name : exportNames(now, now + 4)) {
                const std::string path = kLastStick + "/" + name;
                std::ofstream(path) << "earlier";
                chmod(path.c_str(), 0644);
            }
        // The umask belongs to the whole process. It is put back before the ASSERT, which on
        // failure leaves the test and would carry the changed umask into later ones.
        const mode_t before = umask(row.umask);
        const ExecReply reply = exec("export_config", "current", "");
        umask(before);
        ASSERT_EQ(reply.status, ExecStatus::Done) << reply.response;
        int exported = 0;
        for (const std::string& name : filesIn(kLastStick)) {
            const std::string path = kLastStick + "/" + name;
            if (readFile(path) != kStored) continue;
            ++exported;
            EXPECT_EQ(zqtest::fileMode(path), 0600) << name;
        }
        // Without this count the loop would pass even if no file held the stored document.
        EXPECT_EQ(exported, 1);
    }
}

TEST_F(ConfigTransfer, ALinkOnTheStickNeverRedirectsTheExport) {
    TempDir dir;
    const std::string victim = dir.write("victim", "must stay");
    const std::time_t now = std::time(nullptr);
    // Writing through one of these links would change `victim`. Unlike a plain file of the same
    // name, a link is not replaced: the export fails and the link stays.
    for (const std::string& name : exportNames(now, now + 4))
        fs::create_symlink(victim, kLastStick + "/" + name);
    const ExecReply reply = exec("export_config", "current", "");
    EXPECT_EQ(reply.response, "Failed exporting the current configuration data");
    EXPECT_EQ(reply.status, ExecStatus::Failed);
    EXPECT_EQ(readFile(victim), "must stay");
    for (const std::string& name : filesIn(kLastStick))
        EXPECT_TRUE(fs::is_symlink(kLastStick + "/" + name)) << name;
}

// A local user who may write on the stick made files at every name the export may choose
// in the next seconds: the copy, which holds the document's secrets, is never that user's
// file. The export refuses, and each of the user's files stays as it was.
TEST_F(ConfigTransfer, AnExportNeverWritesOverAnotherUsersFile) {
    const uid_t user = 65534;
    // Giving a file to another user needs root, so the test does too. The stick itself belongs to
    // that user, not just the files on it.
    ASSERT_EQ(chown(kLastStick.c_str(), user, user), 0);
    const std::time_t now = std::time(nullptr);
    const std::set<std::string> names = exportNames(now, now + 4);
    for (const std::string& name : names) {
        const std::string path = kLastStick + "/" + name;
        std::ofstream(path) << "theirs";
        ASSERT_EQ(chown(path.c_str(), user, user), 0);
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    }
    const ExecReply reply = exec("export_config", "current", "");
    EXPECT_EQ(reply.response, "Failed exporting the current configuration data");
    EXPECT_EQ(reply.status, ExecStatus::Failed);
    for (const std::string& name : filesIn(kLastStick)) {
        const std::string path = kLastStick + "/" + name;
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0) << name;
        EXPECT_EQ(names.count(name), 1u) << name;
        EXPECT_EQ(st.st_uid, user) << name;
        EXPECT_EQ(readFile(path), "theirs") << name;
    }
}

TEST_F(ConfigTransfer, ExportWithoutAStickFails) {
    fs::remove_all(kUsb);
    LogCapture log("ExecHandler");
    const ExecReply reply = exec("export_config", "current", "");
    EXPECT_EQ(reply.response, "Failed exporting the current configuration data");
    EXPECT_EQ(reply.status, ExecStatus::Failed);
    EXPECT_TRUE(LogCapture::contains(
        ZQ_LOG_ERROR, "ExecHandler::getCurrentConfig: There was not a usb device found"));
}

TEST_F(ConfigTransfer, ExportOfAMissingOrSpecialDocumentFailsAndWritesNothing) {
    for (const char* kind : {"missing", "fifo", "folder"}) {
        SCOPED_TRACE(kind);
        // Also clears the fifo or folder of the round before, so that mkfifo and create_directory
        // find the name free.
        fs::remove_all(DATA_CURRENT_CONFIG_PATH);
        if (std::string(kind) == "fifo") {
            // Nothing writes to this fifo, so an export that opened it in blocking mode would hang
            // instead of failing.
            ASSERT_EQ(mkfifo(DATA_CURRENT_CONFIG_PATH.c_str(), 0600), 0);
        } else if (std::string(kind) == "folder") {
            fs::create_directory(DATA_CURRENT_CONFIG_PATH);
        }
        const ExecReply reply = exec("export_config", "current", "");
        EXPECT_EQ(reply.response, "Failed exporting the current configuration data");
        EXPECT_EQ(reply.status, ExecStatus::Failed);
        EXPECT_TRUE(filesIn(kLastStick).empty());
    }
    // The next test writes the stored document anew.
    fs::remove_all(DATA_CURRENT_CONFIG_PATH);
}

TEST_F(ConfigTransfer, AStickFolderThatIsALinkIsNoStick) {
    TempDir elsewhere;
    // The mark 99 is above 12, so if links counted as sticks the export would go to `elsewhere`.
    fs::create_directory_symlink(elsewhere.path(), kUsb + "/sdz1-99");
    const ExecReply reply = exec("export_config", "current", "");
    EXPECT_EQ(reply.status, ExecStatus::Done);
    EXPECT_TRUE(filesIn(elsewhere.path()).empty());
    EXPECT_EQ(filesIn(kLastStick).size(), 1u);
    EXPECT_TRUE(fs::is_symlink(kUsb + "/sdz1-99"));
}

TEST_F(ConfigTransfer, ImportFromAPathOnTheDeviceHandsTheCheckedDocumentOn) {
    TempDir dir;
    const std::string path = dir.write("import.json", kValid);
    const ExecReply reply = exec("import_config", "config", path);
    EXPECT_EQ(reply.response, "initializing config from target" + path);
    EXPECT_EQ(reply.status, ExecStatus::Done);
    // The copy handed on is gone by now, so its text is checked through what the recorder kept.
    EXPECT_EQ(recorder.initializedContents(), std::vector<std::string>{kValid});
    // The initialisation got a private copy, removed afterwards.
    const std::vector<std::string> handed = recorder.initializations();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_NE(handed[0], path);
    EXPECT_FALSE(exists(handed[0]));
    EXPECT_EQ(readFile(path), kValid);
}

TEST_F(ConfigTransfer, APathOnTheDeviceComesBeforeAStickEvenWhenRelative) {
    TempDir dir;
    // An empty sinks object is enough for a valid document. The version tells this file from
    // kValid on the stick.
    const std::string local = R"({"version": "local", "configManager": {"sinks": {}}})";
    dir.write("same.json", local);
    std::ofstream(kLastStick + "/same.json") << kValid;
    const fs::path previous = fs::current_path();
    // The working directory belongs to the whole process, so it is put back right after the call,
    // before the temporary folder is removed.
    fs::current_path(dir.path());
    const ExecReply reply = exec("import_config", "config", "same.json");
    fs::current_path(previous);
    EXPECT_EQ(reply.response, "initializing config from targetsame.json");
    EXPECT_EQ(recorder.initializedContents(), std::vector<std::string>{local});
}

TEST_F(ConfigTransfer, WithoutAStickANameIsNotImported) {
    fs::remove_all(kUsb);
    EXPECT_EQ(exec("import_config", "config", "backup.json").status, ExecStatus::Failed);
    EXPECT_TRUE(recorder.initializations().empty());
}

// Every refusal leaves the stored document, the sinks and the source as they were, and no
// staged copy behind.
TEST_F(ConfigTransfer, OnlyARegularFileHoldingAValidDocumentIsImported) {
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(dir / "folder");
    std::string large = kValid;
    // Spaces after the document are legal JSON, so at 4 MiB + 1 byte, and at 1 MiB + 1 below, the
    // length alone is the reason to refuse.
    large.resize(4 * 1024 * 1024 + 1, ' ');
    // Valid, but longer than any document the daemon takes.
    std::string padded = kValid;
    padded.resize(1024 * 1024 + 1, ' ');
    // Valid but for a NUL inside a string.
    std::string withNul = kValid;
    withNul.replace(withNul.find("bench"), 5, "be\\u0000nch");
    std::ofstream(kLastStick + "/notjson.json") << "not json at all";
    struct Case {
        std::string path;
        const char* response;
    };
    // The three answers follow the steps of an import: find the file, read it, check it. A case's
    // answer shows how far it got.
    const char* const kNotFound = "failed to locate file to be imported";
    const char* const kUnreadable = "failed to read file to be imported";
    const char* const kInvalid = "file to be imported is not a valid configuration";
    // A name that climbs out with ".." is not looked up on a stick: "../sda1-12/notjson.json"
    // would lead to a file that exists there, yet is not found, while plain "notjson.json" is
    // found and then refused for its content. In schema.json the version is a number instead of a
    // text; trailing.json has a second value after a valid document.
    const Case cases[] = {
        {"missing.json", kNotFound},
        {dir / "missing.json", kNotFound},
        {"/nowhere/at/all.json", kNotFound},
        {"../sda1-12/x", kNotFound},
        {"../sda1-12/notjson.json", kNotFound},
        {fifo, kUnreadable},
        {"/dev/zero", kUnreadable},
        {dir / "folder", kUnreadable},
        {dir.write("large.json", large), kUnreadable},
        {dir.write("text.json", "not json at all"), kInvalid},
        {"notjson.json", kInvalid},
        {dir.write("array.json", "[1, 2]"), kInvalid},
        {dir.write("truncated.json", kValid.substr(0, kValid.size() / 2)), kInvalid},
        {dir.write("schema.json", R"({"version": 2, "configManager": {"sinks": {}}})"), kInvalid},
        {dir.write("nosinks.json", R"({"version": "2"})"), kInvalid},
        {dir.write("padded.json", padded), kUnreadable},
        {dir.write("trailing.json", kValid + R"({"x": 1})"), kInvalid},
        {dir.write("nul.json", withNul), kInvalid},
        // The loader would refuse each plug-in: the domain would be left without a sink.
        {dir.write("outside.json", identityDocument(dir / "evil.so")), kInvalid},
        {dir.write("relative.json", identityDocument("libostiva.so")), kInvalid},
        {dir.write("up.json", identityDocument(kPluginFolder + "/../libostiva.so")), kInvalid},
        {dir.write("absent.json", identityDocument(kPluginFolder + "/libabsent.so")), kInvalid},
    };
    // Puts a real plug-in at the outside path, so outside.json is refused for where the file lies,
    // not because it is absent.
    fs::copy_file(kPluginFolder + "/libostiva.so", dir / "evil.so");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LogCapture log("Execs");
        const ExecReply reply = exec("import_config", "config", c.path);
        EXPECT_EQ(reply.response, c.response);
        EXPECT_EQ(reply.status, ExecStatus::Failed);
        EXPECT_FALSE(LogCapture::lines().empty());
        // No case may get as far as the initialisation. The recorder is not cleared between cases,
        // so one that did would also fail the cases after it.
        EXPECT_TRUE(recorder.initializations().empty());
        EXPECT_EQ(readFile(DATA_CURRENT_CONFIG_PATH), kStored);
        EXPECT_FALSE(exists(kStaging));
    }
    EXPECT_TRUE(exists(fifo));
    EXPECT_EQ(fakeCommands(), std::vector<std::string>{});
}

// A reset under way is completed by the next start or reset: until then an import would
// replace the document it removes, and its mark, and an export would copy out the secrets
// it removes.
TEST_F(ConfigTransfer, WhileAResetIsPendingNothingIsImportedOrExported) {
    TempDir dir;
    const std::string path = dir.write("import.json", kValid);
    for (const char* kind : {"factory", "default"}) {
        SCOPED_TRACE(kind);
        // The second round sets "default" while "factory" is still pending; the new kind has to
        // take its place, as pendingReset shows below.
        ASSERT_TRUE(StoredDocumentMark::setReset(kind));
        const ExecReply exported = exec("export_config", "current", "");
        EXPECT_EQ(exported.response, std::string("failed to export: a ") + kind +
                                         " reset is pending; the next start or reset_device "
                                         "completes it");
        EXPECT_EQ(exported.status, ExecStatus::Failed);
        EXPECT_TRUE(filesIn(kLastStick).empty()) << "nothing copied out";
        const ExecReply reply = exec("import_config", "config", path);
        EXPECT_EQ(reply.response, std::string("failed to import: a ") + kind +
                                      " reset is pending; the next start or reset_device "
                                      "completes it");
        EXPECT_EQ(reply.status, ExecStatus::Failed);
        EXPECT_TRUE(recorder.initializations().empty());
        EXPECT_EQ(readFile(DATA_CURRENT_CONFIG_PATH), kStored);
        EXPECT_EQ(StoredDocumentMark::pendingReset(), kind);
        EXPECT_FALSE(exists(kStaging));
    }
    // SetUp does not clear the mark, and left in place it would make later exports and imports
    // fail.
    StoredDocumentMark::clear();
}

}  // namespace
