// The parameter access service inside the runtime, on a fake transport: get and set
// answered from a small model, the storage's refusals and their log lines, text and binary
// blocks collected and delivered per connection, the refused words, and the commands the
// service sends to a peer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ConsoleLogCapture.h"
#include "ErrorReplyLine.h"
#include "FakeTransport.h"
#include "FolderModificationService.h"
#include "JSONStorage.h"
#include "ObjectParamContainer.h"
#include "RunTarvinox.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using Tarvinox::FolderModificationService;
using Tarvinox::MessageSignalData;
using Service = Tarvinox::IFolderModificationService;

// Stand-alone handle values that differ from each other and from null. No object lies behind these
// addresses, so they serve only to tell two connections apart.
void* const kA = reinterpret_cast<void*>(0x1000);
void* const kB = reinterpret_cast<void*>(0x2000);

// The paths and access marks here are what the tests below expect. A parameter without ".access"
// can be read and written; "sealed" carries two marks at once, so a write to it is refused and its
// value must still be masked. Changing a value here changes the expected replies.
const char* const kModel = R"({
    "channel 1": {".type": "obj", "gain": {".type": "param", ".value": "0"},
                  "flags": {".type": "param", ".value": "a,b"}},
    "setup": {".type": "obj", "serial": {".type": "param", ".access": "ro", ".value": "s1"},
              "fixed": {".type": "param", ".access": "c", ".value": "f"},
              "secret": {".type": "param", ".access": "wo", ".value": "k"},
              "sealed": {".type": "param", ".access": "wo,ro", ".value": "k"}}})";

using servicetest::ErrorReply;

// googletest builds a new fixture for each test, so a value set in one test is back to the model's
// in the next. Tests speak to the runtime as a peer would, through Ask, and look behind the reply
// with Stored and the file values.log.
class ParameterAccessTest : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests use `service` without
    // checking it. The path set last is the file in which an applied set leaves its line.
    void SetUp() override {
        service = runtime.GetFolderModificationService();
        ASSERT_NE(service, nullptr);
        runtime.SetFolderPath(dir / "values.log");
    }
    void TearDown() override {
        // The command queue is process-wide: leave no connection behind.
        transport.Close(kA);
        // Runs also after tests that never used this handle, so closing a connection that was
        // never heard from has to be accepted.
        transport.Close(kB);
    }

    /// Sends the bytes on a connection; what that connection got back.
    std::string Ask(void* connection, const std::string& bytes) {
        // Drops what earlier calls sent, so the result holds only the answer to these bytes and ""
        // means that nothing came back. The answer is read right after Offer, which works only
        // because the runtime replies within that call.
        transport.sent.clear();
        transport.Offer(connection, bytes);
        return transport.SentTo(connection);
    }

    /// The value of the model at `path`, read as a program reads it.
    std::string Stored(const char* path) {
        // Stays empty when the lookup yields nothing, and no error is reported, so a mistyped path
        // shows up as "" in the comparison.
        std::string value;
        storage.GetValueForPath(path, nullptr, value, Tarvinox::kNoConnection);
        return value;
    }

    // Order matters: the runtime holds pointers to the transport and the storage, so it is
    // declared after them and destroyed before them. The folder comes first and therefore outlasts
    // them, along with the log file in it.
    zqtest::TempDir dir;
    dispatchertest::FakeTransport transport;
    Tarvinox::JSONStorage storage{nullptr, kModel};
    Tarvinox::RunTarvinox runtime{&transport, &storage, nullptr, nullptr, nullptr};
    // Borrowed from `runtime` in SetUp; the fixture does not delete it.
    FolderModificationService* service = nullptr;
};

// A reply splits the path at its last slash: "/channel 1/gain" comes back as path "/channel 1"
// with "gain" inside "value". Names match in any case and are echoed as the peer spelled them. One
// entry is answered as an object, a list as a list, and a failed entry carries its own error
// beside the good ones. A write-only value gives the same error as a missing path, and "a,b" comes
// back as a list of two.
TEST_F(ParameterAccessTest, GetAnswersEveryEntryOnItsOwn) {
    const struct {
        const char* sent;
        const char* reply;
    } cases[] = {
        {R"(get {"path":"/channel 1/gain"})", R"(@get {"path":"/channel 1","value":{"gain":"0"}})"},
        {R"(get {"path":"/CHANNEL 1/Gain"})", R"(@get {"path":"/CHANNEL 1","value":{"Gain":"0"}})"},
        {R"(get [{"path":"/channel 1/gain"},{"path":"/no/x"}])",
         R"(@get [{"path":"/channel 1","value":{"gain":"0"}},)"
         R"({"path":"/no","value":{"x":{"error":"Path not found."}}}])"},
        {R"(get {"path":"/channel 1","value":{"gain":"","nope":""}})",
         R"(@get {"path":"/channel 1","value":{"gain":"0","nope":{"error":"Path not found."}}})"},
        {R"(get {"path":"/channel 1/flags"})", R"(@get {"path":"/channel 1","value":{"flags":["a","b"]}})"},
        {R"(get {"path":"/channel 1/.access"})",
         R"(@get {"path":"/channel 1","value":{".access":{"error":"Path not found."}}})"},
        {R"(get {"path":"/setup/serial"})", R"(@get {"path":"/setup","value":{"serial":"s1"}})"},
        {R"(get {"path":"/setup/secret"})", R"(@get {"path":"/setup","value":{"secret":{"error":"Path not found."}}})"},
        {"get {}", "@get {}"},
    };
    // The rows share one connection, so a row after a failed get also shows that the error did not
    // disturb the line reading.
    for (const auto& c : cases) EXPECT_EQ(Ask(kA, std::string(c.sent) + "\n"), std::string(c.reply) + "\n") << c.sent;
}

// The request names the full path, while the answer has the form of a get reply, with the object
// as path and the parameter as key.
TEST_F(ParameterAccessTest, SetWritesAndAnswersTheValueReadBack) {
    EXPECT_EQ(Ask(kA, "set {\"path\":\"/channel 1/gain\",\"value\":\"3\"}\n"),
              "@set {\"path\":\"/channel 1\",\"value\":{\"gain\":\"3\"}}\n");
    EXPECT_EQ(Stored("/channel 1/gain"), "3");
    // A missing file reads as "", which fails the search below with a clear message instead of
    // stopping on an empty optional.
    const std::string log = zqtest::fileContent(dir / "values.log").value_or("");
    // The search starts at the comma because the line has a leading part that the test leaves
    // open. The line feed at the end pins "3" as the last field, and the count below proves that
    // one set writes one line.
    EXPECT_NE(log.find(R"(,"/channel 1/gain","default","3")" "\n"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

// The peer gets the same error for a read-only, a constant and a missing path; only the console
// log tells the three reasons apart.
TEST_F(ParameterAccessTest, ARefusedSetAnswersPathNotFoundChangesNothingAndIsLogged) {
    const struct {
        const char* path;
        const char* object;
        const char* name;
        const char* logged;
    } cases[] = {
        {"/setup/serial", "/setup", "serial", "TQD701E Path is readonly in descriptor ("},
        {"/setup/fixed", "/setup", "fixed", "TQD701E Path is constant in descriptor ("},
        {"/no/x", "/no", "x", "TQD701E Path not found in descriptor ("},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so a message logged for an earlier path cannot satisfy the
        // searches of a later one.
        sturmetest::ConsoleLogCapture log(7);
        const std::string reply = Ask(kA, std::string("set {\"path\":\"") + c.path + "\",\"value\":\"x\"}\n");
        EXPECT_EQ(reply, std::string("@set {\"path\":\"") + c.object + "\",\"value\":{\"" + c.name +
                             "\":{\"error\":\"Path not found.\"}}}\n")
            << c.path;
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << c.path << log.Text();
        EXPECT_NE(log.Text().find("TQ7501E Unable to set"), std::string::npos) << c.path << log.Text();
    }
    EXPECT_EQ(Stored("/setup/serial"), "s1");
    // Read through the ".value" attribute, not through the parameter's own path as for "serial"
    // above.
    EXPECT_EQ(Stored("/setup/fixed/.value"), "f");
    // The file does not even exist: setting its path in SetUp creates nothing, and a refused set
    // writes nothing to it.
    EXPECT_FALSE(zqtest::fileContent(dir / "values.log").has_value());
}

// "sealed" is both write-only and read-only. The second mark refuses the write and so leads to the
// error line that quotes the value; the first requires that the quote be masked.
TEST_F(ParameterAccessTest, ARefusedWriteOfAWriteOnlyValueKeepsTheValueOutOfTheLog) {
    sturmetest::ConsoleLogCapture log(7);
    EXPECT_EQ(Ask(kA, R"(set {"path":"/setup/sealed","value":"hunter2"})" "\n"),
              R"(@set {"path":"/setup","value":{"sealed":{"error":"Path not found."}}})" "\n");
    EXPECT_NE(log.Text().find("TQ7501E Unable to set (path: /setup/sealed; value:***)"), std::string::npos)
        << log.Text();
    EXPECT_EQ(log.Text().find("hunter2"), std::string::npos) << log.Text();
}

// A normal set answers with the value read back, which a write-only parameter does not allow. The
// mask takes its place in the reply and in values.log, while the storage receives the real text.
TEST_F(ParameterAccessTest, ASetOfAWriteOnlyValueIsAnsweredAsAppliedAndMasked) {
    EXPECT_EQ(Ask(kA, R"(set {"path":"/setup/secret","value":"hunter2"})" "\n"),
              R"(@set {"path":"/setup","value":{"secret":"***"}})" "\n");
    EXPECT_EQ(Stored("/setup/secret/.value"), "hunter2");
    const std::string log = zqtest::fileContent(dir / "values.log").value_or("");
    EXPECT_NE(log.find(R"(,"/setup/secret","default","***")" "\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("hunter2"), std::string::npos) << log;
    // A get of it is still refused.
    EXPECT_EQ(Ask(kA, R"(get {"path":"/setup/secret"})" "\n"),
              R"(@get {"path":"/setup","value":{"secret":{"error":"Path not found."}}})" "\n");
}

TEST_F(ParameterAccessTest, AMalformedValueListIsRefusedAndTheConnectionStillServes) {
    // The line does not read as a multi set: no entry reaches the storage.
    EXPECT_EQ(Ask(kA, R"(set {"path":"/channel 1","value":{"gain":[["1"]]}})" "\n"), "@set {}\n");
    // Still the model's value: the bad nesting costs the whole line, and the empty "@set {}" names
    // no entry.
    EXPECT_EQ(Stored("/channel 1/gain"), "0");
    EXPECT_EQ(Ask(kA, R"(get {"path":"/channel 1/gain"})" "\n"),
              R"(@get {"path":"/channel 1","value":{"gain":"0"}})" "\n");
}

// Collecting and delivering are separate steps. Once Size characters have arrived the text is
// held, and the End marker hands it to the handlers of "RawText" as the parameter "Value". Neither
// marker gets a reply.
TEST_F(ParameterAccessTest, ATextBlockIsDeliveredOnceOnItsEnd) {
    std::vector<std::string> delivered;
    service->AddMessageHandler("RawText", [&delivered](MessageSignalData& data) {
        delivered.push_back(data.Command()->GetParameter("Value"));
    });
    EXPECT_EQ(Ask(kA, "TextBlock {\"Marker\":\"Begin\",\"Size\":\"5\"}\nhello\n"), "");
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(Ask(kA, "TextBlock {\"Marker\":\"End\"}\n"), "");
    EXPECT_EQ(delivered, std::vector<std::string>{"hello"});
    // The first End used up the held text, so a repeated End finds nothing to deliver and is no
    // error. Marker values match in any case.
    EXPECT_EQ(Ask(kA, "TextBlock {\"Marker\":\"end\"}\n"), "");
    EXPECT_EQ(delivered.size(), 1u);
    // Lines are joined with line feeds, which the size counts.
    Ask(kB, "textblock {\"Marker\":\"BEGIN\",\"Size\":\"7\"}\nabc\ndef\nTextBlock {\"Marker\":\"End\"}\n");
    // Size 7 is 3 for "abc", 1 for the line feed between the lines and 3 for "def"; the line feed
    // after "def" only ends the line and is not counted.
    EXPECT_EQ(delivered, (std::vector<std::string>{"hello", "abc\ndef"}));
    // The word itself raises the same signal.
    Ask(kA, "RawText {\"Value\":\"direct\"}\n");
    EXPECT_EQ(delivered.back(), "direct");
}

// Held text is kept per connection: an End on kB must not release what kA sent, and closing kA
// discards it, since a handle value can come back for a new peer.
TEST_F(ParameterAccessTest, ABlockBelongsToItsConnectionAndGoesWhenItCloses) {
    std::vector<std::string> delivered;
    service->AddMessageHandler("RawText", [&delivered](MessageSignalData& data) {
        delivered.push_back(data.Command()->GetParameter("Value"));
    });
    Ask(kA, "TextBlock {\"Marker\":\"Begin\",\"Size\":\"5\"}\nhello\n");
    EXPECT_EQ(Ask(kB, "TextBlock {\"Marker\":\"End\"}\n"), "");
    EXPECT_TRUE(delivered.empty());
    // A later connection with the same handle gets nothing of the closed one.
    transport.Close(kA);
    Ask(kA, "TextBlock {\"Marker\":\"End\"}\n");
    EXPECT_TRUE(delivered.empty());
    // A second block completed before the End replaces the first.
    Ask(kA, "TextBlock {\"Marker\":\"Begin\",\"Size\":\"3\"}\none\n"
            "TextBlock {\"Marker\":\"Begin\",\"Size\":\"3\"}\ntwo\n");
    // Two blocks were completed but one End was sent, so there is one delivery, of the later text.
    Ask(kA, "TextBlock {\"Marker\":\"End\"}\n");
    EXPECT_EQ(delivered, std::vector<std::string>{"two"});
}

TEST_F(ParameterAccessTest, ABinaryBlockIsDeliveredWithItsBytesOnItsEnd) {
    std::vector<std::vector<uint8_t>> delivered;
    // Bytes arrive through a signal of their own, not through a word handler. A failed ASSERT
    // leaves only this lambda; `delivered` then stays empty and the comparison at the end fails
    // too.
    service->RawBinarySignal().Connect([&delivered](MessageSignalData& data) {
        ASSERT_NE(data.GetRawBinary(), nullptr);
        delivered.push_back(*data.GetRawBinary());
    });
    // The explicit length keeps the leading NUL, at which a plain C string would end. The line
    // feed in the middle shows that the bytes are counted and not split into lines.
    const std::string bytes("\x00\n\xff", 3);
    // No line feed separates the third byte from "get", so the answer proves that collecting
    // stopped after exactly 3 bytes.
    EXPECT_EQ(Ask(kA, "BinaryBlock {\"Marker\":\"Begin\",\"Size\":\"3\"}\n" + bytes + "get {}\n"), "@get {}\n");
    // Two End markers but a single delivery, as with text.
    Ask(kA, "BinaryBlock {\"Marker\":\"End\"}\nBinaryBlock {\"Marker\":\"End\"}\n");
    EXPECT_EQ(delivered, (std::vector<std::vector<uint8_t>>{{0x00, 0x0a, 0xff}}));
}

// The lines cover an unknown, absent or empty marker and a size that is absent, not a number,
// negative, above the limit or too long for 64 bits. 1048577 is one more than the largest size
// accepted. The error reply quotes the refused line.
TEST_F(ParameterAccessTest, ABadBlockLineIsAnsweredWithBadParameterAndAnnouncesNothing) {
    const char* const lines[] = {
        R"(TextBlock {"Marker":"Middle"})",
        R"(TextBlock {"Size":"5"})",
        R"(TextBlock {"Marker":"Begin"})",
        R"(TextBlock {"Marker":"Begin","Size":"five"})",
        R"(TextBlock {"Marker":"Begin","Size":"-5"})",
        R"(TextBlock {"Marker":"Begin","Size":"2000000"})",
        R"(TextBlock {"Marker":"Begin","Size":"99999999999999999999999"})",
        R"(BinaryBlock {"Marker":"Begin","Size":"1048577"})",
        R"(BinaryBlock {"Marker":""})",
    };
    for (const char* line : lines) {
        EXPECT_EQ(Ask(kA, std::string(line) + "\n"), ErrorReply("Bad parameter.", line)) << line;
        // Nothing was announced: the next line is a command again.
        EXPECT_EQ(Ask(kA, "get {}\n"), "@get {}\n") << line;
    }
    // The largest size the dispatcher collects is announced.
    EXPECT_EQ(Ask(kA, "BinaryBlock {\"Marker\":\"Begin\",\"Size\":\"1048576\"}\nget {}\n"), "");
}

// A well-formed add or remove still ends in "Not supported.", while a malformed one gets the more
// exact error, so the parameters are checked first. A path ending in a slash lacks a name. For
// remove, an empty path lacks a name too, but an absent one lacks the path.
TEST_F(ParameterAccessTest, WordsTheStorageCannotServeAreRefused) {
    const struct {
        const char* sent;
        const char* error;
    } cases[] = {
        {R"(MGet {"path":"/channel 1"})", "Not supported."},
        {R"(RMGet {"path":"/"})", "Not supported."},
        {R"(add {"type":"Parameter","path":"/channel 1/new","value":"1"})", "Not supported."},
        {R"(add {"path":"/channel 1/new","value":"1","type":"widget"})",
         "Specify Attribute, Parameter, Sensor, or Object."},
        {R"(add {"path":"/channel 1/new","value":"1"})", "Specify Attribute, Parameter, Sensor, or Object."},
        {R"(add {"path":"/channel 1/new","type":"sensor"})", "Value is required."},
        {R"(add {"path":"/channel 1/","type":"sensor","value":"1"})", "Name is required."},
        {R"(add {"type":"sensor","value":"1"})", "Path is required."},
        {R"(remove {"path":"/channel 1/gain"})", "Not supported."},
        {R"(remove {"path":""})", "Name is required."},
        {"remove {}", "Path is required."},
    };
    for (const auto& c : cases) EXPECT_EQ(Ask(kA, std::string(c.sent) + "\n"), ErrorReply(c.error, c.sent)) << c.sent;
    EXPECT_EQ(Stored("/channel 1/gain"), "0");
}

// The leading "@" marks a reply. The service neither answers it nor checks it: "Middle" would be a
// bad parameter in a command but passes silently here. A handler added for "get" still sees the
// reply, once.
TEST_F(ParameterAccessTest, RepliesToTheServicesWordsAreLeftToOtherObservers) {
    int seen = 0;
    service->AddMessageHandler("get", [&seen](MessageSignalData&) { ++seen; });
    EXPECT_EQ(Ask(kA, "@get {\"path\":\"/channel 1\",\"value\":{\"gain\":\"0\"}}\n"), "");
    EXPECT_EQ(Ask(kA, "@TextBlock {\"Marker\":\"Middle\"}\n"), "");
    EXPECT_EQ(seen, 1);
}

TEST_F(ParameterAccessTest, ImplementsOnlyItsSignalsInterface) {
    EXPECT_NE(service->Implements("ifoldermodificationservicesignals"), nullptr);
    // The cast gives the address of the base part, which can differ from that of the service
    // itself; the returned pointer has to be the former. The lookup ignores case, and an unknown
    // or null name gives null.
    EXPECT_EQ(service->Implements("IFolderModificationServiceSignals"),
              static_cast<Tarvinox::IFolderModificationServiceSignals*>(service));
    EXPECT_EQ(service->Implements("IStorage"), nullptr);
    EXPECT_EQ(service->Implements(nullptr), nullptr);
}

TEST_F(ParameterAccessTest, BlocksGoToThePeerAsOneWrite) {
    service->SendRawText(kA, "abc");
    // Must stop the test on failure, because sent[0] is read next. A single write also means that
    // no other message can come between the markers and the payload.
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(transport.sent[0].bytes,
              "TextBlock {\"Marker\":\"Begin\",\"Size\":\"3\"}\nabc\nTextBlock {\"Marker\":\"End\",\"Size\":\"3\"}\n");
    transport.sent.clear();
    service->SendRawBinary(kA, {0x00, 0x0a, 0xff});
    ASSERT_EQ(transport.sent.size(), 1u);
    // Unlike text, bytes are followed directly by the End marker: an added line feed would lie
    // outside the announced 3 bytes.
    EXPECT_EQ(transport.sent[0].bytes, "BinaryBlock {\"Marker\":\"Begin\",\"Size\":\"3\"}\n" +
                                           std::string("\x00\n\xff", 3) +
                                           "BinaryBlock {\"Marker\":\"End\",\"Size\":\"3\"}\n");
}

TEST_F(ParameterAccessTest, ABlockSentToThisServiceArrivesWhole) {
    // Back to back: what the service sends, it collects again.
    std::vector<std::string> delivered;
    service->AddMessageHandler("RawText", [&delivered](MessageSignalData& data) {
        delivered.push_back(data.Command()->GetParameter("Value"));
    });
    service->SendRawText(kB, "two\nlines");
    // Copied before Ask, which clears `transport.sent`. The text written for kB is then played
    // back as input from kA, with a size of 9: 3, the line feed and 5.
    const std::string sent = transport.SentTo(kB);
    EXPECT_EQ(Ask(kA, sent), "");
    EXPECT_EQ(delivered, std::vector<std::string>{"two\nlines"});
}

TEST_F(ParameterAccessTest, TheClientWordsAreSentAsCommands) {
    // Returns the bytes one call wrote to kA. The transport is cleared first so that the previous
    // command does not appear in the comparison, and it keeps its record when the connection
    // closes.
    const auto sent = [this](const std::function<void()>& send) {
        transport.sent.clear();
        send();
        transport.Close(kA);  // lets the next command go at once
        return transport.SentTo(kA);
    };
    // The expected texts list the parameters in alphabetical order. A format of null, here, or of
    // "", in the first add, leaves out the parameter instead of sending it empty.
    EXPECT_EQ(sent([this] { service->SendGetValue(kA, "/channel 1/gain", true, nullptr); }),
              "get {\"path\":\"/channel 1/gain\"}\n");
    EXPECT_EQ(sent([this] { service->SendSetValue(kA, "/channel 1/gain", "5", false, "dB"); }),
              "set {\"format\":\"dB\",\"path\":\"/channel 1/gain\",\"value\":\"5\"}\n");
    EXPECT_EQ(sent([this] { service->AddValue(kA, Service::SENSOR, "/a/b", "1", ""); }),
              "add {\"path\":\"/a/b\",\"type\":\"sensor\",\"value\":\"1\"}\n");
    EXPECT_EQ(sent([this] { service->AddValue(kA, Service::ATTRIBUTE, "/a/b", "1", "x"); }),
              "add {\"format\":\"x\",\"path\":\"/a/b\",\"type\":\"attribute\",\"value\":\"1\"}\n");
    EXPECT_EQ(sent([this] { service->RemoveValue(kA, "/a/b"); }), "remove {\"path\":\"/a/b\"}\n");
    Tarvinox::ObjectParamContainer container;
    Tarvinox::ContainerFormatValue set;
    set.AddContainer("gain", "7", nullptr, false);
    container.AddContainers("/channel 1", set);
    // The same container serves both calls. The set sends the object with its values; the get
    // joins object and name into one path and leaves the 7 out.
    EXPECT_EQ(sent([&] { service->SendMultiSetValue(kA, container, true); }),
              "set {\"path\":\"/channel 1\",\"value\":{\"gain\":\"7\"}}\n");
    EXPECT_EQ(sent([&] { service->SendMultiGetValue(kA, container, true); }), "get {\"path\":\"/channel 1/gain\"}\n");
}

}  // namespace
