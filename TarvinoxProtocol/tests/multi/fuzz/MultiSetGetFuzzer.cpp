// Reads arbitrary text as the parameters of every multi-value word, in both directions,
// and checks what a reader may rely on: a refusal always says why, what was read writes a
// line of valid JSON, and a "get" or "set" reply written from it reads back.
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "MultiTestSupport.h"

namespace {

void Check(const char* word, bool isCommand, const std::string& text) {
    multitest::WordMessage message(word, true);
    std::string error;
    if (!message.FromNetworkFormat(isCommand, text, error) && error.empty()) abort();

    const std::string line = message.ToNetworkFormat(isCommand);
    Json::Value written;
    if (!Tarvinox::Message::ParseJson(line.substr(line.find(' ') + 1), written, error)) abort();

    if (std::strcmp(word, "get") == 0 || std::strcmp(word, "set") == 0) {
        multitest::WordMessage back(word, true);
        if (!back.FromNetworkFormat(false, message.ToNetworkFormat(false), error)) abort();
    }

    const std::unique_ptr<Tarvinox::Message> copy(message.Clone());
    if (copy) copy->Compare(message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* word : {"get", "set", "subscribe", "unsubscribe", "publish"}) {
        Check(word, true, text);
        Check(word, false, text);
    }
    return 0;
}
