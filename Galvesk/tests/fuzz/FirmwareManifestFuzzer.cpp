// Reads firmware manifests of any bytes: whatever the types of their members, the reader
// never throws and never ends the program.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FWUPDTInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FWUPDTInfo info(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
