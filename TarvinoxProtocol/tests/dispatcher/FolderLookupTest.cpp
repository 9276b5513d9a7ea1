// The message-sending bases (FolderLookup, BuildSendMessage) on a fake transport, and the
// translation between multi-value messages, containers and the storage.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BuildSendMessage.h"
#include "CommandQueueConnectionInfo.h"
#include "ConsoleLogCapture.h"
#include "FakeTransport.h"
#include "FixedOrderMessage.h"
#include "FolderLookup.h"
#include "JSONStorage.h"
#include "MachineParser.h"
#include "MultiGetValue.h"
#include "MultiSetValue.h"

namespace {

using dispatchertest::FakeTransport;
using Tarvinox::CommandQueue;
using Tarvinox::FolderLookup;
using Tarvinox::MultiGetValue;
using Tarvinox::MultiSetValue;
using Tarvinox::ObjectParamContainer;

// Drives message building, queueing and sending for one connection against a fake transport that
// records the bytes. Request lines go through Answer: parsed into values, carried in an
// ObjectParamContainer to and from the storage, then written as a reply line in two ways that must
// agree. Commands share the static table CommandQueue::_connectionInfo, keyed by handle: one goes
// out, later ones wait until ReplyArrived, and replies pass them by. The tests share this single
// handle, so that table has to be empty when a test begins. The handle is a bare key that the fake
// transport compares and does not dereference.
void* const kFolderLookupTcp = reinterpret_cast<void*>(0x1000);

// Expected replies spell these values out, so a change here has to be carried into them. Gain at
// "3" is what the refusal test takes as proof that nothing was written, and "ro" on Locked is what
// makes a set of it come back as "Path not found.".
const char* const kModel = R"({
    "Mix": {".type": "obj",
        "Gain": {".type": "param", ".value": "3"},
        "Flags": {".type": "param", ".value": "a,b"},
        "Locked": {".type": "param", ".access": "ro", ".value": "1"}}
})";

/// A message whose own line is given as it is (it may hold a NUL).
class RawLine : public Tarvinox::FixedOrderMessage {
public:
    // Takes a std::string so that the length travels with the text. A line holding a NUL has to be
    // built with an explicit length by the caller, because the conversion from a literal stops at
    // the first NUL.
    explicit RawLine(std::string line) : FixedOrderMessage(nullptr), _line(std::move(line)) {}
    const char* CommandName() const override { return "raw"; }
    // Allocated with plain new, so whoever receives the pointer has to delete it.
    Tarvinox::Message* NewInstance() const override { return new RawLine(_line); }
    // Adds the "@" that marks a reply but no line feed. The "\n" in the expected bytes therefore
    // comes from the sending code, which is what lets the tests check it.
    std::string ToNetworkFormat(bool isCommand) const override { return (isCommand ? "" : "@") + _line; }

private:
    std::string _line;
};

// Each test gets its own transport, storage and lookup, so values set in one test are gone in the
// next. The command queue is the exception, as it is static and outlives the fixture.
class FolderLookupTest : public testing::Test {
protected:
    // A command left unanswered by an earlier test would still count as outstanding for this
    // handle, and the first command of the next test would then wait instead of being sent.
    void SetUp() override { CommandQueue::_connectionInfo.clear(); }
    void TearDown() override { CommandQueue::_connectionInfo.clear(); }

    /// The reply FolderLookup gives a received get or set line, as the parameter service
    /// builds it.
    std::string Answer(const std::string& line, bool isSet) {
        // The two branches of the conditional have unrelated pointer types. Casting one to the
        // shared base lets the other convert to it; without the cast this does not compile.
        std::unique_ptr<Tarvinox::MultiSetGetWorker> request(isSet ? static_cast<Tarvinox::MultiSetGetWorker*>(
                                                                         new MultiSetValue(true))
                                                                   : new MultiGetValue(true));
        std::string error;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns a string.
        EXPECT_TRUE(request->FromNetworkFormat(true, line, error)) << error;
        ObjectParamContainer container;
        // For a set this is the step that writes to the storage. The container is filled once and
        // serves both ways of writing the reply below, so the values are not applied a second time
        // for the comparison.
        lookup.BuildObjects(request->GetValues(), container, isSet, false);
        // Made from the request, so a get is answered by a get message and a set by a set message.
        // Factory returns a raw pointer, which the unique_ptr takes over.
        std::unique_ptr<Tarvinox::MultiSetGetWorker> reply(request->Factory());
        lookup.PopulateReply(*reply, container);
        Tarvinox::MachineParser parser;
        transport.sent.clear();
        // The false marks a reply, which skips the command queue. The bytes are therefore already
        // recorded when SentTo reads them, with no ReplyArrived needed.
        lookup.BuildAndSendMessage(kFolderLookupTcp, *reply, false, parser, nullptr);
        const std::string sent = transport.SentTo(kFolderLookupTcp);
        // The reply written straight from the container is the same line.
        transport.sent.clear();
        std::string written;
        EXPECT_TRUE(lookup.BuildReply(*request, container, transport.replyRoom, written)) << line;
        // The comparison uses the recorded bytes and not `written`, so it also covers the line
        // ending that SendReplyLine has to supply.
        lookup.SendReplyLine(kFolderLookupTcp, written);
        EXPECT_EQ(transport.SentTo(kFolderLookupTcp), sent) << line;
        return sent;
    }

    // Declared before `lookup`, as is `storage`, because `lookup` is given the addresses of both.
    // Members are destroyed in reverse order, so the two outlive it.
    FakeTransport transport;
    Tarvinox::JSONStorage storage{nullptr, kModel};
    FolderLookup lookup{&transport, nullptr, &storage};
};

// "first" goes out because nothing is outstanding, "second" waits behind it, and "answer"
// overtakes "second" because it is a reply.
TEST_F(FolderLookupTest, RepliesGoAtOnceAndCommandsThroughTheQueue) {
    Tarvinox::MachineParser parser;
    lookup.BuildAndSendMessage(kFolderLookupTcp, RawLine("first {}"), true, parser, nullptr);
    lookup.BuildAndSendMessage(kFolderLookupTcp, RawLine("second {}"), true, parser, nullptr);
    lookup.BuildAndSendMessage(kFolderLookupTcp, RawLine("answer {}"), false, parser, nullptr);
    EXPECT_EQ(transport.SentTo(kFolderLookupTcp), "first {}\n@answer {}\n");
    // Stands for the peer's answer to "first"; it frees the connection and releases the waiting
    // command.
    lookup.ReplyArrived(kFolderLookupTcp);
    EXPECT_EQ(transport.SentTo(kFolderLookupTcp), "first {}\n@answer {}\nsecond {}\n");
}

// The literal is 18 bytes long and its NUL is the 12th. The 11 bytes before it are sent after the
// "@", followed by one line feed; the tail, closing quote and brace are dropped. The explicit 18
// is needed, or the string would be cut while building the test line.
TEST_F(FolderLookupTest, ALineEndsWithOneLineFeedAndNothingAfterANul) {
    Tarvinox::MachineParser parser;
    lookup.BuildAndSendMessage(kFolderLookupTcp, RawLine(std::string("cut {\"a\":\"x\0tail\"}", 18)), false, parser, nullptr);
    EXPECT_EQ(transport.SentTo(kFolderLookupTcp), "@cut {\"a\":\"x\n");
}

// The absence of the block text would also hold if nothing were logged at all. The checks for the
// general "Sending file" text and for the complete get line rule that out.
TEST_F(FolderLookupTest, BlockLinesAreNotLoggedInFull) {
    sturmetest::ConsoleLogCapture capture(TarvinoxLog::kTrace);
    Tarvinox::MachineParser parser;
    lookup.BuildAndSendMessage(kFolderLookupTcp, RawLine("set {\"value\":\"a block of data\"}"), false, parser, nullptr);
    lookup.BuildAndSendMessage(kFolderLookupTcp, RawLine("get {}"), false, parser, nullptr);
    const std::string& text = capture.Text();
    EXPECT_NE(text.find("TQD800I Sending file/sending reply"), std::string::npos);
    EXPECT_EQ(text.find("a block of data"), std::string::npos);
    EXPECT_NE(text.find("TQD800I Sending: @get {}"), std::string::npos);
}

// The quotes of the original line are escaped, since it travels as a JSON string inside the reply.
// With a null line the OriginalMessage field is left out altogether, not sent empty.
TEST_F(FolderLookupTest, ErrorRepliesNameTheErrorAndTheLine) {
    lookup.BuildAndSendErrorMessage(kFolderLookupTcp, "Bad parameter.", "TextBlock {\"Size\":\"x\"}");
    lookup.BuildAndSendErrorMessage(kFolderLookupTcp, "Path not found.", nullptr);
    EXPECT_EQ(transport.SentTo(kFolderLookupTcp),
              "@Error {\"ErrorMessage\":\"Bad parameter.\",\"OriginalMessage\":\"TextBlock {\\\"Size\\\":\\\"x\\\"}\"}\n"
              "@Error {\"ErrorMessage\":\"Path not found.\"}\n");
}

// Names come back spelled as they were asked for, although the lookup ignores case. A parameter
// that fails carries its own error object and does not stop its neighbours: the set of gain and
// locked stores 7 and refuses the other.
TEST_F(FolderLookupTest, GetAndSetAreAnsweredFromTheStorage) {
    const struct {
        const char* line;
        bool isSet;
        const char* reply;
    } cases[] = {
        {R"({"path":"/mix/gain"})", false, R"(@get {"path":"/mix","value":{"gain":"3"}})"},
        {R"({"path":"/MIX/GAIN"})", false, R"(@get {"path":"/MIX","value":{"GAIN":"3"}})"},
        {R"({"path":"/mix/nosuch"})", false, R"(@get {"path":"/mix","value":{"nosuch":{"error":"Path not found."}}})"},
        {R"([{"path":"/mix/gain"},{"path":"/other/x"}])", false,
         R"(@get [{"path":"/mix","value":{"gain":"3"}},{"path":"/other","value":{"x":{"error":"Path not found."}}}])"},
        {R"({"path":"/mix","value":{"gain":"7","locked":"0"}})", true,
         R"(@set {"path":"/mix","value":{"gain":"7","locked":{"error":"Path not found."}}})"},
        {R"({"path":"/mix/gain"})", false, R"(@get {"path":"/mix","value":{"gain":"7"}})"},
        {R"({"path":"/mix/gain","value":""})", true, R"(@set {"path":"/mix","value":{"gain":""}})"},
    };
    // The cases run in order on one storage: the fifth sets gain to 7, the sixth reads that 7 back
    // and the seventh empties it. Moving or inserting a set changes what later cases must expect.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Answer(c.line, c.isSet), std::string(c.reply) + "\n");
    }
}

// Refusal is per parameter, so the valid "flags" beside a refused "gain" is still stored and
// answered as ["c"]. A scalar sent to "/mix" is treated as the value of "mix" in the folder "/",
// which is why that reply names "/" as its path.
TEST_F(FolderLookupTest, SetsThatDoNotFitWhatThePathHoldsAreRefusedAndChangeNothing) {
    const struct {
        const char* line;
        const char* reply;
    } cases[] = {
        // An object onto a parameter.
        {R"({"path":"/mix","value":{"gain":{"a":{"b":1}}}})", R"(@set {"path":"/mix","value":{"gain":{"error":"Path not found."}}})"},
        {R"({"path":"/mix","value":{"gain":{"error":"x"},"flags":"c"}})",
         R"(@set {"path":"/mix","value":{"flags":["c"],"gain":{"error":"Path not found."}}})"},
        // A scalar onto a folder.
        {R"({"path":"/","value":{"mix":"5"}})", R"(@set {"path":"/","value":{"mix":{"error":"Path not found."}}})"},
        {R"({"path":"/mix","value":"5"})", R"(@set {"path":"/","value":{"mix":{"error":"Path not found."}}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Answer(c.line, true), std::string(c.reply) + "\n");
        // Read after each case, so a case added here must not store a new gain.
        EXPECT_EQ(Answer(R"({"path":"/mix/gain"})", false), "@get {\"path\":\"/mix\",\"value\":{\"gain\":\"3\"}}\n");
        // The folder took no value of its own.
        std::string folder = "unread";
        // `folder` starts as "unread" so that the empty string afterwards shows the call really
        // wrote to it.
        EXPECT_TRUE(storage.GetValueForPath("/mix", nullptr, folder, Tarvinox::kNoConnection));
        EXPECT_EQ(folder, "");
    }
}

TEST_F(FolderLookupTest, AByteAfterABrokenSequenceIsKept) {
    EXPECT_EQ(Answer("{\"path\":\"/mix/gain\",\"value\":\"a\xC3(b\"}", true),
              "@set {\"path\":\"/mix\",\"value\":{\"gain\":\"a\\ufffd(b\"}}\n");
    // The get returns the same text as the set's reply, so the "(" is not lost on the way through
    // the storage either.
    EXPECT_EQ(Answer(R"({"path":"/mix/gain"})", false), "@get {\"path\":\"/mix\",\"value\":{\"gain\":\"a\\ufffd(b\"}}\n");
}

/// A pair as the storage leaves it.
Tarvinox::FormatValuePair Pair(const char* format, const std::string& value, bool isFlags, const char* error) {
    // The value is passed as a std::string with its length, but the error as a C string.
    // `nulError` therefore reaches the pair as just "e".
    Tarvinox::FormatValuePair pair(format, value, isFlags);
    pair.error = error;
    return pair;
}

// PopulateReply followed by ToNetworkFormat gives the reference text, and BuildReply must produce
// the same bytes directly from the container. The expected text is not written out, so a change
// made to both ways alike does not show here.
TEST_F(FolderLookupTest, RepliesWrittenFromTheContainerAreThoseOfAReplyMessage) {
    using Tarvinox::ContainerFormatValue;
    using Tarvinox::FormatValuePair;
    // One pair of a container: its object path, the index of its set there, its name.
    struct Row {
        std::string path;
        // One path can hold several sets. The "/a" rows with index 0 and 1 both contain a "b", and
        // these belong to different sets.
        std::size_t set;
        std::string name;
        FormatValuePair pair;
    };
    const std::string nulName("a\0b", 3), nulPath("/p\0q", 4), nulValue("x\0y", 3), nulError("e\0f", 3);
    // The rows aim at places where two writers could order or join names differently: unsorted
    // names, one name three times in a set, and names or paths that differ only after a NUL.
    // "a\xc3(" and the name spelling U+FFFD out become equal once the broken byte is replaced. The
    // first case is an empty container.
    const std::vector<std::vector<Row>> cases = {
        {},
        {{"/mix", 0, "gain", Pair("", "3", false, "")}},
        {{"/mix", 0, "gain", Pair("default", "3", false, "")}, {"/mix", 0, "mute", Pair("Default", "1", false, "")}},
        {{"/mix", 0, "gain", Pair("dB", "-3", false, "")}, {"/mix", 0, "flags", Pair("", "a,b,,c", true, "")}},
        {{"/mix", 0, "flags", Pair("", "", true, "")}, {"/mix", 0, "locked", Pair("", "1", false, "Read only")}},
        {{"/mix", 0, "gain", Pair("dB", "-3", false, "Bad format")}},
        {{"/a", 0, "z", Pair("", "1", false, "")}, {"/a", 0, "b", Pair("", "2", false, "")},
         {"/a", 1, "b", Pair("", "3", false, "")}, {"/a", 1, "a", Pair("hex", "4", false, "")}},
        {{"/a", 0, "x", Pair("", "1", false, "")}, {"/a", 0, "x", Pair("", "2", false, "")},
         {"/a", 0, "x", Pair("dB", "3", false, "")}, {"/b/c", 0, "y", Pair("", "q\"\\\n\x01\xc3\xa9", false, "")},
         {"/", 0, "", Pair("", "root", false, "")}},
        {{"/u", 0, "a\xc3(", Pair("", "1", false, "")}, {"/u", 0, "a\xef\xbf\xbd(", Pair("", "2", false, "")},
         {"/u", 0, "\xff", Pair("", "3", false, "")}},
        {{"/n", 0, nulName, Pair("", "1", false, "")}, {"/n", 0, "a", Pair("", "2", false, "")}},
        {{nulPath, 0, "a", Pair("", "1", false, "")}, {"/p", 0, "a", Pair("", "2", false, "")}},
        {{"/v", 0, "a", Pair("", nulValue, false, nulError.c_str())}, {"/v", 0, "b", Pair("dB", nulValue, true, "")}},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        ObjectParamContainer container;
        for (const Row& row : cases[index]) {
            // Adds empty sets until the wanted index exists. The container is asked again on each
            // pass, since a path not yet added gives null and adding a set may move the earlier
            // ones.
            while (container.GetContainers(row.path) == nullptr || container.GetContainers(row.path)->size() <= row.set) {
                container.AddContainers(row.path, ContainerFormatValue());
            }
            (*container.GetContainers(row.path))[row.set].GetAllContainers()[row.name].push_back(row.pair);
        }
        for (const bool isSet : {false, true}) {
            std::unique_ptr<Tarvinox::MultiSetGetWorker> reply(isSet ? static_cast<Tarvinox::MultiSetGetWorker*>(
                                                                           new MultiSetValue(true))
                                                                     : new MultiGetValue(true));
            lookup.PopulateReply(*reply, container);
            std::string line;
            EXPECT_TRUE(lookup.BuildReply(*reply, container, std::string::npos, line)) << index;
            EXPECT_EQ(line, reply->ToNetworkFormat(false)) << index;
        }
    }
}

TEST_F(FolderLookupTest, BuildObjectsForAGetAsksWithTheDefaultFormat) {
    MultiGetValue request(true);
    request.AddValue("/mix", "/mix", "gain", nullptr, nullptr, nullptr, false);
    request.AddValue("/mix", "/mix", "flags", nullptr, "csv", nullptr, false);
    // With no storage to supply values, the pairs show the request as BuildObjects prepared it: a
    // null format turned into "default", "csv" kept, and an empty value.
    FolderLookup withoutStorage(&transport, nullptr, nullptr);
    ObjectParamContainer container;
    withoutStorage.BuildObjects(request.GetValues(), container, false, false);
    std::vector<Tarvinox::ContainerFormatValue>* sets = container.GetContainers("/mix");
    ASSERT_NE(sets, nullptr);
    ASSERT_EQ(sets->size(), 1u);
    ASSERT_NE((*sets)[0].GetContainer("gain"), nullptr);
    EXPECT_EQ((*sets)[0].GetContainer("gain")->at(0).format, "default");
    EXPECT_EQ((*sets)[0].GetContainer("gain")->at(0).value, "");
    EXPECT_EQ((*sets)[0].GetContainer("flags")->at(0).format, "csv");
}

// The values "5" and "on" are dropped, since a get only asks. Path and name are joined into
// "/mix/gain", a null format is left out and "text" is kept. It goes out at once because nothing
// is outstanding on this handle.
TEST_F(FolderLookupTest, SendMultiValueSendsAGetWithoutValuesAsACommand) {
    ObjectParamContainer container;
    Tarvinox::ContainerFormatValue set;
    set.AddContainer("gain", std::string("5"), nullptr, false);
    set.AddContainer("mute", std::string("on"), "text", false);
    container.AddContainers("/mix", set);
    MultiGetValue get(true);
    lookup.SendMultiValue(kFolderLookupTcp, false, get, container);
    EXPECT_EQ(transport.SentTo(kFolderLookupTcp), "get [{\"path\":\"/mix/gain\"},{\"format\":\"text\",\"path\":\"/mix/mute\"}]\n");
}

// "1" is sent at once and "2" waits. "3" names the same parameters and takes the place of "2", so
// after the reply the peer sees 3 and on, and never 2.
TEST_F(FolderLookupTest, ANewerSetOfTheSameParametersTakesTheQueuedOnesPlace) {
    const auto send = [this](const char* gain, const char* mute) {
        ObjectParamContainer container;
        Tarvinox::ContainerFormatValue set;
        set.AddContainer("gain", std::string(gain), nullptr, false);
        set.AddContainer("mute", std::string(mute), nullptr, false);
        container.AddContainers("/mix", set);
        MultiSetValue message(true);
        lookup.SendMultiValue(kFolderLookupTcp, true, message, container);
    };
    send("1", "off");
    send("2", "off");
    send("3", "on");
    // `_commands` holds what still waits; the set with "1" has already left it. Without the
    // replacement the size would be 2.
    ASSERT_EQ(CommandQueue::_connectionInfo.at(kFolderLookupTcp)._commands.size(), 1u);
    lookup.ReplyArrived(kFolderLookupTcp);
    EXPECT_EQ(transport.SentTo(kFolderLookupTcp), "set {\"path\":\"/mix\",\"value\":{\"gain\":\"1\",\"mute\":\"off\"}}\n"
                                      "set {\"path\":\"/mix\",\"value\":{\"gain\":\"3\",\"mute\":\"on\"}}\n");
}

// Unlike SendMultiValue above, this sender keeps equal commands apart. Of three identical sets one
// goes out and two stay queued, while the reply passes them. There is no fixture here, so the test
// clears the shared queue itself before and after.
TEST(BuildSendMessageTest, RepliesGoAtOnceAndCommandsWaitWithoutMerging) {
    CommandQueue::_connectionInfo.clear();
    FakeTransport transport;
    Tarvinox::BuildSendMessage sender(&transport);
    MultiSetValue set(true);
    set.AddValue("/mix", "/mix", "gain", "1", nullptr, nullptr, false);
    sender.BuildAndSendMessage(kFolderLookupTcp, set, true);
    sender.BuildAndSendMessage(kFolderLookupTcp, set, true);
    sender.BuildAndSendMessage(kFolderLookupTcp, set, true);
    sender.BuildAndSendMessage(kFolderLookupTcp, set, false);
    EXPECT_EQ(transport.SentTo(kFolderLookupTcp),
              "set {\"path\":\"/mix\",\"value\":{\"gain\":\"1\"}}\n@set {\"path\":\"/mix\",\"value\":{\"gain\":\"1\"}}\n");
    EXPECT_EQ(CommandQueue::_connectionInfo.at(kFolderLookupTcp)._commands.size(), 2u);
    CommandQueue::_connectionInfo.clear();
}

}  // namespace
