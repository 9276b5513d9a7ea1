// Runs the settings-file tokenisers, trimmers and the date reader over arbitrary lines.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

#include "DateTimeCheck.h"
#include "TextHelpers.h"

namespace {

void Tokenise(const uint8_t* data, size_t size, char* (*tokenise)(char*, const char*, const char*, char**)) {
    std::vector<char> line(data, data + size);
    line.push_back('\0');
    char* next = nullptr;
    for (char* token = tokenise(line.data(), " \t", " =", &next); token != nullptr;
         token = tokenise(nullptr, " \t", " =", &next))
        strrtrim(strltrim(token));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Tokenise(data, size, strtokq);
    Tokenise(data, size, strtokx);
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    struct tm result;
    long when = 0;
    datetimecheck(&result, &when, text.data());
    return 0;
}
