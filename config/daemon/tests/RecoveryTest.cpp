// The installed daemon's initialisation in the sandbox when the stored document is missing,
// does not parse, or fails validation, with and without a usable factory document; the
// reboots the fake reboot records; and the static DNS push.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "DaemonBus.h"
#include "DaemonProcess.h"
#include "FakeCommands.h"
#include "ParseJson.h"
#include "SandboxFiles.h"
#include "TestFiles.h"

namespace {

using namespace corvanetest;
using zqtest::BusReply;
using zqtest::clearFakeCommands;
using zqtest::DaemonBus;
using zqtest::DaemonProcess;
using zqtest::exists;
using zqtest::fakeCommands;
using zqtest::FakeFailure;
using zqtest::parseJson;
using zqtest::readFile;
using zqtest::removeFile;
using zqtest::writeFile;

// expectServing compares the daemon process's effective user id with this number once the daemon
// has started.
constexpr long kServiceUser = 65534;
// Tests compare the whole recorded list with this one, so a second reboot or any other recorded
// command fails them as surely as a missing reboot.
const std::vector<std::string> kReboot = {"reboot -f"};
// Opens like an object and breaks at a bare word after one good member, so the parser has to give
// up partway. The text is also compared byte for byte with the stored file, to show that it was
// kept or copied unaltered.
const std::string kGarbage = "{ \"version\": \"1.0\", this is not JSON\n";

// Each test puts its documents in place, starts a real daemon process on them, and judges it by
// its log, its recorded commands, its bus replies and the files it leaves. The tests that loop
// over rows declare the daemon inside the loop, so its object is gone before the next row changes
// the files.
class Recovery : public testing::Test {
protected:
    // The record of commands carries over from one test to the next; without this, a comparison
    // with exactly one reboot would also count earlier ones.
    void SetUp() override { clearFakeCommands(); }

    /// Sets the stored and the factory document; an empty text removes the file.
    static void documents(const std::string& stored, const std::string& factory) {
        // Both files go before either is written, so a row of a table cannot inherit a document
        // from the row before it.
        removeFile(CURRENT_CONFIG_PATH);
        removeFile(DEFAULT_CONFIG_PATH);
        if (!stored.empty()) writeFile(CURRENT_CONFIG_PATH, stored);
        if (!factory.empty()) writeFile(DEFAULT_CONFIG_PATH, factory);
    }
    /// The "value" the test sink answers, or "" when it has none.
    static std::string testValue() {
        // The reply's first value is itself JSON text and is parsed a second time. An empty result
        // covers both a sink that is not registered and a failed call, but a failed call also
        // fails the test here.
        const BusReply reply = DaemonBus::call("get", "s", {R"({"test": {"data": ["value"]}})"});
        EXPECT_TRUE(reply.ok) << reply.errors;
        // EXPECT_TRUE records a failure and carries on, so this return is what keeps a failed
        // reply's values from being read.
        if (!reply.ok) return "";
        const Json::Value values = parseJson(reply.values[0].asString());
        // Looking up a member by name is an error on a JSON array or scalar, hence the check for
        // an object first. A member that is absent from an object reads as null, which converts to
        // "".
        return values.isObject() ? values["value"].asString() : "";
    }
    // The user id is read last, after a bus method has run, so the check covers the id a call
    // leaves behind as well as the one start-up ends with.
    void expectServing(DaemonProcess& daemon) {
        EXPECT_TRUE(daemon.running());
        EXPECT_TRUE(DaemonBus::call("getVersion").ok);
        EXPECT_EQ(daemon.effectiveUser(), kServiceUser);
    }

    // As a member of the fixture it outlives the locals of the test body, the daemon included, so
    // the real documents are put back only when the daemon object is gone.
    DocumentsGuard guard;
    // The argument marks this document's test value: when testValue() answers "factory", the
    // daemon is serving this document and not the stored one.
    const std::string factory = testDocument("factory").toStyledString();
};

TEST_F(Recovery, AMissingDocumentIsRestoredFromTheFactoryAndTheDeviceRebootsOnce) {
    documents("", factory);
    DaemonProcess daemon({"-d"});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    EXPECT_TRUE(daemon.logged("Corvane::Initialize Error opening current config file"));
    EXPECT_TRUE(daemon.logged("Corvane::Initialize Trying default config file..."));
    // Counting the line, where a mere search would do for its presence, rules out a recovery that
    // runs again when the restored document is loaded.
    EXPECT_EQ(zqtest::occurrences(daemon.log(), "Setting up initial configs!!!"), 1u);
    EXPECT_TRUE(daemon.logged("Rebooting the device...."));
    EXPECT_EQ(fakeCommands(), kReboot);
    // Compared as parsed JSON, so a difference in spacing between the copy and the factory text
    // does not matter.
    EXPECT_EQ(parseJson(readFile(CURRENT_CONFIG_PATH)), parseJson(factory));
    EXPECT_EQ(testValue(), "factory");
    expectServing(daemon);
}

TEST_F(Recovery, ARefusedRebootIsLoggedAndTheDaemonServesUnprivileged) {
    documents("", factory);
    // The fake still records a call that it refuses, which is why one reboot is expected below.
    // Declared before the daemon, the refusal stays in force for the daemon's whole life.
    const FakeFailure refused("reboot", 1);
    DaemonProcess daemon;
    ASSERT_TRUE(daemon.start()) << daemon.log();
    EXPECT_TRUE(daemon.logged("Corvane::rebootDevice() was not accepted")) << daemon.log();
    EXPECT_EQ(fakeCommands(), kReboot);
    expectServing(daemon);
}

// The same factory copy as for a missing document, but with an empty command list: only a missing
// document leads to a reboot.
TEST_F(Recovery, AnUnparsableDocumentIsReplacedByTheFactoryWithoutAReboot) {
    documents(kGarbage, factory);
    DaemonProcess daemon;
    ASSERT_TRUE(daemon.start()) << daemon.log();
    EXPECT_TRUE(daemon.logged("Error parsing config file: ")) << daemon.log();
    EXPECT_TRUE(daemon.logged("Auto-correcting itself... Using default config to override "
                              "current config"));
    EXPECT_EQ(zqtest::occurrences(daemon.log(), "Setting up initial configs!!!"), 1u);
    EXPECT_EQ(fakeCommands(), std::vector<std::string>{});
    EXPECT_EQ(parseJson(readFile(CURRENT_CONFIG_PATH)), parseJson(factory));
    EXPECT_EQ(testValue(), "factory");
    expectServing(daemon);
}

// With no factory to fall back on, the daemon must neither invent a document nor damage the one it
// has. Each row checks the stored path twice, after start-up and again after an update.
TEST_F(Recovery, WithoutAReadableFactoryNothingIsCopiedAndNothingReboots) {
    struct Row {
        const char* name;
        std::string stored;   // "" for missing
        std::string factory;  // "" for missing
        const char* message;
    };
    const std::vector<Row> rows = {
        {"both missing", "", "", "Corvane::Initialize No readable config; serving without it"},
        {"stored unparsable", kGarbage, "",
         "Corvane::Initialize No readable default config; /etc/json/current.json is kept"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearFakeCommands();
        documents(row.stored, row.factory);
        DaemonProcess daemon;
        ASSERT_TRUE(daemon.start()) << daemon.log();
        EXPECT_TRUE(daemon.logged(row.message)) << daemon.log();
        EXPECT_EQ(fakeCommands(), std::vector<std::string>{});
        // An empty text in the row means that no file was made, so for "both missing" this expects
        // that start-up did not create one.
        EXPECT_EQ(exists(CURRENT_CONFIG_PATH), !row.stored.empty());
        if (!row.stored.empty()) {
            EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), row.stored);
        }
        EXPECT_EQ(testValue(), "");  // no sinks
        // The bus call itself succeeds and the refusal is the number it returns, so both are
        // checked. With no document loaded, the update must not write one either.
        const BusReply update =
            DaemonBus::call("updateConfig", "s", {R"({"test": {"data": {"value": "x"}}})"});
        ASSERT_TRUE(update.ok) << update.errors;
        EXPECT_EQ(update.values[0].asInt(), -2);
        EXPECT_EQ(exists(CURRENT_CONFIG_PATH), !row.stored.empty());
        if (!row.stored.empty()) {
            EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), row.stored);
        }
        expectServing(daemon);
    }
}

// Opening a FIFO for reading normally blocks until a writer appears, so a daemon that opened the
// path without looking at its type could hang in start-up and never answer.
TEST_F(Recovery, ADocumentThatIsNotARegularFileIsRefusedAndTheDaemonServesWithoutIt) {
    struct Row {
        const char* name;
        std::string special;  // the document that is a FIFO or a folder
        const char* kind;     // "fifo" or "folder"
        std::string message;
    };
    const std::string kept = " is not a regular file; it is kept as it is, and the daemon "
                             "serves without it";
    const std::vector<Row> rows = {
        {"stored FIFO", CURRENT_CONFIG_PATH, "fifo",
         "Corvane::Initialize " + CURRENT_CONFIG_PATH + kept},
        {"stored folder", CURRENT_CONFIG_PATH, "folder",
         "Corvane::Initialize " + CURRENT_CONFIG_PATH + kept},
        {"factory FIFO, stored missing", DEFAULT_CONFIG_PATH, "fifo",
         "GlobalUtility refused to read " + DEFAULT_CONFIG_PATH + ": not a regular file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearFakeCommands();
        // A special stored document beside a usable factory one; a special factory document
        // with no stored one.
        documents("", row.special == CURRENT_CONFIG_PATH ? factory : "");
        const bool fifo = std::string(row.kind) == "fifo";
        // Both calls fail if the path exists; documents() has just removed the two files, so the
        // path is free in every row.
        ASSERT_EQ(fifo ? mkfifo(row.special.c_str(), 0600) : mkdir(row.special.c_str(), 0700), 0);
        {
            DaemonProcess daemon;
            // EXPECT and not ASSERT from here on: a fatal failure would return from the test
            // before remove_all, leaving the FIFO or folder where the guard has to write a file.
            EXPECT_TRUE(daemon.start()) << daemon.log();
            EXPECT_TRUE(daemon.logged(row.message)) << daemon.log();
            EXPECT_EQ(fakeCommands(), std::vector<std::string>{});
            EXPECT_EQ(testValue(), "");  // no sinks
            const BusReply update =
                DaemonBus::call("updateConfig", "s", {R"({"test": {"data": {"value": "x"}}})"});
            EXPECT_TRUE(update.ok) << update.errors;
            // The whole array is compared because a failed call does not end the test here, and
            // indexing an empty reply would then go wrong.
            EXPECT_EQ(update.values, parseJson("[-2]"));
            expectServing(daemon);
        }
        struct stat status;
        EXPECT_EQ(lstat(row.special.c_str(), &status), 0);
        EXPECT_EQ(S_ISFIFO(status.st_mode), fifo);
        // Neither start-up nor the refused update may leave a file at this path.
        EXPECT_FALSE(exists(CURRENT_CONFIG_BEHIND_PATH));
        // The documents guard writes the files back: nothing special may stay in their place.
        std::filesystem::remove_all(row.special);
    }
}

TEST_F(Recovery, ADocumentLargerThanStartUpReadsIsKeptAndNothingReboots) {
    // A valid document, padded past the 16 MiB that start-up reads.
    std::string stored = testDocument().toStyledString();
    // Brings the text to 16777217 bytes, one more than the limit. Trailing spaces keep the JSON
    // valid, so size is the only ground for refusing it. The subtraction is unsigned and relies on
    // the document being shorter than the limit.
    stored.append(16 * 1024 * 1024 + 1 - stored.size(), ' ');
    documents(stored, factory);
    DaemonProcess daemon;
    ASSERT_TRUE(daemon.start()) << daemon.log();
    EXPECT_TRUE(daemon.logged("Corvane::Initialize " + CURRENT_CONFIG_PATH +
                              " is larger than 16777216 bytes; it is kept as it is, and the "
                              "daemon serves without it"))
        << daemon.log();
    // A usable factory document is present, yet it must not be tried: an oversized document is
    // kept, not replaced.
    EXPECT_FALSE(daemon.logged("Trying default config file")) << daemon.log();
    EXPECT_EQ(fakeCommands(), std::vector<std::string>{});
    EXPECT_EQ(testValue(), "");  // no sinks
    const BusReply update =
        DaemonBus::call("updateConfig", "s", {R"({"test": {"data": {"value": "x"}}})"});
    ASSERT_TRUE(update.ok) << update.errors;
    EXPECT_EQ(update.values[0].asInt(), -2);
    // A plain comparison inside EXPECT_TRUE reports only that the texts differ; EXPECT_EQ would
    // print both 16 MiB strings.
    EXPECT_TRUE(readFile(CURRENT_CONFIG_PATH) == stored);
    expectServing(daemon);
}

// Both recoveries meet here: the missing document is restored from the factory, the copy does not
// parse, and the correction copies the same bad text again. That gives two parse errors but one
// run of each recovery, after which the daemon must stop trying and serve.
TEST_F(Recovery, AMissingDocumentWithAnUnparsableFactoryRunsEachRecoveryOnce) {
    documents("", kGarbage);
    DaemonProcess daemon;
    ASSERT_TRUE(daemon.start()) << daemon.log();
    // One reading of the log serves all three counts, so they describe the same moment.
    const std::string log = daemon.log();
    EXPECT_EQ(zqtest::occurrences(log, "Trying default config file..."), 1u) << log;
    EXPECT_EQ(zqtest::occurrences(log, "Auto-correcting itself..."), 1u) << log;
    EXPECT_EQ(zqtest::occurrences(log, "Error parsing config file: "), 2u) << log;
    EXPECT_EQ(fakeCommands(), kReboot);
    EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), kGarbage);
    expectServing(daemon);
}

// Every text here parses, from an object without "configManager" to a bare null, so the recovery
// for unparsable documents does not apply. The document stays as it is although a good factory one
// lies beside it.
TEST_F(Recovery, ADocumentThatFailsValidationIsKeptAndRegistersNothing) {
    for (const std::string& stored :
         {std::string("{\"version\": \"1.0\"}\n"), std::string("[1, 2]\n"), std::string("\"text\"\n"),
          std::string("5\n"), std::string("null\n"),
          std::string(R"({"version": 1, "configManager": {"sinks": {}}})")}) {
        SCOPED_TRACE(stored);
        documents(stored, factory);
        DaemonProcess daemon;
        ASSERT_TRUE(daemon.start()) << daemon.log();
        EXPECT_TRUE(daemon.logged("Corvane::Initialize Current config did not pass validation."))
            << daemon.log();
        EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), stored);
        EXPECT_EQ(testValue(), "");
        expectServing(daemon);
    }
    // The record is not cleared between the documents, so this single check covers all of them.
    EXPECT_EQ(fakeCommands(), std::vector<std::string>{});
}

// The "static" row alone expects a push. The others show what start-up makes of a different mode,
// of missing or misshapen data, and of no network sink at all.
TEST_F(Recovery, TheStaticDnsIsPushedAgainAtEveryStart) {
    struct Row {
        const char* name;
        Json::Value networkData;  // null: no network sink
        bool pushed;
        const char* message;
    };
    const std::vector<Row> rows = {
        {"static", parseJson(R"({"systemDns": {"mode": "static", "servers": ["10.0.0.1"]}})"), true,
         "Corvane::Initialize Forcing a set DNS on Corvane startup"},
        {"dhcp", parseJson(R"({"systemDns": {"mode": "dhcp"}})"), false, nullptr},
        {"no mode", parseJson(R"({"systemDns": {}})"), false, nullptr},
        {"not an object", parseJson(R"({"systemDns": "static"})"), false,
         "Corvane::Initialize No default interface configured"},
        {"no systemDns", parseJson(R"({})"), false, "Corvane::Initialize No default interface configured"},
        {"no network sink", Json::Value(), false, "Corvane::Initialize No network sink configured"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Json::Value document = testDocument();
        // A default Json::Value is null and adds no sink, while the empty object of "no systemDns"
        // is not null and does add one. The two rows therefore expect different messages.
        if (!row.networkData.isNull())
            document["configManager"]["sinks"]["network"] = testSink(row.networkData);
        documents(document.toStyledString(), factory);
        DaemonProcess daemon({"-d"});
        ASSERT_TRUE(daemon.start()) << daemon.log();
        // Rows without a message are judged only by the absence of the push below.
        if (row.message) {
            EXPECT_TRUE(daemon.logged(row.message)) << daemon.log();
        }
        // The test sink's schema has no "systemDns": the pushed change reaches it and is refused.
        EXPECT_EQ(daemon.logged("Schema Validation Error has occurred for sink: network"),
                  row.pushed)
            << daemon.log();
        EXPECT_EQ(daemon.logged("Forcing a set DNS"), row.pushed);
        // The stored document is valid in every row, so the factory copy must never come into
        // play.
        EXPECT_FALSE(daemon.logged("Setting up initial configs!!!"));
    }
    EXPECT_EQ(fakeCommands(), std::vector<std::string>{});
}

}  // namespace
