/*
 * Holds one network endpoint's settings, the main ones both as a value and as text. Setters that
 * take text parse it before they store anything, so a refused text leaves the earlier value and
 * its text in place. IPv4 masks and gateways are kept in host byte order, while the IPv6 fields
 * are plain byte lists stored without a check. Constructors set everything to its empty state
 * first and then go through the same setters.
 */
#include "NetworkInfo.h"

#include <boost/asio/error.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace Tarvinox {

namespace {

constexpr size_t kIPv6Length = 16;
constexpr unsigned long kHighestPort = 65535;

std::string DottedText(unsigned int value) {
    return std::to_string((value >> 24) & 0xff) + "." + std::to_string((value >> 16) & 0xff) +
           "." + std::to_string((value >> 8) & 0xff) + "." + std::to_string(value & 0xff);
}

bool HasNul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

/// The longest interface name (IFNAMSIZ less its NUL).
constexpr size_t kMaxInterfaceName = 15;

/// Whether an address text's scope, if it has one, is an interface name or number: what a
/// text names beside its address is no more than that.
bool HasPlainScope(const std::string& text) {
    // "fe80::1%eth0" passes, while "fe80::1%" and "fe80::1%a b" do not. A text without a scope
    // passes here whatever it holds, and is left to the address parser.
    const size_t percent = text.find('%');
    if (percent == std::string::npos) return true;
    const std::string scope = text.substr(percent + 1);
    return !scope.empty() && scope.size() <= kMaxInterfaceName &&
           std::all_of(scope.begin(), scope.end(), [](char c) {
               // The cast matters, as isalnum is undefined for the negative values a plain char
               // may have.
               return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
           });
}

// A strict dotted IPv4 text ("a.b.c.d", decimal) as a host-order value.
bool ParseDotted(const std::string& text, unsigned int& value) {
    if (HasNul(text)) return false;
    boost::system::error_code error;
    const boost::asio::ip::address_v4 address = boost::asio::ip::make_address_v4(text, error);
    if (error) return false;
    value = address.to_uint();
    return true;
}

// Null `bytes` empties the list whatever the length. Otherwise the list takes the caller's length,
// so its size need not stay at the kIPv6Length zeros that Init gives it.
void AssignBytes(std::vector<unsigned char>& list, unsigned int length, const unsigned char* bytes) {
    if (bytes == nullptr)
        list.clear();
    else
        list.assign(bytes, bytes + length);
}

}  // namespace

NetworkInfo::NetworkInfo() {
    Init();
}

// The default constructor runs first because the setters below may refuse their text and leave
// their members untouched; those then hold zeros rather than indeterminate values.
NetworkInfo::NetworkInfo(const boost::asio::ip::address& ip, unsigned short port,
                         const std::string& subnetMask, const std::string& gateway,
                         bool dhcpEnabled, const std::string& macAddress)
    : NetworkInfo() {
    _dhcpEnabled = dhcpEnabled;
    SetIPAddress(ip);
    SetEndpoint(port, subnetMask, gateway, macAddress);
}

NetworkInfo::NetworkInfo(const std::string& ip, unsigned short port, const std::string& subnetMask,
                         const std::string& gateway, bool dhcpEnabled,
                         const std::string& macAddress)
    : NetworkInfo() {
    _dhcpEnabled = dhcpEnabled;
    SetIPAddress(ip);
    SetEndpoint(port, subnetMask, gateway, macAddress);
}

NetworkInfo::NetworkInfo(const std::string& ip, unsigned short port) : NetworkInfo() {
    SetIPAddress(ip);
    SetPortNo(port);
}

// The setters' results are dropped, so a constructor does not report a bad mask, gateway or MAC
// text: the field just stays zero and its text empty.
void NetworkInfo::SetEndpoint(unsigned short port, const std::string& subnetMask,
                              const std::string& gateway, const std::string& macAddress) {
    SetPortNo(port);
    SetSubnetMask(subnetMask);
    SetGateway(gateway);
    SetMACAddress(macAddress);
}

// Covers the plain members and the IPv6 lists only. The texts and the IP address start empty
// through their own constructors, and Reset clears them itself before it calls this.
void NetworkInfo::Init() {
    _dhcpEnabled = false;
    _port = 0;
    _subnetMask = 0;
    _gateway = 0;
    std::memset(_macAddress, 0, sizeof _macAddress);
    _ipv6Address.assign(kIPv6Length, 0);
    _ipv6SubnetMask.assign(kIPv6Length, 0);
    _ipv6Gateway.assign(kIPv6Length, 0);
}

void NetworkInfo::Reset() {
    _friendlyName.clear();
    _ipAddressText.clear();
    _portText.clear();
    _subnetMaskText.clear();
    _gatewayText.clear();
    _macAddressText.clear();
    _ipAddress = boost::asio::ip::address();
    Init();
}

bool NetworkInfo::SetIPAddress(const std::string& text) {
    boost::system::error_code error;
    boost::asio::ip::address ip;
    // The parser stops at a NUL, so a text holding one would be kept with a tail the
    // address does not have, and it takes any text as a scope: neither is an address.
    if (HasNul(text) || !HasPlainScope(text))
        error = boost::asio::error::invalid_argument;
    else
        ip = boost::asio::ip::make_address(text, error);
    if (error) {
        LogWithDetail(_log, TarvinoxLog::kError, "Error while setting IP", error.message().c_str());
        return false;
    }
    _ipAddress = ip;
    // The text is kept as it was given, not in the parser's own form: "FE80::1" comes back from
    // GetIPAddressStr in capitals.
    _ipAddressText = text;
    return true;
}

bool NetworkInfo::SetIPAddress(const boost::asio::ip::address& ip) {
    std::string text;
    // Formatting may throw, so it is done before either member changes; the address and its text
    // stay a matching pair on failure.
    try {
        text = ip.to_string();
    } catch (const boost::system::system_error& e) {
        LogWithDetail(_log, TarvinoxLog::kError, "Error while setting IP", e.what());
        return false;
    }
    _ipAddress = ip;
    _ipAddressText = text;
    return true;
}

boost::asio::ip::address NetworkInfo::GetIPAddress() const {
    return _ipAddress;
}

unsigned int NetworkInfo::GetIPv4address() const {
    // The family is asked first because to_v4 throws for an IPv6 address. A result of 0 therefore
    // means either an IPv6 address or 0.0.0.0.
    return _ipAddress.is_v4() ? _ipAddress.to_v4().to_uint() : 0;
}

std::string NetworkInfo::GetIPAddressStr() const {
    return _ipAddressText;
}

void NetworkInfo::SetPortNo(unsigned short port) {
    _port = port;
    _portText = std::to_string(port);
}

// Leading white space is skipped but stays in the stored text: " 80" sets port 80 and keeps " 80".
// Port 0 is accepted here, unlike in IsPortNumber.
bool NetworkInfo::SetPortNo(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    unsigned long value = 0;
    size_t digits = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at, ++digits) {
        value = value * 10 + static_cast<unsigned long>(text[at] - '0');
        // Checked after each digit, so `value` never goes above 655359 (65535 * 10 + 9) and cannot
        // overflow, however long the text is.
        if (value > kHighestPort) return false;
    }
    // Refuses an empty or blank text, and one whose first other character is no digit.
    if (digits == 0) return false;
    _port = static_cast<unsigned short>(value);
    _portText = text;
    return true;
}

bool NetworkInfo::IsPortNumber(const std::string& text) {
    // The limit of five characters keeps stoul from throwing for a number out of range. It counts
    // leading zeros too: "00080" passes as 80, "000080" does not.
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        })) {
        return false;
    }
    const unsigned long value = std::stoul(text);
    return value >= 1 && value <= kHighestPort;
}

// Takes a host-order value and derives the text from it, so this form cannot fail.
bool NetworkInfo::SetSubnetMask(unsigned int mask) {
    _subnetMask = mask;
    _subnetMaskText = DottedText(mask);
    return true;
}

bool NetworkInfo::SetSubnetMask(const std::string& text) {
    unsigned int value = 0;
    if (!ParseDotted(text, value)) return false;
    _subnetMask = value;
    _subnetMaskText = text;
    return true;
}

bool NetworkInfo::SetGateway(unsigned int gateway) {
    _gateway = gateway;
    _gatewayText = DottedText(gateway);
    return true;
}

bool NetworkInfo::SetGateway(const std::string& text) {
    unsigned int value = 0;
    if (!ParseDotted(text, value)) return false;
    _gateway = value;
    _gatewayText = text;
    return true;
}

// The array parameter is really a pointer, so the caller must make sure that kMacLength bytes can
// be read there.
bool NetworkInfo::SetMACAddress(const unsigned char mac[kMacLength]) {
    std::memcpy(_macAddress, mac, kMacLength);
    return true;
}

bool NetworkInfo::SetMACAddress(const std::string& text) {
    // Parsing straight into the member is fine, since ParseMac writes its output only on success.
    // Braces are allowed but not needed.
    if (!ParseMac(text, _macAddress, false)) return false;
    _macAddressText = !text.empty() && text.front() == '{' ? text.substr(1) : text;
    return true;
}

// Built from the bytes, not from the stored text, so the form is the same whichever setter was
// used.
std::string NetworkInfo::MACStr() const {
    return FormatMac(_macAddress, '-', false, false);
}

std::string NetworkInfo::MacAddressToString() const {
    return FormatMac(_macAddress, ':', true, false);
}

std::string NetworkInfo::FriendlyName() const {
    return _friendlyName;
}

void NetworkInfo::SetIPv6Address(unsigned int length, const unsigned char* bytes) {
    AssignBytes(_ipv6Address, length, bytes);
}

void NetworkInfo::SetIPv6SubnetMask(unsigned int length, const unsigned char* bytes) {
    AssignBytes(_ipv6SubnetMask, length, bytes);
}

void NetworkInfo::SetIPv6Gateway(unsigned int length, const unsigned char* bytes) {
    AssignBytes(_ipv6Gateway, length, bytes);
}

// The IP address is shown as its stored text, the port, mask and gateway from their numbers. After
// a reset the address line is thus blank, while the mask reads 0.0.0.0.
std::string NetworkInfo::ToString() const {
    std::string text = "NetworkInfo:\n";
    text += "\tDhcpEnabled: ";
    text += _dhcpEnabled ? "true\n" : "false\n";
    text += "\tMacAddress: " + MacAddressToString() + "\n";
    text += "\tIP Address: " + _ipAddressText;
    text += "\n\tPort No: " + std::to_string(_port);
    text += "\n\tSubnet mask: " + DottedText(_subnetMask);
    text += "\n\tGateway: " + DottedText(_gateway) + "\n";
    return text;
}

}  // namespace Tarvinox
