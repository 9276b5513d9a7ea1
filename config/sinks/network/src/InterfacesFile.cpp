#include "InterfacesFile.h"

#include "GlobalUtility.h"
#include "SinkValue.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("NetworkConfigSink");

const char* const kInterface = "interface";
const char* const kMode = "mode";
const char* const kEnable = "enable";
const char* const kOnBoot = "onBoot";
const char* const kRevision = "revision";
const char* const kIp = "ip";
const char* const kSubnet = "subnet";
const char* const kGateway = "gateway";
const char* const kIpv6Revision = "v6";

/// Longest interface name the kernel takes (IFNAMSIZ less its NUL).
constexpr size_t kMaxInterfaceName = 15;
constexpr unsigned kMaxPrefix6 = 128;

bool isInterfaceName(const std::string& name) {
    if (name.empty() || name.size() > kMaxInterfaceName) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && (i == 0 || (c != '_' && c != '.' && c != '-'))) return false;
    }
    return true;
}

bool isIpv6(const std::string& text) {
    return SinkValue::isPlain(text) &&
           GlobalUtility::validateIPV6(text) == GlobalUtility::IPV6_VALID;
}

bool isIpv4(const std::string& text) {
    return SinkValue::isPlain(text) &&
           GlobalUtility::validateIPV4(text) == GlobalUtility::IPV4_VALID;
}

bool isPrefix6(const std::string& text) {
    return GlobalUtility::isDecimalInRange(text, 0, kMaxPrefix6);
}

bool isIpv6Entry(const Json::Value& entry) {
    return SinkValue::text(entry, kRevision) == kIpv6Revision;
}

std::string staticProblem(const Json::Value& entry) {
    const std::string ip = SinkValue::text(entry, kIp);
    const std::string subnet = SinkValue::text(entry, kSubnet);
    const std::string gateway = SinkValue::text(entry, kGateway);
    if (isIpv6Entry(entry)) {
        if (!isIpv6(ip)) return "the address is not an IPv6 address";
        if (!isPrefix6(subnet)) return "the netmask is not an IPv6 prefix length";
        if (!gateway.empty() && !isIpv6(gateway)) return "the gateway is not an IPv6 address";
        return "";
    }
    if (!isIpv4(ip)) return "the address is not an IPv4 address";
    if (!SinkValue::isPlain(subnet) ||
        GlobalUtility::validSubnetMask(subnet) != GlobalUtility::MASK_VALID)
        return "the netmask is not a contiguous IPv4 mask";
    if (!gateway.empty() && !isIpv4(gateway)) return "the gateway is not an IPv4 address";
    return "";
}

}  // namespace

std::string InterfacesFile::loopback() {
    return "auto lo\niface lo inet loopback\n\n\n";
}

std::string InterfacesFile::problem(const Json::Value& entry) {
    if (!isInterfaceName(SinkValue::text(entry, kInterface)))
        return "the interface name is not a network interface name";
    const std::string mode = SinkValue::text(entry, kMode);
    if (mode == MODE_STATIC) return staticProblem(entry);
    if (mode == MODE_DHCP) return "";
    return "the mode is neither static nor dhcp";
}

std::string InterfacesFile::stanza(const Json::Value& entry) {
    const std::string name = SinkValue::text(entry, kInterface);
    const bool isStatic = SinkValue::text(entry, kMode) == MODE_STATIC;
    if (entry.isMember(kEnable) && entry[kEnable].isBool() && !entry[kEnable].asBool()) {
        logger.zqInfo(isStatic ? "Omitting writing to file for static interface %s"
                               : "Omitting writing to file for dhcp interface %s",
                      name.c_str());
        return "";
    }
    std::string text;
    if (SinkValue::isTrue(entry, kOnBoot)) text += "auto " + name + "\n";
    text += "iface " + name + (isIpv6Entry(entry) ? " inet6" : " inet") +
            (isStatic ? " static\n" : " dhcp\n");
    if (isStatic) {
        text += "\taddress " + SinkValue::text(entry, kIp) + "\n";
        text += "\tnetmask " + SinkValue::text(entry, kSubnet) + "\n";
        // ifupdown refuses the whole file over an option without a value, so a static
        // interface without a gateway gets no gateway line.
        const std::string gateway = SinkValue::text(entry, kGateway);
        if (!gateway.empty()) text += "\tgateway " + gateway + "\n";
    }
    return text + "\n";
}
