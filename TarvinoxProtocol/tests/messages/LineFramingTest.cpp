/*
 * Tests how received bytes are cut into lines of a command word and an optional JSON value, and
 * how the words of such a line are read. The first tests drive JsonParam::parse directly with one
 * context per line, through FrameFirstLine(). The later ones go through TarvinoxProtocol with a
 * LineRecorder, which keeps a parse state for each connection and records the accepted lines. A
 * stream caller has to offer the unconsumed rest again, since one call takes at most one line,
 * while a datagram ends its line by itself. Rejected and empty lines are consumed without being
 * recorded.
 */
#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>

#include <string>
#include <vector>

#include "JsonParam.h"
#include "LineRecorder.h"

namespace {

using messagestest::LineRecorder;
using messagestest::ReceivedLine;
using Tarvinox::JsonParam;

// The context after the first line, with the number of characters it took, line end included.
struct Framed {
    JsonParam::Context context;
    size_t consumed = 0;
};

/// Frames the first line of `text`, handed over in pieces of `chunk` characters (0: at
/// once), as the framing sees them: each piece is offered until the line is complete.
Framed FrameFirstLine(const std::string& text, size_t chunk = 0) {
    Framed framed;
    // An empty text gets a step of 1, which keeps chunk above zero.
    if (chunk == 0) chunk = text.size() ? text.size() : 1;
    for (size_t pos = 0; pos < text.size() && !framed.context.complete; pos += chunk) {
        const size_t size = std::min(chunk, text.size() - pos);
        const size_t n = JsonParam::parse(text.data() + pos, size, framed.context);
        framed.consumed += n;
        // An open line must take its whole piece, because the loop moves on by chunk and would
        // skip whatever was left.
        if (!framed.context.complete && n != size) ADD_FAILURE() << "open line left input unconsumed";
        if (framed.context.complete) break;
    }
    return framed;
}

// One input with the expected result of its first line. For a rejected line the last three fields
// stay empty and are not compared.
struct LineCase {
    std::string text;
    uint32_t reason;       // 0: accepted
    size_t consumed;       // of the first line
    std::string command;
    std::string json;
    std::string line;
};

// A line break inside an array or object belongs to the value, but inside a string it ends the
// line: "cmd "a", break, "b"" is malformed after 7 characters, and the rest would start a new
// line. Other rejected lines are also consumed up to and including their line break. The word runs
// to the first blank, so "get{"a":1}" is all word and has no JSON. In "cmd 01" the value is 0 and
// the 1 is trailing text.
std::vector<LineCase> LineCases() {
    // The longest word accepted: 256 characters plus " {}" and the line break consume 260. With
    // one more character the line is malformed. The cases with a NUL pass their length, as the
    // literal alone would end there.
    const std::string word256(256, 'w');
    return {
        {"get {\"path\":\"/a\"}\n", 0, 18, "get", "{\"path\":\"/a\"}", "get {\"path\":\"/a\"}"},
        {"get{\"a\":1}\n", 0, 11, "get{\"a\":1}", "", "get{\"a\":1}"},
        {"ping\n", 0, 5, "ping", "", "ping"},
        {"ping\r\n", 0, 6, "ping", "", "ping"},
        {"ping \t\r\n", 0, 8, "ping", "", "ping"},
        {"  \t get {}  \r\nnext\n", 0, 14, "get", "{}", "get {}"},
        {"cmd {\"a\":\n1}\n", 0, 13, "cmd", "{\"a\":\n1}", "cmd {\"a\":\n1}"},
        {"cmd [\n1,\n2\n]\r\n", 0, 14, "cmd", "[\n1,\n2\n]", "cmd [\n1,\n2\n]"},
        {"cmd 12\n", 0, 7, "cmd", "12", "cmd 12"},
        {"cmd \"abc\" \n", 0, 11, "cmd", "\"abc\"", "cmd \"abc\""},
        {"cmd /a/b\n", JsonParam::Malformed, 9, "", "", ""},
        {"cmd 1 2\n", JsonParam::TrailingText, 8, "", "", ""},
        {"cmd truex\n", JsonParam::TrailingText, 10, "", "", ""},
        {"cmd 01\n", JsonParam::TrailingText, 7, "", "", ""},
        {"cmd [01]\n", JsonParam::Malformed, 9, "", "", ""},
        {"cmd {\"a\":1}}\n", JsonParam::TrailingText, 13, "", "", ""},
        {"   \n", JsonParam::EmptyLine, 4, "", "", ""},
        {"\n", JsonParam::EmptyLine, 1, "", "", ""},
        {"\r\n", JsonParam::EmptyLine, 2, "", "", ""},
        {"cmd \"a\nb\"\n", JsonParam::Malformed, 7, "", "", ""},
        {std::string("cm\0d {}\nx\n", 10), JsonParam::Malformed, 8, "", "", ""},
        {std::string("\0\n", 2), JsonParam::Malformed, 2, "", "", ""},
        {std::string("cmd {} \0\n", 9), JsonParam::Malformed, 9, "", "", ""},
        {std::string("cmd \0 {}\n", 9), JsonParam::Malformed, 9, "", "", ""},
        {std::string("cmd {\"a\":\"\0\"}\n", 14), JsonParam::Malformed, 14, "", "", ""},
        {std::string("cmd 1\0\n", 7), JsonParam::Malformed, 7, "", "", ""},
        {word256 + " {}\n", 0, 260, word256, "{}", word256 + " {}"},
        {word256 + "w {}\n", JsonParam::Malformed, 261, "", "", ""},
    };
}

void CheckCase(const LineCase& c, const Framed& framed, const std::string& how) {
    const JsonParam::Context& context = framed.context;
    const std::string label = "[" + c.text + "] " + how;
    // A failed assertion leaves only this function, so the caller goes on with the next cut.
    ASSERT_TRUE(context.complete) << label;
    EXPECT_EQ(context.state, JsonParam::Done) << label;
    EXPECT_EQ(framed.consumed, c.consumed) << label;
    EXPECT_EQ(context.rejectReason, c.reason) << label;
    EXPECT_EQ(context.accepted, c.reason == 0) << label;
    // A rejected line has no word, JSON or text to compare.
    if (c.reason != 0) return;
    EXPECT_EQ(context.command, c.command) << label;
    EXPECT_EQ(context.jsonText(), c.json) << label;
    EXPECT_EQ(context.line, c.line) << label;
    // Framing alone keeps the JSON as text and leaves the parameters unfilled.
    EXPECT_TRUE(context.parameters.empty()) << label;
}

TEST(JsonParam, LinesWholeByteByByteAndInPieces) {
    for (const LineCase& c : LineCases()) {
        CheckCase(c, FrameFirstLine(c.text), "whole");
        // Cuts may fall between "\r" and "\n", inside an escape or within the blanks; the result
        // and the count must not depend on them.
        for (size_t chunk = 1; chunk < c.text.size(); ++chunk) {
            CheckCase(c, FrameFirstLine(c.text, chunk), "chunk " + std::to_string(chunk));
        }
    }
}

TEST(JsonParam, LineLengthLimit) {
    const size_t limit = JsonParam::kMaxLineLength;
    // "cmd " + a JSON string filling the line exactly.
    const std::string fits = "cmd \"" + std::string(limit - 6, 'x') + "\"";
    ASSERT_EQ(fits.size(), limit);
    // Whole, in pieces of 65536 and in pieces of 1000, so that the limit can be met within a piece
    // or across several.
    for (const size_t chunk : {size_t(0), size_t(65536), size_t(1000)}) {
        const Framed ok = FrameFirstLine(fits + "\n", chunk);
        EXPECT_EQ(ok.context.rejectReason, 0u) << chunk;
        EXPECT_EQ(ok.context.line.size(), limit);

        // One character more than the limit, before the line break.
        const std::string over = "cmd \"" + std::string(limit - 5, 'x') + "\"\n";
        const Framed rejected = FrameFirstLine(over, chunk);
        EXPECT_EQ(rejected.context.rejectReason, JsonParam::Malformed) << chunk;
        // The rejected line is still read to its line break, so that the next one starts in the
        // right place.
        EXPECT_EQ(rejected.consumed, over.size());
        // What was collected before the limit was passed is dropped as well.
        EXPECT_TRUE(rejected.context.line.empty());
        EXPECT_TRUE(rejected.context.jsonText().empty());
    }
    // Blanks count too.
    const Framed blanks = FrameFirstLine("cmd {}" + std::string(limit, ' ') + "\n");
    EXPECT_EQ(blanks.context.rejectReason, JsonParam::Malformed);
    const Framed wordBlanks = FrameFirstLine("cmd" + std::string(limit, '\t') + "{}\n");
    EXPECT_EQ(wordBlanks.context.rejectReason, JsonParam::Malformed);
}

// The framing applies the depth limit of the validator: kMaxDepth brackets pass, one more makes
// the line malformed.
TEST(JsonParam, NestingLimit) {
    const unsigned int limit = Tarvinox::JsonValidate::kMaxDepth;
    const Framed deep = FrameFirstLine("cmd " + std::string(limit, '[') + std::string(limit, ']') + "\n");
    EXPECT_EQ(deep.context.rejectReason, 0u);
    const Framed deeper = FrameFirstLine("cmd " + std::string(limit + 1, '[') + std::string(limit + 1, ']') + "\n");
    EXPECT_EQ(deeper.context.rejectReason, JsonParam::Malformed);
}

// Covers input that stops without a line break. A word alone or a number is finished only by
// endOfData(), since more characters could have followed; an open object or string becomes
// malformed.
TEST(JsonParam, EndOfDataEndsTheLine) {
    const struct {
        const char* text;
        uint32_t reason;
        const char* command;
        const char* json;
    } cases[] = {
        {"ping", 0, "ping", ""},
        {"get {\"a\":1}", 0, "get", "{\"a\":1}"},
        {"cmd 12", 0, "cmd", "12"},
        {"cmd {\"a\":", JsonParam::Malformed, "", ""},
        {"cmd \"abc", JsonParam::Malformed, "", ""},
        {"   ", JsonParam::EmptyLine, "", ""},
        {"", JsonParam::EmptyLine, "", ""},
    };
    for (const auto& c : cases) {
        const std::string text = c.text;
        JsonParam::Context context;
        // parse() has to come first and take everything; endOfData() then decides on the state it
        // left, even when the text was empty.
        EXPECT_EQ(JsonParam::parse(text.data(), text.size(), context), text.size()) << text;
        JsonParam::endOfData(context);
        EXPECT_TRUE(context.complete) << text;
        EXPECT_EQ(context.count, text.size()) << text;
        EXPECT_EQ(context.rejectReason, c.reason) << text;
        if (c.reason != 0) continue;
        EXPECT_EQ(context.command, c.command) << text;
        EXPECT_EQ(context.jsonText(), c.json) << text;
    }
}

// A TCP connection: the stream in arbitrary packets, the unconsumed rest offered again.
std::vector<ReceivedLine> FeedPackets(const std::vector<std::string>& packets) {
    LineRecorder recorder;
    std::string pending;
    for (const std::string& packet : packets) {
        pending += packet;
        while (!pending.empty()) {
            Tarvinox::IOstrelSignals::Packet p;
            p.connection = &recorder;
            p.isReliable = true;
            // One call handles one line at most, so a packet with several lines goes round this
            // loop once for each.
            p.data.assign(pending.begin(), pending.end());
            recorder.ReceiveMessage(p);
            EXPECT_GT(p.result, 0);
            // Without this return a call that consumed nothing would repeat forever.
            if (p.result <= 0) return {};
            pending.erase(0, static_cast<size_t>(p.result));
        }
    }
    return recorder.lines;
}

TEST(TarvinoxProtocol, StreamSplitAnywhere) {
    const std::string stream =
        "a {}\n"
        "b [1,\"x\"]\n"
        "\n"
        "  c\r\n"
        "bad 1 2\n"
        "d {\"k\":\n\"v\"}\n"
        "e \"q\"\n";
    // The stream in one packet serves as the reference for the cuts below. Of its seven lines the
    // empty one and "bad 1 2" are dropped, which leaves five.
    const std::vector<ReceivedLine> expected = FeedPackets({stream});
    ASSERT_EQ(expected.size(), 5u);
    const std::vector<std::vector<std::string>> words = {
        {"a", "{}"}, {"b", "1", "x"}, {"c"}, {"d", "{\"k\":\n\"v\"}"}, {"e", "\"q\""}};
    // An array gives one word per element, so b has three words, while an object or a lone string
    // stays one word in its JSON form.
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i].words, words[i]) << i;
    EXPECT_EQ(expected[3].text, "d {\"k\":\n\"v\"}");

    std::vector<std::string> bytes;
    for (const char c : stream) bytes.emplace_back(1, c);
    EXPECT_EQ(FeedPackets(bytes), expected);
    // Three packets cut at i and j. With j equal to i the middle one is empty and causes no call.
    // j moves in steps of 3, which keeps the number of runs down.
    for (size_t i = 1; i < stream.size(); ++i) {
        for (size_t j = i; j < stream.size(); j += 3) {
            EXPECT_EQ(FeedPackets({stream.substr(0, i), stream.substr(i, j - i), stream.substr(j)}), expected)
                << i << " " << j;
        }
    }
}

TEST(TarvinoxProtocol, OneLinePerCall) {
    LineRecorder recorder;
    Tarvinox::IOstrelSignals::Packet packet;
    packet.connection = &recorder;
    packet.isReliable = true;
    const std::string data = "get {\"path\":\"/a\"}\nping\n";
    packet.data.assign(data.begin(), data.end());
    recorder.ReceiveMessage(packet);
    // The first line has 17 characters and its line break. "ping" is not touched and remains for
    // the caller to offer again.
    EXPECT_EQ(packet.result, 18);
    ASSERT_EQ(recorder.lines.size(), 1u);
    EXPECT_EQ(recorder.lines[0].command, "get");
    EXPECT_EQ(recorder.lines[0].json, "{\"path\":\"/a\"}");
    EXPECT_EQ(recorder.lines[0].text, "get {\"path\":\"/a\"}");
    EXPECT_TRUE(recorder.lines[0].reliable);
    EXPECT_EQ(recorder.Pending(&recorder), nullptr);  // the state is gone after the line

    const std::string open = "get {\"pa";
    packet.data.assign(open.begin(), open.end());
    recorder.ReceiveMessage(packet);
    // An unfinished line is consumed in full, all 8 characters, so the caller keeps nothing and
    // the parse state holds the half line.
    EXPECT_EQ(packet.result, static_cast<int32_t>(open.size()));
    ASSERT_NE(recorder.Pending(&recorder), nullptr);
    // The word is known as soon as the blank after it has been read, before the JSON is complete.
    EXPECT_EQ(recorder.Pending(&recorder)->command, "get");
}

// States are found by the connection pointer, so the addresses of two plain ints are enough to
// tell the streams apart. The halves arrive interleaved, and a shared state would mix "1}" into
// the array of the other line.
TEST(TarvinoxProtocol, ConnectionsKeepTheirOwnHalfLines) {
    LineRecorder recorder;
    int first = 0;
    int second = 0;
    EXPECT_TRUE(recorder.FeedStream(&first, "one {\"a\":"));
    EXPECT_TRUE(recorder.FeedStream(&second, "two [1"));
    EXPECT_TRUE(recorder.FeedStream(&first, "1}\n"));
    EXPECT_TRUE(recorder.FeedStream(&second, "]\n"));
    ASSERT_EQ(recorder.lines.size(), 2u);
    EXPECT_EQ(recorder.lines[0].connection, &first);
    EXPECT_EQ(recorder.lines[0].text, "one {\"a\":1}");
    EXPECT_EQ(recorder.lines[1].connection, &second);
    EXPECT_EQ(recorder.lines[1].words, (std::vector<std::string>{"two", "1"}));
}

// The end of a datagram ends its line, so "ping" and "num 12" are accepted without a line break,
// and no state is left for the next datagram.
TEST(TarvinoxProtocol, Datagrams) {
    LineRecorder recorder;
    int socket = 0;
    const boost::asio::ip::udp::endpoint from(boost::asio::ip::make_address("10.99.0.2"), 5000);
    EXPECT_EQ(recorder.FeedDatagram(&socket, "ping", from), 4);
    // All 26 characters count as consumed, yet only the first line, 16 of them, is delivered:
    // "second" is missing from the four recorded lines.
    EXPECT_EQ(recorder.FeedDatagram(&socket, "disco {\"a\":\"1\"}\nsecond {}\n"), 26);
    EXPECT_EQ(recorder.FeedDatagram(&socket, "num 12"), 6);
    EXPECT_EQ(recorder.FeedDatagram(&socket, "half {\"a\":"), 10);  // dropped, not kept
    EXPECT_EQ(recorder.Pending(&socket), nullptr);
    EXPECT_EQ(recorder.FeedDatagram(&socket, "1}"), 2);  // a fresh line, not the rest of the last
    ASSERT_EQ(recorder.lines.size(), 4u);
    EXPECT_EQ(recorder.lines[0].command, "ping");
    EXPECT_FALSE(recorder.lines[0].reliable);
    EXPECT_EQ(recorder.lines[0].sender, from);
    EXPECT_EQ(recorder.lines[1].words, (std::vector<std::string>{"disco", "{\"a\":\"1\"}"}));
    EXPECT_EQ(recorder.lines[2].json, "12");
    // Read as a command word: had the state of "half" been kept, this text would have completed
    // its object.
    EXPECT_EQ(recorder.lines[3].command, "1}");
    EXPECT_EQ(recorder.Pending(&socket), nullptr);
}

// Sends 40 pieces of 65536 characters, 2621440 in all, without a line break. The excess must be
// consumed, or FeedStream() would report failure, but not stored.
TEST(TarvinoxProtocol, EndlessLinesStayBounded) {
    LineRecorder recorder;
    int connection = 0;
    const std::string piece(65536, 'x');
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(recorder.FeedStream(&connection, piece));
        const JsonParam::Context* pending = recorder.Pending(&connection);
        ASSERT_NE(pending, nullptr);
        EXPECT_LE(pending->command.size(), JsonParam::kMaxWordLength);
        EXPECT_LE(pending->line.size(), JsonParam::kMaxWordLength);
    }
    // The line break ends the overlong line, which is not recorded, and reading resumes normally
    // with the next one.
    EXPECT_TRUE(recorder.FeedStream(&connection, "\nafter {}\n"));
    ASSERT_EQ(recorder.lines.size(), 1u);
    EXPECT_EQ(recorder.lines[0].command, "after");

    // The same with an open JSON string, where the bound is that of the line and not of the word.
    int other = 0;
    ASSERT_TRUE(recorder.FeedStream(&other, "cmd \""));
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(recorder.FeedStream(&other, piece));
        EXPECT_LE(recorder.Pending(&other)->jsonText().size(), JsonParam::kMaxLineLength);
    }
    // The rejection is already set while the line is still open; its end has yet to be found.
    EXPECT_EQ(recorder.Pending(&other)->rejectReason, JsonParam::Malformed);
    EXPECT_TRUE(recorder.FeedStream(&other, "\"\nok\n"));
    ASSERT_EQ(recorder.lines.size(), 2u);
    EXPECT_EQ(recorder.lines[1].command, "ok");
}

// An array of strings and numbers is spread into words, with strings unescaped. One element of
// another kind, such as true, null or an object, keeps the whole array as a single word. Numbers
// are written anew, so 3e2 becomes "300.0", and an empty array adds no word.
TEST(TarvinoxParser, Words) {
    const struct {
        const char* parameters;
        std::vector<std::string> words;
    } cases[] = {
        {"", {"ping"}},
        {" [\"a\",5]", {"ping", "a", "5"}},
        {" {\"x\":1}", {"ping", "{\"x\":1}"}},
        {" [{\"x\":1}]", {"ping", "[{\"x\":1}]"}},
        {" \"abc\"", {"ping", "\"abc\""}},
        {" [\"abc\"]", {"ping", "abc"}},
        {" [\"say \\\"hi\\\"\",\"caf\\u00e9\"]", {"ping", "say \"hi\"", "caf\xc3\xa9"}},
        {" [1.5, -2, 3e2]", {"ping", "1.5", "-2", "300.0"}},
        {" []", {"ping"}},
        {" [true]", {"ping", "[true]"}},
        {" [null,\"a\"]", {"ping", "[null,\"a\"]"}},
        {" 7", {"ping", "7"}},
    };
    for (const auto& c : cases) {
        // A new recorder for each case, so that lines holds just the line under test.
        LineRecorder recorder;
        ASSERT_TRUE(recorder.FeedStream(&recorder, std::string("ping") + c.parameters + "\n"));
        ASSERT_EQ(recorder.lines.size(), 1u) << c.parameters;
        EXPECT_EQ(recorder.lines[0].words, c.words) << c.parameters;
    }
}

// Nothing was received on this connection, so there is no line to read from. ParseLine() does not
// fall back on its text argument, and it clears the words already there instead of appending to
// them.
TEST(TarvinoxParser, NoParseStateNoWords) {
    LineRecorder recorder;
    Tarvinox::TarvinoxParser parser(&recorder, &recorder);
    std::vector<std::string> words{"stale"};
    parser.ParseLine("ignored", words, -1);
    EXPECT_TRUE(words.empty());
    EXPECT_EQ(parser.SpecialChar(), '/');
    EXPECT_EQ(parser.Separator(), ' ');
}

TEST(TarvinoxProtocolDeathTest, NeedsAnOwner) {
    // Unlike LineRecorder, it never sets a context owner, so the first packet must stop at the
    // assertion.
    struct Orphan : Tarvinox::TarvinoxProtocol {
        void MessageReceived(void*, bool, const std::string&, const boost::asio::ip::udp::endpoint&) override {}
        void BinaryReceived(void*, const std::vector<uint8_t>&) override {}
    } orphan;
    Tarvinox::IOstrelSignals::Packet packet;
    // The call runs in a child process, which has to die with this text in its error output; the
    // test itself goes on.
    EXPECT_DEATH(orphan.ReceiveMessage(packet), "_connectionContextOwner != NULL");
}

}  // namespace
