/*
 * Holds the interface, hostname and DNS settings in `_properties`, checks changes to them and
 * sends them through BaseCfgAPI. A refresh loads the properties and then copies the DNS lists and
 * the hostname into members, which their getters read; interface getters search the networks list
 * directly. Setters check their input, edit `_properties` and finish with sendSet. An interface
 * change also runs mergeDNS before sending, because the DNS settings depend on whether an enabled
 * interface uses DHCP.
 */
#include "NetworkCfg.h"

#include <algorithm>

#include "CfgStatus.h"
#include "ConfigConstants.h"
#include "GlobalUtility.h"
#include "JsonText.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("NetworkCfg");

const char* const kSink = "network";
const char* const kFirstInterface = "eth0";
const char* const kSecondInterface = "eth1";
const char* const kModeStatic = "static";
const char* const kModeDhcp = "dhcp";
const char* const kMode = "mode";
const char* const kServers = "servers";
const char* const kSearch = "search";
const char* const kInterface = "interface";
const char* const kEnable = "enable";
const char* const kOnBoot = "onBoot";
const char* const kDefaultSearchDomain = "local.domain";

// All six search domains together must stay below this many characters.
constexpr size_t kSearchListLimit = 256;

bool isKnownInterface(const std::string& ifname) {
    return ifname == kFirstInterface || ifname == kSecondInterface;
}

// jsoncpp compares the type as well as the value, so a number 1 or a text "true" does not count as
// enabled, and neither does a missing member.
bool isEnabled(const Json::Value& entry) {
    return jsonMember(entry, kEnable) == Json::Value(true);
}

}  // namespace

// Creates the three properties as null values before the first refresh. If that refresh fails, the
// object still comes into being, and the failure is only logged.
NetworkCfg::NetworkCfg(cmAPI* api) : BaseCfgAPI(api, kSink) {
    logger.zqInfo("***NetworkCfg::NetworkCfg***");
    for (const std::string& key : {KEY_NETWORKS, KEY_HOSTNAME, KEY_SYSTEM_DNS}) {
        _properties[key] = Json::Value();
    }
    if (refresh() != CfgStatus::REFRESHED) logger.zqError("Error during initialization");
}

NetworkCfg::NetworkCfg() : BaseCfgAPI(kSink) {}

NetworkCfg::~NetworkCfg() = default;

int NetworkCfg::buildCommand(std::string& out) {
    return buildSetFromProps(out);
}

int NetworkCfg::parseCommand(std::string reply) {
    if (parse(reply) != CfgStatus::OK) {
        logger.zqError("NetworkCfg::parseCommand error - failed to parse.");
        return PARSE_FAILED;
    }
    return CfgStatus::OK;
}

// The member copies are renewed after the base class has loaded the properties. When loading
// fails, the method returns earlier and the copies keep their former values.
int NetworkCfg::refresh() {
    if (BaseCfgAPI::refresh() != CfgStatus::REFRESHED) return REFRESH_FAILED;
    if (getDNSConfig() != CfgStatus::OK || getHostnameConfig() != CfgStatus::OK) {
        return REFRESH_FAILED;
    }
    return CfgStatus::REFRESHED;
}

// Copies both lists into fixed arrays. Positions the lists do not have are set to an empty text,
// so a shorter list leaves no old entries behind: two stored servers give two texts and an empty
// third. A property that is no object empties both arrays.
int NetworkCfg::getDNSConfig() {
    const Json::Value& dns = _properties[KEY_SYSTEM_DNS];
    const Json::Value& search = jsonMember(dns, kSearch);
    const Json::Value& servers = jsonMember(dns, kServers);
    for (int i = 0; i < SEARCH_DOMAIN_COUNT; ++i) {
        _searchDomains[i] = search.isArray() && search.isValidIndex(i) ? jsonText(search[i]) : "";
    }
    for (int i = 0; i < NAMESERVER_COUNT; ++i) {
        _nameservers[i] = servers.isArray() && servers.isValidIndex(i) ? jsonText(servers[i]) : "";
    }
    return CfgStatus::OK;
}

int NetworkCfg::getHostnameConfig() {
    _hostname = propertyText(KEY_HOSTNAME);
    return CfgStatus::OK;
}

std::string NetworkCfg::getHostname() {
    return _hostname;
}

// Returns a new array of NAMESERVER_COUNT texts, unused places being empty. The caller owns it and
// must release it with delete[].
std::string* NetworkCfg::getDNSNameservers() {
    std::string* copy = new std::string[NAMESERVER_COUNT];
    std::copy(_nameservers.begin(), _nameservers.end(), copy);
    return copy;
}

// Same ownership as for the nameservers: the caller releases the SEARCH_DOMAIN_COUNT texts with
// delete[].
std::string* NetworkCfg::getDNSSearchList() {
    std::string* copy = new std::string[SEARCH_DOMAIN_COUNT];
    std::copy(_searchDomains.begin(), _searchDomains.end(), copy);
    return copy;
}

std::string NetworkCfg::getMode(const std::string ifname) {
    return interfaceValue(ifname, kMode);
}

std::string NetworkCfg::getIP(const std::string ifname) {
    return interfaceValue(ifname, "ip");
}

std::string NetworkCfg::getSubnet(const std::string ifname) {
    return interfaceValue(ifname, "subnet");
}

std::string NetworkCfg::getGateway(const std::string ifname) {
    return interfaceValue(ifname, "gateway");
}

// Only an enabled entry answers. A disabled interface gives the same empty text as an unknown one,
// so callers cannot tell the two apart from this result.
std::string NetworkCfg::interfaceValue(const std::string& ifname, const char* key) {
    for (const Json::Value& entry : _properties[KEY_NETWORKS]) {
        if (jsonText(jsonMember(entry, kInterface)) == ifname && isEnabled(entry)) {
            return jsonText(jsonMember(entry, key));
        }
    }
    return "";
}

int NetworkCfg::setStatic(const std::string ip, const std::string subnet,
                          const std::string gateway, const std::string ifname) {
    logger.zqInfo("NetworkCfg::setStatic");
    if (!isKnownInterface(ifname)) {
        logger.zqError("NetworkCfg::setStatic Interface must be set to eth0 or eth1. Interface "
                       "provided: %s",
                       ifname.c_str());
        return BAD_INTERFACE;
    }
    if (GlobalUtility::validateIPV4(ip) != GlobalUtility::IPV4_VALID) {
        logger.zqError("NetworkCfg::setStatic failed. Bad IP format");
        return BAD_IP;
    }
    if (GlobalUtility::validSubnetMask(subnet) != GlobalUtility::MASK_VALID) {
        logger.zqError("NetworkCfg::setStatic failed. Bad subnet format");
        return BAD_SUBNET;
    }
    if (GlobalUtility::validateIPV4(gateway) != GlobalUtility::IPV4_VALID) {
        logger.zqError("NetworkCfg::setStatic failed. Bad gateway format");
        return BAD_GATEWAY;
    }
    // Compares the addresses under the mask, so it comes after all three have passed their own
    // format checks.
    if (GlobalUtility::IPInRange(ip, subnet, gateway) == GlobalUtility::NOT_IN_RANGE) {
        logger.zqError(
            "NetworkCfg::setStatic failed. The IP and gateway was not in the subnet mask range.");
        return NOT_IN_SUBNET;
    }
    NetworkInterface iface(ifname.c_str(), kModeStatic);
    iface.setStaticValues(ip, subnet, gateway);
    // Updates the networks list and the DNS settings together; the sendSet that follows then sends
    // a matching pair.
    setInterface(iface);
    return sendSet();
}

int NetworkCfg::setDHCP(const std::string ifname) {
    logger.zqInfo("NetworkCfg::setDHCP");
    if (!isKnownInterface(ifname)) {
        logger.zqError("NetworkCfg::setDHCP Interface must be set to eth0 or eth1. Interface "
                       "provided: %s",
                       ifname.c_str());
        return BAD_INTERFACE;
    }
    setInterface(NetworkInterface(ifname.c_str(), kModeDhcp));
    return sendSet();
}

// Replaces the entry of the same name or appends a new one, and leaves the sending to the caller.
// The old entry is replaced as a whole, so whatever toJSON does not write is lost.
void NetworkCfg::setInterface(const NetworkInterface& iface) {
    Json::Value& networks = _properties[KEY_NETWORKS];
    if (!networks.isArray()) networks = Json::Value(Json::arrayValue);
    const std::string name = iface.getName();
    bool replaced = false;
    for (Json::Value& entry : networks) {
        if (jsonText(jsonMember(entry, kInterface)) == name) {
            entry = iface.toJSON();
            replaced = true;
        }
    }
    if (!replaced) networks.append(iface.toJSON());
    // Has to come after the list is changed, since it counts the modes of the enabled interfaces
    // in it.
    mergeDNS();
}

int NetworkCfg::downInterface() {
    Json::Value& networks = _properties[KEY_NETWORKS];
    // Works on the second entry by its position. The size is checked first because indexing past
    // the end of a jsoncpp array would add an element, and the type because setting a member on a
    // text or number throws.
    if (networks.isArray() && networks.size() > 1 && networks[1].isObject()) {
        networks[1][kEnable] = false;
        networks[1][kOnBoot] = false;
    }
    return sendSet();
}

int NetworkCfg::setHostname(const std::string name) {
    logger.zqInfo("NetworkCfg::setHostname");
    if (!GlobalUtility::validateHostname(name)) {
        logger.zqError("NetworkCfg::setHostname could not validate hostname.");
        return BAD_HOSTNAME;
    }
    // The property changes here, while `_hostname` changes in getHostnameConfig; getHostname
    // therefore gives the earlier name until that has run.
    _properties[KEY_HOSTNAME] = name;
    return sendSet();
}

int NetworkCfg::setDNSNameservers(const std::string ns1, const std::string ns2,
                                  const std::string ns3) {
    logger.zqInfo("NetworkCfg::setDNS");
    // Only a positive result, meaning DHCP on an enabled interface, refuses the change. With no
    // enabled interface the result is -1 and the nameservers can still be set.
    if (determineDNSprecedence() > 0) {
        logger.zqError("NetworkCfg::setDNSNameservers At least one interface is configured for "
                       "dhcp. DHCP will overwrite any static dns nameservers set.");
        return NAMESERVERS_FROM_DHCP;
    }
    if (ns1.empty()) {
        logger.zqError("NetworkCfg::setDNSNameservers at least one DNS nameserver must be "
                       "provided. Cannot be empty");
        return NO_NAMESERVER;
    }
    Json::Value servers(Json::arrayValue);
    const std::string given[] = {ns1, ns2, ns3};
    // The first empty text ends the list, so a third server after an empty second one is not used.
    // `given` has three places, and NAMESERVER_COUNT must not grow beyond them.
    for (int i = 0; i < NAMESERVER_COUNT && !given[i].empty(); ++i) {
        if (GlobalUtility::validateIPV4(given[i]) != GlobalUtility::IPV4_VALID) {
            logger.zqError("NetworkCfg::setDNSNameservers parameter %d is invalid %s", i + 1,
                           given[i].c_str());
            return BAD_NAMESERVER;
        }
        servers.append(given[i]);
    }
    // Looks at the copy made by the last getDNSConfig. The warning does not hold back the change.
    if (_searchDomains[0] == kDefaultSearchDomain) {
        logger.zqWarn("NetworkCfg::setDNS Don't forget to set your DNS Search domains.");
    }
    // Stored only once every server in the list has passed; a bad one returns earlier and leaves
    // the former list in place.
    systemDns()[kServers] = servers;
    return sendSet();
}

int NetworkCfg::setDNSSearch(const std::string d1, const std::string d2, const std::string d3,
                             const std::string d4, const std::string d5, const std::string d6) {
    logger.zqInfo("NetworkCfg::setDNSSearch");
    if (determineDNSprecedence() > 0) {
        logger.zqError("NetworkCfg::setDNSSearch At least one interface is configured for dhcp. "
                       "DHCP will overwrite any static dns search domains set.");
        return SEARCH_FROM_DHCP;
    }
    if (d1.empty()) {
        logger.zqError("NetworkCfg::setDNSSearch At least one DNS Search domain must be "
                       "provided. Cannot be empty");
        return NO_SEARCH_DOMAIN;
    }
    std::string given[] = {d1, d2, d3, d4, d5, d6};
    size_t total = 0;
    // All six texts count, even those behind an empty one that the loop below will not reach. A
    // total of 255 passes and 256 is refused; separators are not counted.
    for (const std::string& domain : given) total += domain.size();
    if (total >= kSearchListLimit) {
        logger.zqError("NetworkCfg::setDNSSearch Total character count for all 6 domains must be "
                       "less than 256 characters.");
        return SEARCH_TOO_LONG;
    }
    Json::Value search(Json::arrayValue);
    // Stops at the first empty domain, as setDNSNameservers does. `given` has six places, which
    // limits SEARCH_DOMAIN_COUNT.
    for (int i = 0; i < SEARCH_DOMAIN_COUNT && !given[i].empty(); ++i) {
        if (!GlobalUtility::validateDomain(given[i])) {
            logger.zqError("NetworkCfg::setDNSSearch parameter %d is invalid %s", i + 1,
                           given[i].c_str());
            return BAD_SEARCH_DOMAIN;
        }
        search.append(given[i]);
    }
    if (_nameservers[0] == HOSTNAME_LOOPBACK_IP && _nameservers[1].empty() &&
        _nameservers[2].empty()) {
        logger.zqWarn("NetworkCfg::setDNSSearch Don't forget to set your DNS nameservers.");
    }
    systemDns()[kSearch] = search;
    return sendSet();
}

// Returns the number of enabled DHCP interfaces, 0 when the enabled ones all have another mode,
// and -1 when none is enabled or the list is empty. An enabled static eth0 beside an enabled DHCP
// eth1 gives 1; with eth1 disabled it gives 0. Callers rely on the sign.
int NetworkCfg::determineDNSprecedence() {
    const Json::Value& networks = _properties[KEY_NETWORKS];
    if (!networks.isArray() || networks.empty()) return -1;
    int dhcp = 0;
    int fixed = 0;
    for (const Json::Value& entry : networks) {
        if (!isEnabled(entry)) continue;
        if (jsonText(jsonMember(entry, kMode)) == kModeDhcp) {
            ++dhcp;
        } else {
            ++fixed;
        }
    }
    if (dhcp > 0) return dhcp;
    return fixed == 0 ? -1 : 0;
}

// Brings the DNS mode and lists in line with the interfaces. With no enabled interface, or with
// DHCP on one, the lists are emptied; with static interfaces they are kept, unless the stored mode
// was DHCP until now. Nothing is sent here.
void NetworkCfg::mergeDNS() {
    const int precedence = determineDNSprecedence();
    Json::Value& dns = systemDns();
    if (precedence < 0) {
        logger.zqWarn("NetworkCfg::mergeDNS No interfaces configured");
        dns[kSearch] = Json::Value(Json::arrayValue);
        dns[kServers] = Json::Value(Json::arrayValue);
        dns[kMode] = "";
        return;
    }
    if (precedence > 0) {
        logger.zqInfo("NetworkCfg::mergeDNS DNS are set to dhcp");
        dns[kMode] = kModeDhcp;
        dns[kSearch] = Json::Value(Json::arrayValue);
        dns[kServers] = Json::Value(Json::arrayValue);
        return;
    }
    // The stored mode still describes the time before this change, so it must be read before the
    // last line overwrites it. Going from DHCP to static empties the lists; going from static to
    // static keeps them.
    if (jsonText(dns[kMode]) == kModeDhcp) {
        logger.zqInfo("NetworkCfg::mergeDNS Resetting DNS settings.");
        dns[kSearch] = Json::Value(Json::arrayValue);
        dns[kServers] = Json::Value(Json::arrayValue);
    }
    if (!dns[kSearch].isArray() || dns[kSearch].empty()) {
        logger.zqWarn("NetworkCfg::mergeDNS DNS search list has not been set. Make sure to set "
                      "dns search list");
    }
    if (!dns[kServers].isArray() || dns[kServers].empty()) {
        logger.zqWarn("NetworkCfg::mergeDNS DNS nameservers has not been set. Make sure to set "
                      "dns nameservers");
    }
    dns[kMode] = kModeStatic;
}

// Gives write access to the DNS property. A value that is no object, such as the null set by the
// constructor, is replaced by an empty object, so callers can set members on it. The reference
// points into `_properties`, and changes through it are part of the next set.
Json::Value& NetworkCfg::systemDns() {
    Json::Value& dns = _properties[KEY_SYSTEM_DNS];
    if (!dns.isObject()) dns = Json::Value(Json::objectValue);
    return dns;
}
