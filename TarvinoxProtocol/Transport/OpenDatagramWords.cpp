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

}  // namespace

bool IsOpenDatagramWord(const std::string& word) {
    const std::string lower = LowerCase((!word.empty() && word[0] == '@') ? word.substr(1) : word);
    return std::any_of(kOpenWords.begin(), kOpenWords.end(),
                       [&lower](const char* open) { return lower == open; });
}

}  // namespace Tarvinox
