// Exec command texts against the installed command schema: any byte string must give a
// verdict, never a crash.

#include <cstddef>
#include <cstdint>
#include <string>

#include "SchemaCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    SchemaCheck::check(ZQ_FUZZ_SCHEMA, text.c_str());
    return 0;
}
