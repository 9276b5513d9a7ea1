// Feeds peer texts to the endpoint record's text setters and the MAC parser.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MacAddress.h"
#include "NetworkInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Tarvinox::NetworkInfo info;
    info.SetIPAddress(text);
    info.SetPortNo(text);
    info.SetSubnetMask(text);
    info.SetGateway(text);
    info.SetMACAddress(text);
    info.ToString();

    uint8_t mac[kMacLength];
    for (bool braces : {false, true}) {
        if (!ParseMac(text, mac, braces)) continue;
        uint8_t again[kMacLength];
        if (!ParseMac(FormatMac(mac, ':', braces, false), again, braces)) abort();
        if (std::memcmp(mac, again, kMacLength) != 0) abort();
    }
    return 0;
}
