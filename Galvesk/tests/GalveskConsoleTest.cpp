/*
 * Feeds single console lines to the device and checks three results: whether the console goes on,
 * what was printed or logged, and which calls reached the recording services. Commands that
 * address a device look it up in the device list, so a test adds its devices before it expects a
 * connection. The recorded calls pile up over a test until it clears them, which lets one final
 * comparison also prove that earlier, refused lines sent nothing. Model values, settings and the
 * remembered paths live in the fixture and carry over from line to line within a test.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ConsoleLogCapture.h"
#include "DeviceTest.h"

namespace galvesktest {
namespace {

using Calls = std::vector<std::string>;

class ConsoleTest : public DeviceTest {
protected:
    /// Runs one console line and returns what it printed and logged up to `level`.
    std::string Run(std::string line, bool expected = true, unsigned int level = TarvinoxLog::kInfo) {
        // A fresh capture for each line keeps the text of earlier commands out of the result. It
        // has to exist before the command runs.
        sturmetest::ConsoleLogCapture log(level);
        // The return value tells whether the console continues, so false is expected only for the
        // words that end it. EXPECT is used because a gtest ASSERT cannot return from a function
        // with a result.
        EXPECT_EQ(_device.ProcessCommand(line), expected) << line;
        return log.Text();
    }
    // Returned by reference so that a test can clear the list between steps.
    Calls& calls() { return _services.services.calls; }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

// Empty and blank lines keep the console running and log nothing even at debug level. The
// capitalised word is an ordinary unknown command, so it also returns true.
TEST_F(ConsoleTest, ExitAndQuitEndTheConsoleOnlyInLowerCase) {
    EXPECT_EQ(Run("", true, TarvinoxLog::kDebug), "");
    EXPECT_EQ(Run(" \t ", true, TarvinoxLog::kDebug), "");
    Run("exit", false);
    Run("  quit  ", false);
    const std::string text = Run("Exit");
    EXPECT_TRUE(Has(text, "TQ8414E Command not recognized or invalid argument (Exit)")) << text;
}

TEST_F(ConsoleTest, HelpAndVersionPrintTheirTexts) {
    std::string text = Run("help anything");
    // rfind with position 0 matches only at the start of the text, so this is a prefix test.
    EXPECT_EQ(text.rfind("Commands:\n", 0), 0u);
    // Counts every line including the heading, so adding or removing a help line means changing
    // this number.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 57);
    for (const char* word : {"version", "ver"}) {
        text = Run(word);
        // The prefix stops before the date itself, which differs between builds; the line count
        // below covers the rest.
        EXPECT_EQ(text.rfind("Version: 1.3.0 (Build 99)\nDate:    ", 0), 0u) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    }
}

TEST_F(ConsoleTest, SetAndGetModelValues) {
    EXPECT_EQ(Run("set /x/y=5"), "/x/y: 5\n");
    EXPECT_EQ(Run("get /x/y"), "/x/y: 5\n");
    // Blanks inside the quotes are trimmed from the path.
    EXPECT_EQ(Run("get \" /x/y \""), "/x/y: 5\n");
    // The quotes keep the value together across its space.
    EXPECT_EQ(Run("set \"/commonConfig/name\" \"a b\""), "/commonConfig/name: a b\n");
    EXPECT_EQ(Run("get"), "");
    EXPECT_TRUE(Has(Run("get /x/nosuch"), "TQ8151E Path not found in descriptor (/x/nosuch)"));
    // The path exists in the model but holds an empty string, which is reported differently from a
    // path that does not exist.
    EXPECT_TRUE(Has(Run("get /commonConfig/devicestate"),
                    "TQ8111I No value defined for parameter (/commonConfig/devicestate)"));
    // A successful set echoes the path followed by a colon, so the absence of that text shows
    // nothing was set.
    EXPECT_EQ(Run("set /x/nosuch 1").find("/x/nosuch:"), std::string::npos);
}

TEST_F(ConsoleTest, SettingNamesShowAndConfigureSettings) {
    EXPECT_EQ(Run("device-root"), "device-root: Device\n");
    // 301 lies just past the upper bound of 300, and the stored value has to stay at 20 after the
    // refusal.
    const std::string refused = Run("disco-interval 301");
    EXPECT_TRUE(Has(refused, "TQD030E disco-interval must be between 20 and 300 seconds")) << refused;
    EXPECT_EQ(_device.Stored(kDiscoIntervalSetting), "20");
    EXPECT_TRUE(Has(Run("disco-interval 30"), "TQD030I disco-interval set to (30)"));
    EXPECT_EQ(_device.Stored(kDiscoIntervalSetting), "30");
    EXPECT_EQ(Run("disco-interval"), "disco-interval: 30\n");
}

TEST_F(ConsoleTest, TheProxySettingReachesDiscoveryAtOnce) {
    EXPECT_TRUE(Has(Run("proxy yes"), "TQD030I proxy set to (yes)"));
    Run("proxy maybe");
    EXPECT_TRUE(Has(Run("proxy off"), "TQD030I proxy set to (off)"));
    // A value that does not read leaves the role as it was, and says so again.
    EXPECT_EQ(calls(), (Calls{"SetIsProxy 1", "SetIsProxy 1", "SetIsProxy 0"}));
}

TEST_F(ConsoleTest, GetdevicestateNeedsATarget) {
    const std::string text = Run("getdevicestate");
    EXPECT_TRUE(Has(text, "TQ8414E Command not recognized or invalid argument (getdevicestate)")) << text;
    EXPECT_FALSE(Has(text, "TQ1763E")) << text;
    EXPECT_TRUE(Has(Run("getdevicestate ALL"), "TQD401I No listed devices"));
    _services.AddDevice("b", "127.0.0.2");
    EXPECT_TRUE(Has(Run("getdevicestate 127.0.0.9"), "TQD404I Device not found (127.0.0.9)"));
    Run("getdevicestate 127.0.0.2");
    // The only entry, so neither the bare word, ALL on an empty list nor the unlisted address
    // opened a connection. The last number is the pending action, 3.
    EXPECT_EQ(calls(), Calls{"MakeConnection 127.0.0.2:4197 3"});
}

TEST_F(ConsoleTest, ListsDevicesAndServices) {
    EXPECT_TRUE(Has(Run("list devices"), "TQD090I No devices defined"));
    EXPECT_TRUE(Has(Run("list services"), "TQD090I No services defined"));
    EXPECT_EQ(Run("list subscribers"), "");
    EXPECT_TRUE(Has(Run("list nothing"), "TQ8414E Command not recognized or invalid argument (list nothing)"));
    _services.AddDevice("b", "127.0.0.2");
    // Device rows are numbered from 1, while the service rows below start at 0.
    EXPECT_EQ(Run("list devices"), "1  b               127.0.0.2           " + std::string(30, ' ') +
                                       "{11111111-2222-3333-4444-555555555555}\n");
    EXPECT_TRUE(Has(Run("add service http http://127.0.0.1:8080/"), "TQD090I Service added"));
    EXPECT_EQ(Run("list services"), "0  http               http://127.0.0.1:8080/\n");
    EXPECT_TRUE(Has(Run("add service http"), "TQD090E Add command requires parameters: add service <name> <url>"));
    EXPECT_TRUE(Has(Run("add thing a b"), "TQD090E Unknown Add command object type"));
    EXPECT_TRUE(Has(Run("remove service"), "TQD090E Remove command requires parameters: remove service <name>"));
    EXPECT_TRUE(Has(Run("remove thing http"), "TQD090E Unknown Remove command object type"));
    // Succeeds because the two refused remove lines before it left the service in place.
    EXPECT_TRUE(Has(Run("remove service http"), "TQD090I Service removed"));
}

TEST_F(ConsoleTest, PeerTextsShowTheirControlCharactersAsTheLogDoes) {
    // A device's name of 64 bytes as a disco reply gave it, and a value a peer set: a line of
    // their own, a fake row and terminal escapes if printed raw.
    const std::string name = "a\n@list {\"x\":1}\n2  fake 1.2.3.4\r\x1b[2J\x1b]0;t\x07\x7f" + std::string(21, 'n');
    // 43 bytes of text and controls plus 21 fillers make 64. Seven of them are control characters,
    // each replaced by one question mark, so the shown name keeps its length.
    ASSERT_EQ(name.size(), 64u);
    _services.AddDevice(name, "127.0.0.2");
    const std::string shown = "a?@list {\"x\":1}?2  fake 1.2.3.4??[2J?]0;t??" + std::string(21, 'n');
    // A name this long overruns its column, so the address follows without a gap.
    EXPECT_EQ(Run("list devices"), "1  " + shown + "127.0.0.2           " + std::string(30, ' ') +
                                       "{11111111-2222-3333-4444-555555555555}\n");
    // Written straight into the storage, past the console's parsing, as a value from elsewhere
    // would arrive.
    _storage.SetValueForPath("/x/y", "n", "5\n/x/z: 6\x1b[2J", false);
    EXPECT_EQ(Run("get /x/y"), "/x/y: 5?/x/z: 6?[2J\n");
}

TEST_F(ConsoleTest, StoreAndRecallConnectToListedDevicesButThisOne) {
    // Matching the listener address marks the entry "self" as this device: ALL skips it, and
    // naming it directly gives "not found".
    _device._listenerAddress = "127.0.0.1";
    _services.AddDevice("self", "127.0.0.1");
    _services.AddDevice("b", "127.0.0.2");
    _services.AddDevice("c", "127.0.0.3");
    std::string text = Run("store presets 127.0.0.9 p1");
    EXPECT_TRUE(Has(text, "TQ7740I Received store console command")) << text;
    EXPECT_TRUE(Has(text, "TQ7743E Device not found (127.0.0.9)")) << text;
    EXPECT_TRUE(Has(Run("recall presets 127.0.0.1 p1"), "7753E Device not found (127.0.0.1)"));
    EXPECT_TRUE(Has(Run("store presets 127.0.0.2"),
                    "TQ7741E Command syntax: \"store presets\" \"ALL\"|<ip-address> <path>"));
    EXPECT_TRUE(Has(Run("recall preset ALL p"),
                    "TQ7751E Command syntax: \"recall presets\" \"ALL\"|<ip-address> <path>"));
    // Covers all four refused lines above: unlisted address, own address, missing path and the
    // singular "preset".
    EXPECT_TRUE(calls().empty());
    // The path is the rest of the line, so its space needs no quotes.
    text = Run("store presets ALL dir/p 1", true, TarvinoxLog::kTrace);
    EXPECT_TRUE(Has(text, "TQ7742I Connecting to remote system (127.0.0.2)")) << text;
    // One connection per remaining device, with action 1 for store; recall below uses 2. The path
    // is kept in the device, since the connection request does not carry it.
    EXPECT_EQ(calls(), (Calls{"MakeConnection 127.0.0.2:4197 1", "MakeConnection 127.0.0.3:4197 1"}));
    EXPECT_EQ(_device._storePresetPath, "dir/p 1");
    calls().clear();
    Run("recall presets 127.0.0.3 r");
    EXPECT_EQ(calls(), Calls{"MakeConnection 127.0.0.3:4197 2"});
    EXPECT_EQ(_device._recallPresetPath, "r");
}

TEST_F(ConsoleTest, PutfileNeedsFourQuotesAndAListedDevice) {
    std::string text = Run("putfile a.bin 127.0.0.2");
    EXPECT_TRUE(Has(text, "Invalid syntax\n")) << text;
    EXPECT_TRUE(Has(text, "TQ8414E Command not recognized or invalid argument (putfile a.bin 127.0.0.2)")) << text;
    Run("putfile \"b.bin\" 127.0.0.2");
    // Two quotes are enough for the path to be remembered, even though the address is not quoted.
    EXPECT_EQ(_device._putFilePath, "b.bin");
    text = Run("putfile \"a.bin\" \"127.0.0.2\"");
    EXPECT_TRUE(Has(text, "\n device not found!!!!")) << text;
    EXPECT_TRUE(Has(text, "TQ8414E")) << text;
    _device._listenerAddress = "127.0.0.2";
    _services.AddDevice("self", "127.0.0.2");
    // Unlike store and recall, putfile accepts the device's own listed address and connects with
    // action 4.
    text = Run("putfile \"a.bin\" \"127.0.0.2\"");
    EXPECT_FALSE(Has(text, "TQ8414E")) << text;
    EXPECT_EQ(calls(), Calls{"MakeConnection 127.0.0.2:4197 4"});
}

TEST_F(ConsoleTest, CancelPutfile) {
    EXPECT_TRUE(Has(Run("cancelputfile"), "TQD200I No active file handle"));
    std::string text = Run("cancelputfile 127.0.0.2");
    EXPECT_TRUE(Has(text, "TQD200E Device name not found")) << text;
    EXPECT_TRUE(Has(text, "TQ8414E")) << text;
    _services.AddDevice("b", "127.0.0.2");
    // The surplus word is ignored, and the listed address leads to a connection with action 6.
    Run("cancelputfile 127.0.0.2 extra");
    EXPECT_EQ(calls(), Calls{"MakeConnection 127.0.0.2:4197 6"});
    calls().clear();
    const auto handle = reinterpret_cast<Tarvinox::ConnectionHandle>(0x30);
    _device._putFileConnection = handle;
    _device._putFileName = "a.bin";
    Run("cancelputfile");
    // Without an address the command works on the remembered connection and file name: it cancels
    // the transfer first, then asks for the file's deletion, and opens no new connection.
    EXPECT_EQ(calls(), (Calls{"CancelPutFile " + ServiceRecorder::Handle(handle),
                              "SendDeleteFile " + ServiceRecorder::Handle(handle) + " a.bin"}));
}

// One row per command: the replies for a missing name, for broadcast off and for success, then the
// exact call recorded.
TEST_F(ConsoleTest, DiscoveryRequestsNeedANameAndBroadcast) {
    struct Case {
        const char* word;
        const char* missing;
        const char* disabled;
        const char* sent;
        const char* call;
    };
    const Case cases[] = {
        {"getconfig", "TQD090E Getconfig command requires a device name parameter",
         "TQD090W Unable to send getconfig command. Set broadcast to yes to enable.",
         "TQD090I Getconfig message sent to device", "SendGetconfigRequest2 b"},
        {"setconfig", "TQD090E Setconfig command requires a device name parameter",
         "TQD090W Unable to send setconfig command. Set broadcast to yes to enable.",
         "TQD090I Setconfig message sent to network", "SendSetconfigRequest b /commonConfig"},
        {"identify", "TQD090E Identify command requires a device name parameter",
         "TQD090W Unable to send identify command. Set broadcast to yes to enable.",
         "TQD090I Identify message sent to network", "SendIdentifyRequest b"},
        {"locate", "TQD090E Locate command requires a device name parameter",
         "TQD090W Unable to send locate command. Set broadcast to yes to enable.",
         "TQD090I Locate message sent to network", "SendLocateRequest b"},
    };
    for (const Case& c : cases) {
        // Each row expects exactly one call, so the previous row's call has to go first.
        calls().clear();
        const std::string word = c.word;
        EXPECT_TRUE(Has(Run(word), c.missing)) << c.word;
        // Set explicitly in both directions, because the previous row leaves broadcast on.
        _device._broadcast = false;
        EXPECT_TRUE(Has(Run(word + " b"), c.disabled)) << c.word;
        EXPECT_TRUE(calls().empty()) << c.word;
        _device._broadcast = true;
        EXPECT_TRUE(Has(Run(word + " b"), c.sent)) << c.word;
        EXPECT_EQ(calls(), Calls{c.call}) << c.word;
    }
}

}  // namespace
}  // namespace galvesktest
