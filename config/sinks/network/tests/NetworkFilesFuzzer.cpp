// The readers of the resolver file and the routing table take any bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include <json/value.h>

#include "ResolverFile.h"
#include "RouteTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value out(Json::objectValue);
    ResolverFile::read(text, out);
    RouteTable::defaultGateway(text, "eth0");
    return 0;
}
