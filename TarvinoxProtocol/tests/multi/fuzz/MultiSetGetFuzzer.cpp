// Reads arbitrary text as the parameters of a multi-value word, as a command or a reply,
// and checks what a reader may rely on: a refusal always says why, what was read writes a
// line of valid JSON (byte for byte the line a JSON tree of it writes), and a "get" or
// "set" reply written from it reads back. A plain text (objects, arrays, null and plain
// strings) must read as the same text read through the JSON tree.
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "LineRefused.h"
#include "MultiTestSupport.h"
#include "PlainJson.h"

namespace {

void Check(const char* word, bool isCommand, const std::string& text) {
    multitest::WordMessage message(word, true);
    std::string error;
    if (!message.FromNetworkFormat(isCommand, text, error) && error.empty()) abort();

    const std::string line = message.ToNetworkFormat(isCommand);
    if (line != multitest::TreeLine(message, isCommand) || message.ToNetworkFormat(!isCommand) !=
                                                            multitest::TreeLine(message, !isCommand)) {
        abort();
    }
    Json::Value written;
    if (!Tarvinox::Message::ParseJson(line.substr(line.find(' ') + 1), written, error)) abort();

    if (std::strcmp(word, "get") == 0 || std::strcmp(word, "set") == 0) {
        multitest::WordMessage back(word, true);
        if (!back.FromNetworkFormat(false, message.ToNetworkFormat(false), error)) abort();
    }

    const std::unique_ptr<Tarvinox::Message> copy(message.Clone());
    if (copy) copy->Compare(message);
}

/// When `text` is plain (objects, arrays, null and plain strings, read without a tree),
/// the same text with one more member that only the tree reads, in its first object, must
/// read alike.
void CheckPlainAsTree(const char* word, bool isCommand, const std::string& text) {
    Tarvinox::PlainJson plain;
    if (!plain.Read(text)) return;
    // The first "{" outside a string (plain strings hold no escaped quote), from where the
    // value begins; an empty object is left as it is.
    std::size_t open = text.find_first_of("{[");
    for (bool inString = false; open < text.size() && (inString || text[open] != '{'); ++open) {
        if (text[open] == '"') inString = !inString;
    }
    if (open >= text.size() || text.find_first_not_of(" \t\r\n", open + 1) == text.find('}', open + 1)) return;
    std::string tree = text;
    tree.insert(open + 1, "\"x\":0,");
    multitest::WordMessage plainRead(word, true);
    multitest::WordMessage through(word, true);
    std::string plainError;
    std::string treeError;
    bool plainResult = false;
    bool treeResult = false;
    bool plainRefused = false;
    bool treeRefused = false;
    try {
        plainResult = plainRead.FromNetworkFormat(isCommand, text, plainError);
    } catch (const Tarvinox::LineRefused&) {
        plainRefused = true;
    }
    try {
        treeResult = through.FromNetworkFormat(isCommand, tree, treeError);
    } catch (const Tarvinox::LineRefused&) {
        treeRefused = true;
    }
    if (plainResult != treeResult || plainRefused != treeRefused || plainError != treeError ||
        multitest::Entries(plainRead) != multitest::Entries(through)) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the word and the direction, the rest is the parameter text.
    if (size == 0) return 0;
    static const char* const kWords[] = {"get", "set", "subscribe", "unsubscribe", "publish"};
    const char* word = kWords[(data[0] >> 1) % 5];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    Check(word, (data[0] & 1) == 0, text);
    CheckPlainAsTree(word, (data[0] & 1) == 0, text);
    return 0;
}
