#include "OpenDatagramWords.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Tarvinox {

namespace {

const std::array<const char*, 14> kOpenWords = {
    "disco",  "goodbye",        "hello",     "bye",           "senddisco", "probe", "locate",
    "identify", "getconfig", "getdevicestate", "mute", "setlocate", "getpresetinfo", "setip",
};

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool IsOpenDatagramWord(const std::string& word) {
    std::string lower = (!word.empty() && word[0] == '@') ? word.substr(1) : word;
    std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
    return std::any_of(kOpenWords.begin(), kOpenWords.end(),
                       [&lower](const char* open) { return lower == open; });
}

}  // namespace Tarvinox
