// The runtime object on a fake transport: the dispatcher it makes and observes, the
// value-change log, the connection callback, the tick timer, the shared intervals and
// the stop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "CommandQueue.h"
#include "ConsoleLogCapture.h"
#include "FakeTransport.h"
#include "JSONStorage.h"
#include "RunTarvinox.h"
#include "TestDirectory.h"

namespace {

using dispatchertest::FakeTransport;
using Tarvinox::CommandQueue;
using Tarvinox::RunTarvinox;

// Builds a RunTarvinox over a fake transport and a JSON storage and works it from outside. A
// stored change travels from the storage to the runtime's log file, and an offered line or a close
// travels from the transport to the runtime's dispatcher or connection callback. The log path has
// to be set before a change for that change to be logged. The interval setters write statics of
// CommandQueue, which outlive a single test.
void* const kRuntimeTcp = reinterpret_cast<void*>(0x1000);

const char* const kRuntimeModel = R"({
    "channel 1": {".type": "obj", "gain": {".type": "param", ".value": "0"}},
    "quiet": {".type": "param", ".access": "rw,nsub", ".value": "0"}
})";

// Binary mode keeps line ends as written, so the patterns can demand a bare \n. A file that cannot
// be opened reads as an empty string, which then fails the match instead of throwing.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RuntimeTest : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with an empty
    // directory path.
    void SetUp() override { ASSERT_FALSE(directory.Path().empty()); }

    // The runtime in each test is a local that gets pointers to these members, so they outlive it.
    sturmetest::TestDirectory directory;
    FakeTransport transport;
    Tarvinox::JSONStorage storage{nullptr, kRuntimeModel};
};

TEST_F(RuntimeTest, AStoredChangeWithoutALogPathWritesNoFile) {
    RunTarvinox runtime(&transport, &storage, nullptr, nullptr, nullptr);
    ASSERT_TRUE(storage.SetValueForPath("/channel 1/gain", "Default", "3", false));
    EXPECT_TRUE(std::filesystem::is_empty(directory.Path()));
}

TEST_F(RuntimeTest, EveryStoredChangeAppendsOneLine) {
    RunTarvinox runtime(&transport, &storage, nullptr, nullptr, nullptr);
    runtime.SetFolderPath("values.log");
    ASSERT_TRUE(storage.SetValueForPath("/channel 1/gain", "Default", "3", false));
    // A null format is logged as "Default", so this line differs from the one before only in its
    // value, 4 instead of 3.
    ASSERT_TRUE(storage.SetValueForPath("/channel 1/gain", nullptr, "4", false));
    ASSERT_TRUE(storage.SetValueForPath("/quiet", nullptr, "1", false));  // notifies nobody
    const std::string log = ReadAll("values.log");
    const std::regex lines(
        "\"[0-9]{17}\",\"/channel 1/gain\",\"Default\",\"3\"\n"
        "\"[0-9]{17}\",\"/channel 1/gain\",\"Default\",\"4\"\n");
    // The match must cover the whole file, so a third line, such as one for the nsub value, would
    // fail the test as surely as a missing one.
    EXPECT_TRUE(std::regex_match(log, lines)) << log;
}

TEST_F(RuntimeTest, AWriteOnlyValueIsLoggedMasked) {
    // Any peer can fetch the log file, while its own get of a write-only value is refused.
    Tarvinox::JSONStorage secrets{nullptr, R"({"Setup": {".type": "obj",
        "Key": {".type": "param", ".access": "wo", ".value": ""},
        "Name": {".type": "param", ".value": ""}}})"};
    RunTarvinox runtime(&transport, &secrets, nullptr, nullptr, nullptr);
    runtime.SetFolderPath("values.log");
    // The seven characters stored here appear in the log as exactly three asterisks, so not even
    // the length shows. The paths are logged in lower case, although they are written with
    // capitals here.
    ASSERT_TRUE(secrets.SetValueForPath("/Setup/Key", nullptr, "hunter2", true));
    ASSERT_TRUE(secrets.SetValueForPath("/Setup/Name", nullptr, "cam1", true));
    const std::string log = ReadAll("values.log");
    const std::regex lines(
        "\"[0-9]{17}\",\"/setup/key\",\"Default\",\"\\*\\*\\*\"\n"
        "\"[0-9]{17}\",\"/setup/name\",\"Default\",\"cam1\"\n");
    EXPECT_TRUE(std::regex_match(log, lines)) << log;
}

TEST_F(RuntimeTest, AFileThatCannotBeOpenedIsSkippedSilently) {
    RunTarvinox runtime(&transport, &storage, nullptr, nullptr, nullptr);
    // The parent folder does not exist. The change itself must still succeed, and the runtime must
    // not create the folder to make room for the log.
    runtime.SetFolderPath("missing/values.log");
    EXPECT_TRUE(storage.SetValueForPath("/channel 1/gain", "Default", "3", false));
    EXPECT_FALSE(std::filesystem::exists("missing"));
}

TEST(RuntimeLogLine, FieldsAreQuotedAndEscaped) {
    struct Case {
        const char* path;
        const char* format;
        const char* value;
        const char* line;
    };
    // A quote inside a field is doubled, so say "hi" becomes "say ""hi""" once the outer quotes
    // are added. Carriage return and line feed become the two-character texts \r and \n, which
    // keeps one change on one line of the log. A null format gives Default, and an empty value
    // still gives a quoted, empty field.
    const Case cases[] = {
        {"/a", "Default", "3", "\"20240101120000123\",\"/a\",\"Default\",\"3\"\n"},
        {"/a", nullptr, "", "\"20240101120000123\",\"/a\",\"Default\",\"\"\n"},
        {"/a", "dB", "say \"hi\"", "\"20240101120000123\",\"/a\",\"dB\",\"say \"\"hi\"\"\"\n"},
        {"/a", "Default", "one\r\ntwo\n", "\"20240101120000123\",\"/a\",\"Default\",\"one\\r\\ntwo\\n\"\n"},
        {"/\"q\"", "f\"", "\"", "\"20240101120000123\",\"/\"\"q\"\"\",\"f\"\"\",\"\"\"\"\n"},
    };
    for (const Case& c : cases) {
        // The first field is passed in as fixed text, so the whole line can be compared exactly,
        // where the file tests can only match 17 digits.
        EXPECT_EQ(RunTarvinox::LogLine("20240101120000123", c.path, c.format, c.value), c.line) << c.value;
    }
}

TEST_F(RuntimeTest, TheDispatcherAnswersAndTheRuntimeObservesItsWords) {
    sturmetest::ConsoleLogCapture log(7);
    RunTarvinox runtime(&transport, &storage, nullptr, nullptr, nullptr);
    ASSERT_NE(runtime.GetMessageMap(), nullptr);
    transport.Offer(kRuntimeTcp, "foo {}\n");
    // No service claims foo, so the dispatcher's fallback answers and names the word. The log line
    // checked next shows that the runtime observes this fallback word too.
    EXPECT_EQ(transport.SentTo(kRuntimeTcp), "@unrecognized {\"unrecognized\":\"foo\"}\n");
    EXPECT_NE(log.Text().find("TQD200I Command found (unrecognized)\n"), std::string::npos) << log.Text();
    EXPECT_EQ(runtime.Implements("IOstrelLibraryOwner"), nullptr);
    EXPECT_EQ(runtime.Implements("ISubscriptionService"), nullptr);
}

TEST_F(RuntimeTest, TheConnectionCallbackSeesEveryEvent) {
    RunTarvinox runtime(&transport, &storage, nullptr, nullptr, nullptr);
    std::vector<std::pair<void*, bool>> events;
    runtime.SetConnectionCallback(
        [&](Tarvinox::IOstrelSignals::ConnectionResult& result) { events.emplace_back(result.connection, result.isConnected); });
    transport.Close(kRuntimeTcp);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, kRuntimeTcp);
    EXPECT_FALSE(events[0].second);
}

TEST_F(RuntimeTest, TheTickTimerRunsUntilTheStop) {
    RunTarvinox runtime(&transport, &storage, nullptr, nullptr, nullptr);
    ASSERT_NE(runtime.TickTimer(), nullptr);
    EXPECT_TRUE(runtime.TickTimer()->IsRunning());
    runtime.Tick(1000);  // the tick's work is injected with its time
    std::vector<bool> called;
    // Set before the stop, so that the empty list checked afterwards shows the callback was
    // disconnected, not that there was none.
    runtime.SetConnectionCallback([&](Tarvinox::IOstrelSignals::ConnectionResult&) { called.push_back(true); });

    runtime.StopTarvinox();
    // After the stop both getters give null, so code that may run later has to check them before
    // use.
    EXPECT_EQ(runtime.TickTimer(), nullptr);
    EXPECT_EQ(runtime.GetMessageMap(), nullptr);
    EXPECT_EQ(transport.stops, 1);
    // Nothing is observed any more.
    transport.Close(kRuntimeTcp);
    transport.Offer(kRuntimeTcp, "foo {}\n");
    EXPECT_TRUE(called.empty());
    EXPECT_TRUE(transport.sent.empty());
    // Once only.
    runtime.StopTarvinox();
    EXPECT_EQ(transport.stops, 1);
}

TEST_F(RuntimeTest, TheSettersChangeTheSharedIntervals) {
    RunTarvinox runtime(&transport, &storage, nullptr, nullptr, nullptr);
    EXPECT_TRUE(runtime.IsSlowMeters());
    runtime.SetIsSlowMeters(false);
    EXPECT_FALSE(runtime.IsSlowMeters());
    runtime.SetMeterUpdateInterval(150);
    runtime.SetDiscoUpdateInterval(10);
    runtime.SetKeepAliveTimeout(25);
    // The setters write statics of CommandQueue rather than fields of this runtime, so the values
    // are read back from the class.
    EXPECT_EQ(CommandQueue::_meterUpdateIntervalMS, 150);
    EXPECT_EQ(CommandQueue::_discoUpdateIntervalSec, 10);
    EXPECT_EQ(CommandQueue::_keepAliveTimeoutSec, 25);
    runtime.SetFaderUpdateInterval(20);
    EXPECT_EQ(CommandQueue::_faderUpdateIntervalMS, 20);
    ASSERT_NE(CommandQueue::_timer, nullptr);
    EXPECT_TRUE(CommandQueue::_timer->IsRunning());
    // An interval of 0 stops the shared timer but leaves the object in place, so the pointer can
    // still be asked whether it runs.
    runtime.SetFaderUpdateInterval(0);
    EXPECT_FALSE(CommandQueue::_timer->IsRunning());
    // The statics outlive the fixture, so they are set to 0 by hand, or later tests in the same
    // process would see 150, 10 and 25. The fader interval already went to 0 through its setter.
    CommandQueue::_meterUpdateIntervalMS = 0;
    CommandQueue::_discoUpdateIntervalSec = 0;
    CommandQueue::_keepAliveTimeoutSec = 0;
}

TEST_F(RuntimeTest, TheStorageForgetsTheRuntimeWhenItGoes) {
    {
        // The inner scope destroys the runtime without a call to StopTarvinox while the storage
        // lives on. The destructor alone must therefore detach it, or the next stored change would
        // call into a dead object. The write still succeeds, and no log file appears although a
        // path was set.
        RunTarvinox runtime(&transport, &storage, nullptr, nullptr, nullptr);
        runtime.SetFolderPath("values.log");
    }
    EXPECT_TRUE(storage.SetValueForPath("/channel 1/gain", "Default", "3", false));
    EXPECT_FALSE(std::filesystem::exists("values.log"));
}

}  // namespace
