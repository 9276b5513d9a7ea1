/*
 * Checks how the two block receivers collect announced bytes and decide when a block is complete.
 * The text receiver works by lines: it completes at the first line end where the announced size
 * has been reached, so a block can be longer than announced. The binary receiver stops at the
 * exact count. Both return how many bytes they took, and the caller keeps the rest for whatever
 * follows the block.
 */
#include <gtest/gtest.h>

#include <json/value.h>

#include <string>
#include <vector>

#include "BinaryBlockReceiver.h"
#include "JsonParam.h"
#include "TextBlockReceiver.h"

namespace {

using Tarvinox::BinaryBlockReceiver;
using Tarvinox::TextBlockReceiver;

/// Feeds `stream` in pieces of `chunk` bytes until the receiver completes; returns what
/// it left over.
std::string FeedText(TextBlockReceiver& receiver, const std::string& stream, size_t chunk) {
    // New bytes are cut from the stream only when pending is empty, so bytes the receiver did not
    // take are offered again first. A chunk of 0, or a receiver that takes nothing while
    // incomplete, would loop forever.
    std::string rest = stream;
    std::string pending;
    size_t pos = 0;
    while (!receiver.IsComplete() && (pos < rest.size() || !pending.empty())) {
        if (pending.empty()) {
            pending = rest.substr(pos, chunk);
            pos += pending.size();
        }
        const size_t taken = receiver.ReceiveRawLine(pending.data(), pending.size());
        pending.erase(0, taken);
    }
    return pending + rest.substr(pos);
}

TEST(TextBlockReceiver, JsonId) {
    TextBlockReceiver receiver(nullptr, 10);
    EXPECT_FALSE(receiver.IsJSON());
    receiver.SetIsJSON(true);
    EXPECT_TRUE(receiver.IsJSON());
    const struct {
        Json::Value id;
        const char* text;
    } cases[] = {{Json::Value(12), "12"},   {Json::Value("abc"), "abc"}, {Json::Value(), ""},
                 {Json::Value(true), ""},   {Json::Value(Json::arrayValue), ""},
                 {Json::Value(Json::objectValue), ""}, {Json::Value(-3), "-3"}};
    // One receiver serves all cases, so each call must also replace the id before it. Strings and
    // integers become text; null, booleans, arrays and objects give an empty id.
    for (const auto& c : cases) {
        receiver.SetJSONID(c.id);
        EXPECT_EQ(receiver.GetJSONID(), c.text);
    }
    receiver.SetJSONID(Json::Value("first"));
    receiver.SetJSONID(Json::Value("second"));
    EXPECT_EQ(receiver.GetJSONID(), "second");
    receiver.SetJSONID(Json::Value());
    EXPECT_EQ(receiver.GetJSONID(), "");
}

TEST(TextBlockReceiver, RawLines) {
    // Line ends between lines count towards the size, but the one that closes the block is not
    // stored: "line1\nline2" is 5 + 1 + 5 = 11 bytes. A CR is dropped only directly before the LF.
    const struct {
        uint64_t size;
        std::string stream;
        std::string block;
        std::string rest;
    } cases[] = {
        {5, "hello\nTextBlock {\"Marker\":\"End\"}\n", "hello", "TextBlock {\"Marker\":\"End\"}\n"},
        {5, "hello\r\nnext\n", "hello", "next\n"},
        {11, "line1\nline2\nmore\n", "line1\nline2", "more\n"},
        {3, "hello world\nx\n", "hello world", "x\n"},  // overshoot within the line stays
        {6, "a\n\nbcd\nrest\n", "a\n\nbcd", "rest\n"},
        {3, "a\rb\r\nc", "a\rb", "c"},
    };
    for (const auto& c : cases) {
        // Every piece length is tried, so each stream is also split between CR and LF and in the
        // middle of the closing line.
        for (size_t chunk = 1; chunk <= c.stream.size(); ++chunk) {
            TextBlockReceiver receiver(nullptr, c.size);
            const std::string rest = FeedText(receiver, c.stream, chunk);
            EXPECT_TRUE(receiver.IsComplete()) << c.stream << " chunk " << chunk;
            EXPECT_EQ(receiver.GetTextBlock(), c.block) << c.stream << " chunk " << chunk;
            EXPECT_EQ(rest, c.rest) << c.stream << " chunk " << chunk;
            EXPECT_EQ(receiver.ReceiveRawLine("x\n", 2), 0u);
        }
    }
}

TEST(TextBlockReceiver, OpenLineIsNotComplete) {
    TextBlockReceiver receiver(nullptr, 3);
    EXPECT_EQ(receiver.ReceiveRawLine("abcdef", 6), 6u);
    EXPECT_FALSE(receiver.IsComplete());  // completes only at a line end
    EXPECT_EQ(receiver.ReceiveRawLine("\n", 1), 1u);
    EXPECT_TRUE(receiver.IsComplete());
    EXPECT_EQ(receiver.GetTextBlock(), "abcdef");
    // The announced size stays 3 although the block holds 6 bytes.
    EXPECT_EQ(receiver.GetRawTextSize(), 3u);
}

TEST(TextBlockReceiver, OverlongLineIsCut) {
    const size_t limit = Tarvinox::JsonParam::kMaxLineLength;
    TextBlockReceiver receiver(nullptr, limit + 10);
    const std::string piece(65536, 'y');
    // The receiver reports every piece as taken although it stores no more than limit bytes of the
    // line. Otherwise the caller would keep offering the same bytes.
    for (size_t sent = 0; sent < 3 * limit; sent += piece.size()) {
        ASSERT_EQ(receiver.ReceiveRawLine(piece.data(), piece.size()), piece.size());
    }
    EXPECT_EQ(receiver.GetTextBlock().size(), limit);
    // One call takes at most one line, here the CR and LF, and leaves "z\n". The block is then
    // still short of limit + 10.
    EXPECT_EQ(receiver.ReceiveRawLine("\r\nz\n", 4), 2u);  // the cut line keeps no CR handling
    EXPECT_FALSE(receiver.IsComplete());
    EXPECT_EQ(receiver.ReceiveRawLine("z\n", 2), 2u);
    EXPECT_EQ(receiver.ReceiveRawLine(std::string(20, 'q').c_str(), 20), 20u);
    EXPECT_EQ(receiver.ReceiveRawLine("\n", 1), 1u);
    EXPECT_TRUE(receiver.IsComplete());
    // The cut line, two inner line ends, the "z" and 20 "q" make limit + 23, past the announced
    // limit + 10.
    EXPECT_EQ(receiver.GetTextBlock().size(), limit + 2 + 1 + 20);
}

TEST(BinaryBlockReceiver, TakesOnlyTheAnnouncedBytes) {
    BinaryBlockReceiver receiver(nullptr, 10);
    const std::vector<uint8_t> bytes(15, 7);
    EXPECT_FALSE(receiver.IsComplete());
    EXPECT_EQ(receiver.Receive(bytes.data(), 4), 4u);
    EXPECT_FALSE(receiver.IsComplete());
    // 4 of the 10 bytes are already in, so 6 of these 15 are taken and 9 stay with the caller.
    EXPECT_EQ(receiver.Receive(bytes.data(), bytes.size()), 6u);  // the rest goes back to line mode
    EXPECT_TRUE(receiver.IsComplete());
    EXPECT_EQ(receiver.GetBinaryBlock().size(), 10u);
    EXPECT_EQ(receiver.Receive(bytes.data(), bytes.size()), 0u);
    EXPECT_EQ(receiver.GetRawBinarySize(), 10u);
}

}  // namespace
