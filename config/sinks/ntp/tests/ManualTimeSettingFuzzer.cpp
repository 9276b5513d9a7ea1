// The reader of a clock setting's date and time takes any bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ManualTimeSetting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string date;
    std::string time;
    if (ManualTimeSetting::read(std::string(reinterpret_cast<const char*>(data), size), date, time) &&
        (date.size() != 10 || time.size() != 8))
        __builtin_trap();
    return 0;
}
