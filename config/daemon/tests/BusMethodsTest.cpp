// The installed daemon's bus methods, called with busctl on the sandbox's system bus, with
// good and bad input. The daemon serves a document whose sinks "test" and "other" are the
// installed test plug-in.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "BroadcastListener.h"
#include "DaemonBus.h"
#include "DaemonProcess.h"
#include "FakeCommands.h"
#include "ParseJson.h"
#include "Program.h"
#include "ReadOnlyMount.h"
#include "ReferenceCrc32.h"
#include "ReplacedFile.h"
#include "SandboxFiles.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using namespace corvanetest;
using zqtest::BroadcastListener;
using zqtest::BusReply;
using zqtest::clearFakeCommands;
using zqtest::DaemonBus;
using zqtest::DaemonProcess;
using zqtest::fakeCommands;
using zqtest::parseJson;
using zqtest::readFile;
using zqtest::ReadOnlyMount;
using zqtest::referenceCrc32;
using zqtest::TempDir;
using zqtest::writeFile;

// Compared as a whole string with each received broadcast, so a change of even one space in the
// daemon's text fails the tests that count broadcasts.
const std::string kUpdateBroadcast = " ***** Corvane::updateConfig ***** Broadcast";
// The test sink as a plug-in of its own, which no sink of the test document comes from.
const std::string kExtraPlugin = ZQ_EXTRA_PLUGIN;
// The effective user id the daemon must show after its calls. A method that switched to another
// user and did not switch back would fail the comparison.
constexpr long kServiceUser = 65534;

// Gives each test a freshly started daemon on the test document and a listener on its broadcasts.
// The tests change the daemon through bus calls, then look at it from several sides: the reply,
// the stored file, the log, the broadcasts and the user it runs as.
class BusMethods : public testing::Test {
protected:
    // The order matters. The document has to be in place before the daemon starts and reads it,
    // and the listener has to exist before the start, or the STARTED broadcast could pass unheard.
    void SetUp() override {
        clearFakeCommands();
        writeFile(CURRENT_CONFIG_PATH, testDocument().toStyledString());
        listener = std::make_unique<BroadcastListener>();
        ASSERT_TRUE(daemon.start()) << daemon.log();
        // Takes the start's own broadcast out of the way, so that a test which counts broadcasts
        // later counts those of its own calls.
        EXPECT_EQ(broadcasts(1), std::vector<std::string>{DaemonProcess::STARTED});
    }
    // Checks the process before stopping it, so a daemon that died during a test fails that test
    // even when its last call looked right.
    void TearDown() override {
        EXPECT_TRUE(daemon.running()) << daemon.log();
        EXPECT_EQ(daemon.effectiveUser(), kServiceUser);
        daemon.stop();
        EXPECT_EQ(fakeCommands(), std::vector<std::string>{});  // nothing here reboots the device
        // With an error code the removal does not throw when the file is absent, the usual case. A
        // mark left by a failed write would otherwise reach the next test's start.
        std::error_code ignored;  // the next start applies nothing
        std::filesystem::remove(CURRENT_CONFIG_BEHIND_PATH, ignored);
    }

    /// The broadcasts that arrive: `expected` of them, and any that follow within a moment.
    std::vector<std::string> broadcasts(size_t expected) {
        // The first wait is long and ends once the expected number is in. The second, much shorter
        // one asks for one more, so a surplus broadcast makes the result longer than the test's
        // expected vector and the comparison fails.
        std::vector<std::string> received = listener->receive(expected, 30000);
        for (const std::string& more : listener->receive(1, 200)) received.push_back(more);
        return received;
    }
    /// The one text a method answered.
    static std::string text(const BusReply& reply) {
        // A function that returns a value cannot use ASSERT_TRUE, so a failed call is recorded
        // here and the placeholder comes back. The placeholder differs from the empty text, which
        // is a real answer of "get" to an unreadable query.
        EXPECT_TRUE(reply.ok) << reply.errors;
        return reply.ok && reply.values.size() == 1 && reply.values[0].isString()
                   ? reply.values[0].asString()
                   : "<no text>";
    }
    // Sends one change and returns the daemon's status. The tests expect 0, -1 or -2, so the 999
    // of a failed call cannot be mistaken for one of them.
    static int updateConfig(const std::string& tree) {
        const BusReply reply = DaemonBus::call("updateConfig", "s", {tree});
        EXPECT_TRUE(reply.ok) << reply.errors;
        return reply.ok && reply.values.size() == 1 ? reply.values[0].asInt() : 999;
    }
    static std::string get(const std::string& tree) {
        return text(DaemonBus::call("get", "s", {tree}));
    }
    static std::string checksum(const std::string& path) {
        return text(DaemonBus::call("checksum", "s", {path}));
    }
    // Reads the file and not the daemon, so a test can tell what is stored from what get() answers
    // out of memory. A sink or key that is missing comes out as a null value.
    static Json::Value storedData(const std::string& sink) {
        return parseJson(readFile(CURRENT_CONFIG_PATH))["configManager"]["sinks"][sink]["data"];
    }
    /// The daemon still answers, as its own user.
    void expectServing() {
        EXPECT_EQ(text(DaemonBus::call("getVersion")), "2.0.0");
        EXPECT_EQ(daemon.effectiveUser(), kServiceUser);
    }

    // Members are destroyed in reverse order: the daemon first, then the listener, and this guard
    // last, when the daemon that uses the documents is gone.
    DocumentsGuard documents;
    std::unique_ptr<BroadcastListener> listener;
    DaemonProcess daemon{{"-d"}};
};

TEST_F(BusMethods, GetVersion) {
    const BusReply reply = DaemonBus::call("getVersion");
    ASSERT_TRUE(reply.ok) << reply.errors;
    // Compares the whole list of returned values, so a second value would fail as well as a wrong
    // version.
    EXPECT_EQ(reply.values, parseJson(R"(["2.0.0"])"));
    EXPECT_EQ(daemon.effectiveUser(), kServiceUser);
}

TEST_F(BusMethods, UpdateConfigStatusesStoredDataAndBroadcasts) {
    // The rows build on each other: the daemon is not restarted between them, so the expected
    // values of a row include what earlier rows changed. A row put in, taken out or moved can
    // alter the expectations of those after it.
    struct Row {
        std::string tree;
        int status;
        bool broadcast;
        std::string testValue;   // the "value" of sink "test" afterwards
        std::string otherValue;  // and of sink "other"
    };
    // Three kinds of refusal appear. Text that is not exactly one JSON value gives -1 and no
    // broadcast. A change that was tried but failed for some sink gives -2 with a broadcast, and
    // the sinks that succeeded keep theirs: in the row with "o2" and "applyFails", "other" moves
    // to "o2" while "test" stays "new". A NUL gives -2 without a broadcast, and no sink of the
    // change moves, so "o3" is never stored.
    const std::vector<Row> rows = {
        {"{", -1, false, "old", "other"},
        {std::string(100000, '['), -1, false, "old", "other"},
        {"{}", 0, true, "old", "other"},
        {"null", 0, true, "old", "other"},
        {R"({"test": {"data": {"value": "new"}}})", 0, true, "new", "other"},
        {R"({"nosuch": {"data": {"value": "x"}}})", -2, true, "new", "other"},
        {R"({"test": {"data": {"value": 5}}})", -2, true, "new", "other"},
        {R"({"test": {"data": {"value": "x", "applyFails": true}}})", -2, true, "new", "other"},
        {R"({"other": {"data": {"value": "o2"}}, "test": {"data": {"applyFails": true}}})", -2, true,
         "new", "o2"},
        {"[1]", -2, true, "new", "o2"},
        {R"({"test": "data"})", -2, true, "new", "o2"},
        // One JSON value and nothing else.
        {R"({"test": {"data": {"value": "x"}}}{"x": 1})", -1, false, "new", "o2"},
        {R"({"test": {"data": {"value": "x"}}} x)", -1, false, "new", "o2"},
        {R"({"test": {"data": {"value": "x"}}}  )" "\n", 0, true, "x", "o2"},
        // A NUL inside a string is refused before any sink sees it.
        {R"({"test": {"data": {"value": "a\u0000b"}}})", -2, false, "x", "o2"},
        {R"({"other": {"data": {"value": "o3"}}, "test": {"data": {"value": "y\u0000"}}})", -2,
         false, "x", "o2"},
        {R"({"test": {"data": {"value": "y", "\u0000": 1}}})", -2, false, "x", "o2"},
    };
    for (const Row& row : rows) {
        // Cut to 80 characters because one row is 100000 brackets long and would flood the failure
        // message.
        SCOPED_TRACE(row.tree.substr(0, 80));
        EXPECT_EQ(updateConfig(row.tree), row.status);
        // A broadcast of the bad call would arrive before the one of this good call.
        EXPECT_EQ(updateConfig("{}"), 0);
        // The good call adds one broadcast of its own. For "{" the vector holds that one alone;
        // for "[1]" it holds two, since that change is announced in spite of its -2.
        const std::vector<std::string> expected(row.broadcast ? 2 : 1, kUpdateBroadcast);
        EXPECT_EQ(broadcasts(expected.size()), expected);
        EXPECT_EQ(storedData("test")["value"].asString(), row.testValue);
        EXPECT_EQ(storedData("other")["value"].asString(), row.otherValue);
        // The query names both sinks, but the expected answer holds the value of "test" alone.
        // That of "other" is therefore checked through the stored file above.
        EXPECT_EQ(get(R"({"other": {"data": ["value"]}, "test": {"data": ["value"]}})"),
                  "{\n\t\"value\" : \"" + row.testValue + "\"\n}\n");
        EXPECT_EQ(daemon.effectiveUser(), kServiceUser);
    }
    struct stat status;
    ASSERT_EQ(stat(CURRENT_CONFIG_PATH.c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also carries and keeps the permission, set-id
    // and sticky bits.
    EXPECT_EQ(status.st_mode & 07777, 0600u);  // the document holds secrets
}

TEST_F(BusMethods, UpdateConfigWithNothingToChangeKeepsTheDocument) {
    // Compares parsed values, so the daemon may lay the file out anew as long as its content is
    // the same.
    const Json::Value before = parseJson(readFile(CURRENT_CONFIG_PATH));
    EXPECT_EQ(updateConfig("{}"), 0);
    EXPECT_EQ(parseJson(readFile(CURRENT_CONFIG_PATH)), before);
}

// Goes through two failures and a recovery. First the document cannot be written after the sink
// has run, then the mark itself cannot be written, and at last a normal write brings the file
// level with memory.
TEST_F(BusMethods, AChangeTheFileCannotTakeStaysInMemoryAndTheNextWriteStoresIt) {
    const std::string stored = readFile(CURRENT_CONFIG_PATH);
    {
        // Holds for this block, so the file can be replaced again afterwards. The -1 below has
        // another meaning than for unreadable JSON: the sink did run, as the "live" value shows.
        const zqtest::PinnedFile pinned(CURRENT_CONFIG_PATH);
        EXPECT_EQ(updateConfig(R"({"test": {"data": {"value": "new"}}})"), -1);
        EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), stored);
        // The sink applied it, so the daemon answers what the device holds now.
        EXPECT_EQ(get(R"({"test": {"data": ["value", "live"]}})"),
                  "{\n\t\"live\" : \"live:new\",\n\t\"value\" : \"new\"\n}\n");
        // Until a write succeeds, the next start applies the stored file again.
        EXPECT_TRUE(zqtest::exists(CURRENT_CONFIG_BEHIND_PATH));
    }
    {
        // Without the mark that the device's files are changing, no sink runs.
        const ReadOnlyMount readOnly(JSON_CONFIG_DIR);
        EXPECT_EQ(updateConfig(R"({"test": {"data": {"value": "refused"}}})"), -1);
        // Still "live:new" and not "live:refused", which proves that the sink was not called for
        // the refused change.
        EXPECT_EQ(get(R"({"test": {"data": ["live"]}})"), "{\n\t\"live\" : \"live:new\"\n}\n");
    }
    // This change names "other" alone, yet "new" for "test" arrives in the file with it: a write
    // stores the whole document from memory, including what the failed write left out. It also
    // clears the mark.
    EXPECT_EQ(updateConfig(R"({"other": {"data": {"value": "o2"}}})"), 0);
    EXPECT_EQ(storedData("test")["value"].asString(), "new");
    EXPECT_EQ(storedData("other")["value"].asString(), "o2");
    EXPECT_FALSE(zqtest::exists(CURRENT_CONFIG_BEHIND_PATH));
}

TEST_F(BusMethods, GetAnswers) {
    const std::string value = "{\n\t\"value\" : \"old\"\n}\n";
    // An unreadable query, or one that is an array and not an object, is answered with the empty
    // text; a readable one that finds nothing gets "null" and a newline. Entries of the key list
    // that are not strings are skipped, so [5, "value", null, ["value"]] answers as ["value"]
    // does. Keys come back sorted, "live" before "value", whatever order was asked.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {R"({"test": {"data": ["value"]}})", value},
        {R"({"test": {"data": ["live"]}})", "{\n\t\"live\" : \"live:old\"\n}\n"},
        {R"({"test": {"data": ["value", "live"]}})",
         "{\n\t\"live\" : \"live:old\",\n\t\"value\" : \"old\"\n}\n"},
        {R"({"other": {"data": ["value"]}, "test": {"data": ["value"]}})", value},
        {R"({"test": {"data": [5, "value", null, ["value"]]}})", value},
        {R"({"test": {"data": ["missing"]}})", "null\n"},
        {R"({"nosuch": {"data": ["value"]}})", "null\n"},
        {R"({"test": {"data": "value"}})", "null\n"},
        {R"({"test": 5})", "null\n"},
        {"{}", "null\n"},
        {"{", ""},
        {R"(["test"])", ""},
        {"", ""},
        {R"({"test": {"data": ["value"]}}{})", ""},
        {R"({"test": {"data": ["value"]}} 1)", ""},
        {R"({"test": {"data": ["value"]}} )" "\n", value},
    };
    const std::string stored = readFile(CURRENT_CONFIG_PATH);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        EXPECT_EQ(get(row.first), row.second);
    }
    EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), stored);  // a query writes nothing
    EXPECT_TRUE(daemon.logged("Sink: nosuch is unregistered.")) << daemon.log();
}

// Checks the size limit from both sides: a change whose stored form would be too large is refused
// and leaves no trace, and one that fits survives a restart.
TEST_F(BusMethods, NoAcceptedChangeOutgrowsWhatStartUpReads) {
    // The test sink takes values of any length here, as a sink's schema might.
    const zqtest::ReplacedFile schema(
        SCHEMA_DIR + "testSinkSchema.json",
        R"({"type": "object", "additionalProperties": false,
            "properties": {"value": {"type": "string"}}})");
    const std::string stored = readFile(CURRENT_CONFIG_PATH);
    // About a megabyte of control characters, which the stored document writes six bytes
    // each: three such changes would make a document that start-up cannot read.
    const std::string controls(1040000, '\x01');
    for (const std::string sink : {"test", "other"}) {
        SCOPED_TRACE(sink);
        const BusReply reply = DaemonBus::callDirect(
            DBUS_SERVICE_NAME.c_str(), "updateConfig",
            {"{\"" + sink + "\": {\"data\": {\"value\": \"" + controls + "\"}}}"});
        ASSERT_TRUE(reply.ok) << reply.errors;
        EXPECT_EQ(reply.values, parseJson("[-2]"));
        EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), stored);
    }
    // Exactly two, one for each sink, so both calls were refused for their size and not for some
    // other reason that also gives -2.
    EXPECT_EQ(zqtest::occurrences(daemon.log(), "CSIM refusing the incoming config: the current "
                                                "config would be "),
              2u)
        << daemon.log();
    EXPECT_EQ(get(R"({"test": {"data": ["value"]}})"), "{\n\t\"value\" : \"old\"\n}\n");

    // What fits is taken, and the next start reads it back.
    const std::string plain(300000, 'x');
    // Plain letters are stored one byte each, so this value adds about 300000 bytes, far less than
    // the escaped ones above.
    const BusReply taken = DaemonBus::callDirect(
        DBUS_SERVICE_NAME.c_str(), "updateConfig",
        {R"({"test": {"data": {"value": ")" + plain + R"("}}})"});
    ASSERT_TRUE(taken.ok) << taken.errors;
    EXPECT_EQ(taken.values, parseJson("[0]"));
    daemon.stop();
    ASSERT_TRUE(daemon.start()) << daemon.log();
    // Without this line, a daemon that could not read its stored document and fell back to the
    // default one would be harder to tell from one that read it.
    EXPECT_FALSE(daemon.logged("Trying default config file")) << daemon.log();
    EXPECT_EQ(storedData("test")["value"].asString(), plain);
    EXPECT_EQ(get(R"({"other": {"data": ["value"]}})"), "{\n\t\"value\" : \"other\"\n}\n");
}

TEST_F(BusMethods, ADocumentPastTheLimitStillTakesEveryChangeThatDoesNotGrowIt) {
    // A document that an earlier rule let grow past what a change may leave.
    daemon.stop();
    // Written while the daemon is stopped, because a running one works from its memory and would
    // not take the document from here.
    Json::Value document = testDocument();
    document["configManager"]["sinks"]["other"]["data"]["value"] = std::string(4500000, 'x');
    writeFile(CURRENT_CONFIG_PATH, document.toStyledString());
    ASSERT_TRUE(daemon.start()) << daemon.log();
    struct Row {
        std::string change;
        int status;
        std::string testValue;  // stored and live afterwards
    };
    // Sizes are compared with the document as it stands. "new" for "old" keeps the length;
    // "larger" adds three characters to a document already past the limit and is refused; "small"
    // frees almost 4500000, after which the same "larger" is taken.
    const std::vector<Row> rows = {
        {R"({"test": {"data": {"value": "new"}}})", 0, "new"},         // as large as before
        {R"({"test": {"data": {"value": "larger"}}})", -2, "new"},     // larger: put back
        {R"({"other": {"data": {"value": "small"}}})", 0, "new"},      // smaller
        {R"({"test": {"data": {"value": "larger"}}})", 0, "larger"},  // within the limit again
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.change);
        const std::string before = readFile(CURRENT_CONFIG_PATH);
        EXPECT_EQ(updateConfig(row.change), row.status);
        if (row.status != 0) {
            EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), before);
        }
        EXPECT_EQ(storedData("test")["value"].asString(), row.testValue);
        // The live value shows that a refused change is undone in the sink too: after the second
        // row it is "live:new" again, in step with the file.
        EXPECT_EQ(get(R"({"test": {"data": ["live"]}})"),
                  "{\n\t\"live\" : \"live:" + row.testValue + "\"\n}\n");
        EXPECT_FALSE(zqtest::exists(CURRENT_CONFIG_BEHIND_PATH));
    }
    expectServing();
}

TEST_F(BusMethods, AGetReplyPastTheDaemonsLimitIsAnsweredWithAnError) {
    // A stored document as large as start-up reads with ease, but whose values together
    // make a reply larger than the daemon sends.
    daemon.stop();
    Json::Value document = testDocument();
    Json::Value& data = document["configManager"]["sinks"]["test"]["data"];
    // Three values of 3 MiB each: one alone fits in a reply, while the three together, 9 MiB, do
    // not.
    for (const char* key : {"a", "b", "c"}) data[key] = std::string(3 * 1024 * 1024, 'x');
    writeFile(CURRENT_CONFIG_PATH, document.toStyledString());
    ASSERT_TRUE(daemon.start()) << daemon.log();

    const BusReply refused = DaemonBus::callDirect(DBUS_SERVICE_NAME.c_str(), "get",
                                                   {R"({"test": {"data": ["a", "b", "c"]}})"});
    EXPECT_FALSE(refused.ok);
    // The caller gets a named D-Bus error at once. A missing reply would leave it waiting until
    // its timeout.
    EXPECT_EQ(refused.errors, "org.freedesktop.DBus.Error.LimitsExceeded: The reply would be "
                              "larger than the daemon sends");
    EXPECT_TRUE(daemon.logged("Corvane::get refused: the reply would be ")) << daemon.log();
    const BusReply one = DaemonBus::callDirect(DBUS_SERVICE_NAME.c_str(), "get",
                                               {R"({"test": {"data": ["a"]}})"});
    ASSERT_TRUE(one.ok) << one.errors;
    // The reply holds one text that is itself JSON, so it is parsed a second time. The full length
    // shows that the value was not cut to fit.
    EXPECT_EQ(parseJson(one.values[0].asString())["a"].asString().size(), 3u * 1024 * 1024);
    expectServing();
}

TEST_F(BusMethods, ExecRefusesEmptyWordsAndCommandsOutsideTheSchema) {
    struct Row {
        std::string cmd, path, params, response;
    };
    const std::string empty = "Command and path cannot be empty";
    // The check for empty words comes before the schema: a row with an empty command or path gets
    // the first message, although it would not match the schema either. The last two rows fail on
    // the command and on the path in turn.
    const std::vector<Row> rows = {
        {"", "level", "debug", empty},
        {"log_level", "", "debug", empty},
        {"", "", "", empty},
        {"nosuch", "path", "x", "Schema Validation Error"},
        {"log_level", "nosuch", "debug", "Schema Validation Error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cmd + "/" + row.path);
        const BusReply reply = DaemonBus::call("exec", "sss", {row.cmd, row.path, row.params});
        ASSERT_TRUE(reply.ok) << reply.errors;
        // The reply carries two values, the text and the status. The response is pasted into the
        // JSON unescaped, which holds as long as no row's response contains a quote or a
        // backslash.
        EXPECT_EQ(reply.values, parseJson("[\"" + row.response + "\", -1]"));
        EXPECT_EQ(daemon.effectiveUser(), kServiceUser);
    }
}

TEST_F(BusMethods, ChecksumOfFiles) {
    TempDir dir;
    std::string pattern(3000, '\0');
    // Fills the file with byte values 0 to 250 over and over. The first byte is a NUL, so code
    // that took the content for a C string would stop at once, and values from 128 up would show a
    // mistake with signed characters.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i % 251);
    const std::string fifo = dir / "fifo";
    // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // 3421780262 is the well-known CRC-32 of the digits 1 to 9. "0" is the answer both for an
    // empty file and for whatever is not a readable regular file, so the caller cannot tell these
    // apart.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {dir.write("digits", "123456789"), "3421780262"},
        {dir.write("empty", ""), "0"},
        {dir.write("pattern", pattern), std::to_string(referenceCrc32(pattern))},
        {CURRENT_CONFIG_PATH, std::to_string(referenceCrc32(readFile(CURRENT_CONFIG_PATH)))},
        {dir / "missing", "0"},
        {dir.path(), "0"},
        {fifo, "0"},
        {"/dev/zero", "0"},
        {"", "0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(checksum(row.first), row.second);
        // Bounds the rows that could hang: the FIFO without a writer and /dev/zero, which has no
        // end.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_EQ(daemon.effectiveUser(), kServiceUser);
    }
    EXPECT_TRUE(daemon.logged("Corvane::Checksum Failed to open file " + dir / "missing"))
        << daemon.log();
    expectServing();
}

TEST_F(BusMethods, RegisterHandlerAddsASinkFromThePluginFolderOnly) {
    TempDir dir;
    const std::string outside = dir / "libzqtestsink.so";
    std::filesystem::copy_file(kTestPlugin, outside);
    // Keeps the trailing slash, so the rows below can append a file name directly.
    const std::string folder = kTestPlugin.substr(0, kTestPlugin.rfind('/') + 1);
    // The "dotted" path begins with the plug-in folder's own text and then climbs out to the copy
    // in the temporary directory, so comparing the start of the path would not be enough to refuse
    // it.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"outside", outside},
        {"dotted", folder + "../corvane/../../.." + outside},
        {"script", folder + "extra.lua"},
        {"missing", folder + "libnosuch.so"},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.second);
        const BusReply reply = DaemonBus::call("registerHandler", "ss", {row.first, row.second});
        ASSERT_TRUE(reply.ok) << reply.errors;
        // The method returns no value, and these calls succeed on the bus even though no usable
        // sink comes of them. The -2 for a change to that name is what shows it.
        EXPECT_TRUE(reply.values.empty());
        EXPECT_EQ(updateConfig("{\"" + row.first + "\": {\"data\": {\"value\": \"v\"}}}"), -2);
    }
    EXPECT_TRUE(daemon.logged("Refusing to load " + outside)) << daemon.log();
    EXPECT_TRUE(daemon.logged("Adding new script for script")) << daemon.log();

    const std::string before = readFile(CURRENT_CONFIG_PATH);
    ASSERT_TRUE(DaemonBus::call("registerHandler", "ss", {"extra", kExtraPlugin}).ok);
    EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), before);  // registering changes no document
    EXPECT_EQ(updateConfig(R"({"extra": {"data": {"value": "v"}}})"), 0);
    // "live" is answered by the sink itself, so this shows that the new plug-in was loaded and
    // applied the change.
    EXPECT_EQ(get(R"({"extra": {"data": ["value", "live"]}})"),
              "{\n\t\"live\" : \"live:v\",\n\t\"value\" : \"v\"\n}\n");
    // A sink registered at run time lives until the next start: the stored document gets
    // no entry for it, which would lack the plug-in's file and type.
    const Json::Value stored = parseJson(readFile(CURRENT_CONFIG_PATH));
    EXPECT_FALSE(stored["configManager"]["sinks"].isMember("extra"));
}

TEST_F(BusMethods, ASinkRegisteredAtRunTimeLeavesTheNextStartWorking) {
    ASSERT_TRUE(DaemonBus::call("registerHandler", "ss", {"extra", kExtraPlugin}).ok);
    EXPECT_EQ(updateConfig(R"({"extra": {"data": {"value": "v"}}})"), 0);
    // Takes this broadcast before the restart, so the next wait sees the STARTED message alone.
    EXPECT_EQ(broadcasts(1), std::vector<std::string>{kUpdateBroadcast});
    daemon.stop();
    ASSERT_TRUE(daemon.start()) << daemon.log();
    EXPECT_EQ(broadcasts(1), std::vector<std::string>{DaemonProcess::STARTED});
    EXPECT_FALSE(daemon.logged("did not pass validation")) << daemon.log();
    EXPECT_EQ(get(R"({"test": {"data": ["value"]}})"), "{\n\t\"value\" : \"old\"\n}\n");
    EXPECT_EQ(updateConfig(R"({"test": {"data": {"value": "new"}}})"), 0);
    EXPECT_EQ(storedData("test")["value"].asString(), "new");
    EXPECT_EQ(updateConfig(R"({"extra": {"data": {"value": "v"}}})"), -2);  // gone with the restart
    // Two, because the change for the unknown sink is announced as well as the accepted one, while
    // the query in between sends nothing.
    EXPECT_EQ(broadcasts(2), std::vector<std::string>(2, kUpdateBroadcast));
}

TEST_F(BusMethods, APluginThatServesASinkAlreadyIsNotRegisteredAgain) {
    const std::string stored = readFile(CURRENT_CONFIG_PATH);
    struct Row {
        std::string name, plugin;
    };
    // "test" and "other" come from the test plug-in; the first "extra" takes the other one.
    const std::vector<Row> refused = {{"second", kTestPlugin},
                                      {"third", kTestPlugin.substr(0, kTestPlugin.rfind('/')) +
                                                    "/../corvane/libzqtestsink.so"}};
    // Has to come before the loop: "extra2" is a duplicate only once "extra" holds the plug-in.
    ASSERT_TRUE(DaemonBus::call("registerHandler", "ss", {"extra", kExtraPlugin}).ok);
    std::vector<Row> rows = refused;
    rows.push_back({"extra2", kExtraPlugin});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const BusReply reply = DaemonBus::call("registerHandler", "ss", {row.name, row.plugin});
        // Unlike a path outside the plug-in folder, a plug-in already in use is reported to the
        // caller as a bus error.
        EXPECT_FALSE(reply.ok);
        EXPECT_NE(reply.errors.find("one plug-in serves one sink"), std::string::npos)
            << reply.errors;
        EXPECT_TRUE(daemon.logged("Refusing to register " + row.name + ": ")) << daemon.log();
        // No sink of that name: its change is refused, and nobody else's data changes.
        EXPECT_EQ(updateConfig("{\"" + row.name + "\": {\"data\": {\"value\": \"\"}}}"), -2);
    }
    EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), stored);
    EXPECT_EQ(get(R"({"test": {"data": ["value"]}})"), "{\n\t\"value\" : \"old\"\n}\n");
    // The sink registered first still works after the refused attempt to register its plug-in
    // again as "extra2".
    EXPECT_EQ(updateConfig(R"({"extra": {"data": {"value": "e"}}})"), 0);
    expectServing();
}

TEST_F(BusMethods, MalformedCallsGetErrorRepliesAndTheDaemonStaysUp) {
    // In each entry the first text of the list is the D-Bus signature and the rest are the
    // arguments; {"s", "log_level"} calls exec with one string where it takes three. An empty list
    // means no signature and no arguments.
    const std::vector<std::pair<std::string, std::vector<std::string>>> calls = {
        {"updateConfig", {"i", "5"}},
        {"get", {}},
        {"checksum", {}},
        {"exec", {"s", "log_level"}},
        {"exec", {"ssi", "log_level", "level", "3"}},
        {"registerHandler", {"s", "extra"}},
        {"reboot", {}},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.first);
        const std::string signature = call.second.empty() ? "" : call.second[0];
        // Skips the signature. The test for an empty list is needed because begin() + 1 would step
        // past its end.
        const std::vector<std::string> arguments(
            call.second.empty() ? call.second.end() : call.second.begin() + 1, call.second.end());
        EXPECT_FALSE(DaemonBus::call(call.first, signature, arguments).ok);
        expectServing();
    }
}

TEST_F(BusMethods, ACallWithoutAnInterfaceIsRefusedAndTheDaemonGoesOn) {
    for (const char* method : {"getVersion", "updateConfig", "nosuch"}) {
        SCOPED_TRACE(method);
        // D-Bus lets a caller leave the interface out of a method call; the null pointer does
        // that. Known and unknown method names must get the same error.
        const BusReply refused = DaemonBus::callDirect(nullptr, method);
        EXPECT_FALSE(refused.ok);
        // rfind with position 0 looks at the start of the text alone, so this checks the error's
        // name and leaves the message after it free.
        EXPECT_EQ(refused.errors.rfind("org.freedesktop.DBus.Error.UnknownInterface: ", 0), 0u)
            << refused.errors;
        expectServing();
    }
    // The same method with its interface named succeeds, so the missing interface was the sole
    // reason for the refusals.
    const BusReply named = DaemonBus::callDirect(DBUS_SERVICE_NAME.c_str(), "getVersion");
    ASSERT_TRUE(named.ok) << named.errors;
    EXPECT_EQ(named.values, parseJson(R"(["2.0.0"])"));
    EXPECT_TRUE(daemon.logged("refusing a call of getVersion without an interface"))
        << daemon.log();
}

TEST_F(BusMethods, AnythingACallThrowsIsAnsweredWithAnErrorAndTheDaemonGoesOn) {
    const std::string stored = readFile(CURRENT_CONFIG_PATH);
    // The test sink's "throws" handler throws a value of no standard exception type.
    const BusReply reply =
        DaemonBus::call("updateConfig", "s", {R"({"test": {"data": {"throws": true}}})"});
    EXPECT_FALSE(reply.ok);
    EXPECT_NE(reply.errors.find("The method failed; the service goes on"), std::string::npos)
        << reply.errors;
    EXPECT_EQ(readFile(CURRENT_CONFIG_PATH), stored);
    EXPECT_TRUE(daemon.logged("updateConfig failed with an exception of unknown type"))
        << daemon.log();
    expectServing();
    // A further change goes through and is stored, so the exception left nothing behind that
    // blocks later calls.
    EXPECT_EQ(updateConfig(R"({"test": {"data": {"value": "new"}}})"), 0);
    EXPECT_EQ(storedData("test")["value"].asString(), "new");
}

TEST_F(BusMethods, IntrospectionDescribesTheInterface) {
    // Asks for the raw XML, which the daemon itself supplies, and not for busctl's formatted
    // table.
    const zqtest::ProgramResult result =
        zqtest::runProgram({"busctl", "--system", "introspect", "--xml-interface",
                            DBUS_SERVICE_NAME, DBUS_OBJECT_PATH});
    ASSERT_EQ(result.status, 0) << result.errors;
    // Each piece is searched for on its own, so the order of the methods is free, but the
    // attributes inside a tag must stand exactly as written here.
    for (const char* part :
         {"<interface name=\"com.velmor.video.ConfigManager\">", "<method name=\"getVersion\">",
          "<arg direction=\"out\" type=\"s\" name=\"_version\"/>", "<method name=\"updateConfig\">",
          "<arg direction=\"out\" type=\"i\" name=\"_status\"/>", "<method name=\"get\">",
          "<method name=\"exec\">", "<arg direction=\"in\" type=\"s\" name=\"_params\"/>",
          "<method name=\"checksum\">", "<arg direction=\"out\" type=\"s\" name=\"_cksum\"/>",
          "<method name=\"registerHandler\">", "<arg direction=\"in\" type=\"s\" name=\"_filename\"/>",
          "<signal name=\"broadcastMessage\">", "<arg type=\"s\" name=\"_message\"/>",
          "<interface name=\"org.freedesktop.DBus.Introspectable\">"})
        EXPECT_NE(result.output.find(part), std::string::npos) << part << "\n" << result.output;
}

}  // namespace
