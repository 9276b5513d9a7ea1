#include "OpenDatagramWords.h"

#include <algorithm>
#include <array>

#include "LowerCase.h"

namespace Tarvinox {

namespace {

const std::array<const char*, 14> kOpenWords = {
    "disco",  "goodbye",        "hello",     "bye",           "senddisco", "probe", "locate",
    "identify", "getconfig", "getdevicestate", "mute", "setlocate", "getpresetinfo", "setip",
};

// The words that need a connection (see the header for why).
const std::array<const char*, 16> kConnectionWords = {
    // transfers
    "putfile", "getfile", "block", "cancelputfile", "parametersync",
    // subscriptions, polls and the log, kept per sender; "sublog" streams the logged rows
    "subscribe", "unsubscribe", "subscribepoll", "unsubscribepoll", "poll", "subscribeevent", "unsubscribeevent",
    "sublog", "unsublog",
    // aliases, held per sender
    "addalias", "removealias",
};

/// Whether the word, without one leading "@" and in any case, is one of `words`.
template <std::size_t N>
bool IsOneOf(const std::array<const char*, N>& words, const std::string& word) {
    const std::string lower = LowerCase((!word.empty() && word[0] == '@') ? word.substr(1) : word);
    return std::any_of(words.begin(), words.end(), [&lower](const char* listed) { return lower == listed; });
}

}  // namespace

bool IsOpenDatagramWord(const std::string& word) {
    return IsOneOf(kOpenWords, word);
}

bool IsConnectionWord(const std::string& word) {
    return IsOneOf(kConnectionWords, word);
}

}  // namespace Tarvinox
