// Runs the settings-file tokenisers, trimmers and the date reader over arbitrary lines, and
// reads each as a log line whose kind must stay short and printable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "DateTimeCheck.h"
#include "LineRate.h"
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
    const std::string kind = LineRate::KindOf(std::string(reinterpret_cast<const char*>(data), size));
    if (kind.size() > 48) abort();
    for (char c : kind) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) abort();
    }
    return 0;
}
