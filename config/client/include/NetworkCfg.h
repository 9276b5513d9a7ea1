#pragma once

// The network domain (sink "network"): the IPv4 settings of the two Ethernet interfaces,
// the host name and the system DNS settings. Every setter checks all its arguments before
// it changes anything.

#include <array>
#include <string>

#include "BaseCfgAPI.h"
#include "NetworkInterface.h"

class NetworkCfg : public BaseCfgAPI {
public:
    static constexpr int REFRESH_FAILED = -1001;
    static constexpr int PARSE_FAILED = -1002;
    static constexpr int BAD_HOSTNAME = -1003;
    static constexpr int BAD_IP = -1004;
    static constexpr int BAD_SUBNET = -1005;
    static constexpr int BAD_GATEWAY = -1006;
    static constexpr int NOT_IN_SUBNET = -1007;
    static constexpr int NAMESERVERS_FROM_DHCP = -1008;
    static constexpr int NO_NAMESERVER = -1009;
    static constexpr int BAD_NAMESERVER = -1010;
    static constexpr int SEARCH_FROM_DHCP = -1011;
    static constexpr int NO_SEARCH_DOMAIN = -1012;
    static constexpr int SEARCH_TOO_LONG = -1013;
    static constexpr int BAD_SEARCH_DOMAIN = -1014;
    static constexpr int BAD_INTERFACE = -1015;

    /// Number of cached name servers and search domains.
    static constexpr int NAMESERVER_COUNT = 3;
    static constexpr int SEARCH_DOMAIN_COUNT = 6;

    /// Registers "networks", "hostname" and "systemDns" and refreshes.
    explicit NetworkCfg(cmAPI* api);
    /// Sink name "network", no bus client, no properties.
    NetworkCfg();
    ~NetworkCfg() override;

    int buildCommand(std::string& out) override;
    /// 0, or -1002 when the reply is no JSON object.
    int parseCommand(std::string reply) override;
    /// The base refresh, then the caches. 6, or -1001.
    int refresh() override;

    /// Fills the name-server and search-domain caches from "systemDns". Always 0.
    int getDNSConfig();
    /// Fills the host-name cache from "hostname". Always 0.
    int getHostnameConfig();
    /// The cached host name.
    std::string getHostname();
    /// A new array of NAMESERVER_COUNT cached name servers; release it with delete[].
    std::string* getDNSNameservers();
    /// A new array of SEARCH_DOMAIN_COUNT cached search domains; release it with delete[].
    std::string* getDNSSearchList();
    /// Member of the first enabled entry of "networks" for `ifname`; empty when none.
    std::string getMode(const std::string ifname);
    std::string getIP(const std::string ifname);
    std::string getSubnet(const std::string ifname);
    std::string getGateway(const std::string ifname);

    /// Static addressing for "eth0" or "eth1"; the result of sendSet, or -1015, -1004 to -1007.
    int setStatic(const std::string ip, const std::string subnet, const std::string gateway,
                  const std::string ifname);
    /// DHCP for "eth0" or "eth1"; the result of sendSet, or -1015.
    int setDHCP(const std::string ifname);
    /// Puts `iface` into "networks" (replacing the entries of its name) and merges the DNS
    /// settings; sends nothing.
    void setInterface(const NetworkInterface& iface);
    /// Switches the second entry of "networks", when there is one, off at once and at boot,
    /// and sends in every case. The result of sendSet.
    int downInterface();
    /// The result of sendSet, or -1003 for a name that is no valid host name.
    int setHostname(const std::string name);
    /// Static name servers, taken up to the first empty one. The result of sendSet, or
    /// -1008 to -1010.
    int setDNSNameservers(const std::string ns1, const std::string ns2, const std::string ns3);
    /// Static search domains, taken up to the first empty one. The result of sendSet, or
    /// -1011 to -1014.
    int setDNSSearch(const std::string d1, const std::string d2, const std::string d3,
                     const std::string d4, const std::string d5, const std::string d6);
    /// Number of enabled DHCP interfaces when there is one; 0 for enabled static
    /// interfaces only; -1 when no interface is enabled.
    int determineDNSprecedence();
    /// Adjusts "systemDns" to the interface list.
    void mergeDNS();

private:
    /// Member `key` of the first enabled entry for `ifname`, as text.
    std::string interfaceValue(const std::string& ifname, const char* key);
    /// The "systemDns" property, made an object when it is none.
    Json::Value& systemDns();

    std::array<std::string, NAMESERVER_COUNT> _nameservers;
    std::array<std::string, SEARCH_DOMAIN_COUNT> _searchDomains;
    std::string _hostname;
};
