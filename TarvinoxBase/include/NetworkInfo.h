#pragma once

#include <boost/asio/ip/address.hpp>
#include <string>
#include <vector>

#include "MacAddress.h"
#include "TarvinoxLoggable.h"

namespace Tarvinox {

/// One network endpoint: address (IPv4, or IPv6 with a scope), port, IPv4 mask and
/// gateway, MAC address and DHCP flag, each kept as a value and as text, plus IPv6 mask
/// and gateway bytes. A plain copyable value. Setters given a bad text return false, keep
/// the record unchanged and never throw.
class NetworkInfo : public TarvinoxLoggable {
public:
    /// Empty texts, Init() values, address IPv4 0.0.0.0.
    NetworkInfo();
    /// Init(), the DHCP flag, then SetIPAddress, SetPortNo, SetSubnetMask, SetGateway and
    /// SetMACAddress with the other arguments, in that order; a bad text leaves its field
    /// at the default.
    NetworkInfo(const boost::asio::ip::address& ip, unsigned short port,
                const std::string& subnetMask, const std::string& gateway, bool dhcpEnabled,
                const std::string& macAddress);
    NetworkInfo(const std::string& ip, unsigned short port, const std::string& subnetMask,
                const std::string& gateway, bool dhcpEnabled, const std::string& macAddress);
    NetworkInfo(const std::string& ip, unsigned short port);

    /// Values to their defaults (DHCP off; port, mask, gateway, MAC zero; IPv6 byte lists
    /// 16 zero bytes); the texts and the address stay.
    void Init();
    /// Clears everything: texts, friendly name, address (0.0.0.0), then Init().
    void Reset();

    /// Parses an IPv4 or IPv6 text ("fe80::1%eth0": an interface name or number as the
    /// scope, of letters, digits, ".", "_" and "-", at most 15) and keeps the text as given.
    /// On failure writes "Error while setting IP" at the error level and returns false.
    bool SetIPAddress(const std::string& text);
    /// Stores the address and its standard text.
    bool SetIPAddress(const boost::asio::ip::address& ip);
    boost::asio::ip::address GetIPAddress() const;
    /// The IPv4 address in host byte order; 0 for an IPv6 address.
    unsigned int GetIPv4address() const;
    std::string GetIPAddressStr() const;

    void SetPortNo(unsigned short port);
    /// Optional leading blanks, then decimal digits up to the first other character.
    /// False for a text without digits or a value above 65535; then nothing changes.
    bool SetPortNo(const std::string& text);
    /// Whether `text` is a port and nothing else: decimal digits alone, 1 to 65535.
    static bool IsPortNumber(const std::string& text);

    /// Mask and gateway in host byte order; the texts are dotted IPv4 addresses. A text
    /// that is not one returns false and changes nothing.
    bool SetSubnetMask(unsigned int mask);
    bool SetSubnetMask(const std::string& text);
    bool SetGateway(unsigned int gateway);
    bool SetGateway(const std::string& text);

    /// Sets the six bytes; the MAC text stays.
    bool SetMACAddress(const unsigned char mac[kMacLength]);
    /// Reads a MAC text with or without braces (see ParseMac); keeps the text after an
    /// opening brace. False, with nothing changed, for any other text.
    bool SetMACAddress(const std::string& text);
    /// "00-1a-2b-3c-4d-5e"
    std::string MACStr() const;
    /// "{00:1a:2b:3c:4d:5e}"
    std::string MacAddressToString() const;

    std::string FriendlyName() const;

    /// Replace the IPv6 byte lists with `length` bytes from `bytes`.
    void SetIPv6Address(unsigned int length, const unsigned char* bytes);
    void SetIPv6SubnetMask(unsigned int length, const unsigned char* bytes);
    void SetIPv6Gateway(unsigned int length, const unsigned char* bytes);

    /// The record as text, one field a line.
    std::string ToString() const;

    bool _dhcpEnabled;
    unsigned short _port;
    unsigned int _subnetMask;  ///< host byte order
    unsigned int _gateway;     ///< host byte order
    unsigned char _macAddress[kMacLength];
    std::string _friendlyName;
    std::string _ipAddressText;
    std::string _portText;
    std::string _subnetMaskText;
    std::string _gatewayText;
    std::string _macAddressText;
    boost::asio::ip::address _ipAddress;
    std::vector<unsigned char> _ipv6Address;
    std::vector<unsigned char> _ipv6SubnetMask;
    std::vector<unsigned char> _ipv6Gateway;

private:
    // The constructors' common tail: port, mask, gateway and MAC, in that order.
    void SetEndpoint(unsigned short port, const std::string& subnetMask,
                     const std::string& gateway, const std::string& macAddress);
};

}  // namespace Tarvinox
