/*
 * Looks up an interface's default gateway in the text of the kernel's routing table, which the
 * caller has read. Lines that are too short or malformed are skipped, not reported.
 */
#include "RouteTable.h"

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <sstream>

namespace {

// Eight digits of four bits fill a uint32_t exactly, so the shifts in readAddress() lose nothing.
constexpr size_t kAddressDigits = 8;

// A column of eight hexadecimal digits.
bool readAddress(const std::string& text, uint32_t& value) {
    if (text.size() != kAddressDigits) return false;
    value = 0;
    for (const char c : text) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else
            return false;
        value = value << 4 | digit;
    }
    return true;
}

}  // namespace

std::string RouteTable::defaultGateway(const std::string& tableText, const std::string& name) {
    std::istringstream lines(tableText);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        std::istringstream columns(line);
        std::string iface, destinationText, gatewayText;
        // The whole name must match: a route of "eth0.100" is not one of "eth0".
        if (!(columns >> iface >> destinationText >> gatewayText) || iface != name) continue;
        uint32_t destination = 0;
        uint32_t gateway = 0;
        if (!readAddress(destinationText, destination) || destination != 0 ||
            !readAddress(gatewayText, gateway))
            continue;
        // The kernel prints the address as the number its bytes make in memory, which is
        // what in_addr holds.
        in_addr address;
        // No htonl() here, as it would reverse the bytes: on a little-endian machine "0101A8C0"
        // lies in memory as C0 A8 01 01, which is 192.168.1.1.
        address.s_addr = gateway;
        char shown[INET_ADDRSTRLEN];
        return inet_ntop(AF_INET, &address, shown, sizeof shown);
    }
    return "";
}
