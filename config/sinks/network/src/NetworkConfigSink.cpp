/*
 * Applies changes of the host name, the interface list and the DNS settings, and reports live
 * values for the last two. A change handler gets the stored document and the new value, checks the
 * value, writes the system file where one is due, and updates the stored document last, so a
 * failed write leaves it as it was. The DNS handlers read the stored interface list through
 * determineDNS(), so a change of both must store the interfaces first if DNS is to follow them.
 * Interface changes also share a process-wide lock, held while the interfaces are down.
 */
#include "NetworkConfigSink.h"

#include <arpa/inet.h>
#include <exception>
#include <ifaddrs.h>
#include <mutex>
#include <netinet/in.h>
#include <string>

#include "AtomicFileWriter.h"
#include "CommandRunner.h"
#include "ConfigConstants.h"
#include "FileReader.h"
#include "GlobalUtility.h"
#include "InterfacesFile.h"
#include "ResolverFile.h"
#include "RouteTable.h"
#include "SinkValue.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("NetworkConfigSink");

const char* const kInterface = "interface";
const char* const kMode = "mode";
const char* const kEnable = "enable";
const char* const kIp = "ip";
const char* const kSubnet = "subnet";
const char* const kGateway = "gateway";
const char* const kServers = "servers";
const char* const kSearch = "search";
const char* const kDnsStatic = "static";
const char* const kDnsDhcp = "dhcp";

// With "-a" ifup handles the interfaces marked "auto" in the interface file.
const char* const kInterfacesDown = "/sbin/ifdown -a";
const char* const kInterfacesUp = "/sbin/ifup -a";
const char* const kHostnamePrefix = "device-";
// Six bytes of two hexadecimal digits, without separators.
constexpr size_t kMacDigits = 12;

/// Changes of the interface list run one after the other, whichever sink object runs them.
std::mutex g_interfacesLock;

// A failure is logged and not returned, so the change goes on even when some interface could not
// be taken down.
void interfaceDown() {
    if (CommandRunner::runFixed(kInterfacesDown) != 0)
        logger.zqWarn("Taking the interfaces down did not succeed for all of them.");
}

// The result stays in the log: interfaces() reports success once the file is written, whether or
// not each interface came up.
void interfaceUp() {
    if (CommandRunner::runFixed(kInterfacesUp) != 0)
        logger.zqError("Bringing the interfaces up did not succeed for all of them.");
}

// "001122aabbcc" passes; "00:11:22:aa:bb:cc" has 17 characters and does not, nor does an empty
// text or one with a line break at its end.
bool isMacDigits(const std::string& text) {
    if (text.size() != kMacDigits) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// Null counts as an empty name, and an empty name is replaced by one built from the MAC address. A
// value of another type is refused before anything is read or written.
int hostname(Json::Value& stored, Json::Value& value, IConfigSink*, ...) {
    if (!value.isString() && !value.isNull()) {
        logger.zqError("Hostname refused: it is not a text.");
        return SinkStatus::Failed;
    }
    std::string name = value.isString() ? value.asString() : "";
    if (name.empty()) {
        std::string mac;
        try {
            mac = GlobalUtility::readCommandOutput(READ_MAC_CMD.c_str());
        } catch (const std::exception& error) {
            logger.zqError("No host name could be built: %s", error.what());
            return SinkStatus::Failed;
        }
        // Without this check an empty command output would give the bare name "device-", and an
        // error text would end up in the name.
        if (!isMacDigits(mac)) {
            logger.zqError("No host name could be built: eth0 has no MAC address.");
            return SinkStatus::Failed;
        }
        name = kHostnamePrefix + mac;
        // The built name replaces the empty value, so the stored document gets the same name as
        // the file.
        value = name;
        logger.zqInfo("No Hostname configured. Getting hostname from mac-address");
    }
    // The built name passes through here too: "device-" and twelve digits make 19 characters.
    if (!SinkValue::isPlain(name) || !GlobalUtility::validateHostname(name)) {
        logger.zqError("Hostname refused: it is not a host name of letters, digits and '-'.");
        return SinkStatus::Failed;
    }
    if (!AtomicFileWriter::write(HOSTNAME_FILE, name + "\n")) {
        logger.zqInfo("Failure to open hostname file. ");
        return SinkStatus::Failed;
    }
    stored[KEY_HOSTNAME] = value;
    logger.zqInfo("Hostname successfully modified.");
    return SinkStatus::Success;
}

bool hasKnownMode(const Json::Value& entry) {
    const std::string mode = SinkValue::text(entry, kMode);
    return mode == InterfacesFile::MODE_STATIC || mode == InterfacesFile::MODE_DHCP;
}

// Json::Value::get() throws on a list or a text, so both isObject() tests must come first. Two
// objects without a name compare equal, as null equals null.
bool sameInterface(const Json::Value& a, const Json::Value& b) {
    return a.isObject() && b.isObject() &&
           a.get(kInterface, Json::Value()) == b.get(kInterface, Json::Value());
}

// The stanza of an entry whose mode is known, or nothing (logged) when its values cannot
// go into the file.
std::string checkedStanza(const Json::Value& entry) {
    // interfaces() has already refused a change with such values, so this catches entries that
    // come from the stored list.
    const std::string problem = InterfacesFile::problem(entry);
    if (!problem.empty()) {
        logger.zqError("Interface not written: %s.", problem.c_str());
        return "";
    }
    return InterfacesFile::stanza(entry);
}

// The first entry of `list` that names the interface of `entry`, or null.
const Json::Value* findInterface(const Json::Value& list, const Json::Value& entry) {
    // The pointer refers into `list` and holds only until that list is changed.
    for (const Json::Value& candidate : list)
        if (sameInterface(candidate, entry)) return &candidate;
    return nullptr;
}

// Adds the stanza of `entry` to `text`: false, logged, for an entry without a mode
// (`unrecognized` is the message) or with a mode other than static and dhcp.
bool addStanza(const Json::Value& entry, const char* unrecognized, std::string& text) {
    if (!entry.isObject() || !SinkValue::has(entry, kMode)) {
        logger.zqInfo("%s", unrecognized);
        return false;
    }
    if (!hasKnownMode(entry)) {
        logger.zqInfo("Unfamiliar network mode. Please specify [static/dhcp]");
        return false;
    }
    // An empty stanza still counts as added: a disabled interface stays in the stored list, with
    // its settings, while the file leaves it out.
    text += checkedStanza(entry);
    return true;
}

// Merges the change into the stored list by interface name. Stored eth0 and eth1 with a change of
// eth1 and eth2 give the old eth0, the new eth1 and then eth2; leaving an interface out of the
// change does not remove it. The whole change is checked before the first interface goes down, so
// a refused one does not interrupt the network.
int interfaces(Json::Value& stored, Json::Value& value, IConfigSink*, ...) {
    if (!value.isArray() || value.empty()) {
        logger.zqError("Interfaces invalid format.");
        return SinkStatus::Failed;
    }
    for (const Json::Value& entry : value) {
        // InterfacesFile::problem() expects a known mode. Entries without one do not refuse the
        // change; addStanza() logs and skips them later.
        if (!hasKnownMode(entry)) continue;
        const std::string problem = InterfacesFile::problem(entry);
        if (!problem.empty()) {
            logger.zqError("Interfaces refused: %s.", problem.c_str());
            return SinkStatus::Failed;
        }
    }

    // Held to the end of the function, so reading the old list, writing the file, storing the new
    // list and both commands form one step for other threads. A refused change never waits for it.
    std::lock_guard<std::mutex> serialised(g_interfacesLock);
    // Must come before the write: ifdown reads the interface file and needs the stanzas the
    // interfaces were brought up with.
    interfaceDown();
    const Json::Value& previous = SinkValue::member(stored, KEY_NETWORKS);
    // A copy, so the stored list stays untouched if the write fails.
    Json::Value list = previous.isArray() ? previous : Json::Value(Json::arrayValue);
    std::string text = InterfacesFile::loopback();

    // The stored interfaces in stored order, each in its new version when the change
    // names it.
    for (Json::Value& entry : list) {
        // The first match counts when the change names an interface twice; the second loop then
        // finds the name in the list and skips the repeat.
        const Json::Value* named = findInterface(value, entry);
        const Json::Value& source = named ? *named : entry;
        if (!addStanza(source, named ? "Interface not recognized."
                                     : "Interface from previous not recognized.",
                       text))
            continue;
        const std::string name = SinkValue::text(source, kInterface);
        if (named) {
            // The entry is replaced as a whole, not member by member: what the new version leaves
            // out is gone from the stored one.
            entry = *named;
            logger.zqInfo("%s updated.", name.c_str());
        } else {
            logger.zqInfo("No changes to %s", name.c_str());
        }
    }
    // Then the interfaces new to the list, in the change's order.
    for (const Json::Value& entry : value) {
        // The search runs over the growing list, so a new interface given twice is added once. It
        // must stand before addStanza(), which would otherwise append a second stanza to the text.
        if (findInterface(list, entry) || !addStanza(entry, "Interface not recognized.", text))
            continue;
        list.append(entry);
        logger.zqInfo("%s added.", SinkValue::text(entry, kInterface).c_str());
    }

    // The interfaces are down at this point, so they are brought up again on the failure path too.
    if (!AtomicFileWriter::write(INTERFACES_FILE, text)) {
        interfaceUp();
        logger.zqError("Failure to open interfaces file.");
        return SinkStatus::Failed;
    }
    stored[KEY_NETWORKS] = list;
    interfaceUp();
    return SinkStatus::Success;
}

// Which source owns DNS: the number of enabled DHCP interfaces when there is one, 0 when
// every enabled interface is static, -1 when none is enabled.
int determineDNS(const Json::Value& networks) {
    if (!networks.isArray() || networks.empty()) return -1;
    // One enabled DHCP interface beside an enabled static one gives 1, two enabled static ones
    // give 0, and a list of disabled ones gives -1.
    int dhcp = 0;
    int others = 0;
    for (const Json::Value& entry : networks) {
        // A disabled DHCP interface must not count, or it would keep the user's static servers out
        // of the resolver file.
        if (!SinkValue::isTrue(entry, kEnable)) continue;
        if (SinkValue::text(entry, kMode) == kDnsDhcp)
            ++dhcp;
        else
            ++others;
    }
    if (dhcp > 0) return dhcp;
    return others > 0 ? 0 : -1;
}

// The texts go into the file unchanged, so callers must have passed them through
// ResolverFile::problem() first.
bool writeDns(const Json::Value& systemDns) {
    logger.zqInfo("NetworkConfigSink::writeDns Setting DNS (resolv.conf)");
    if (!AtomicFileWriter::write(RESOLV_CONF_FILE, ResolverFile::text(systemDns))) {
        logger.zqError("NetworkConfigSink::writeDns Failure to open resolv.conf file");
        return false;
    }
    logger.zqInfo("NetworkConfigSink::writeDns DNS successfully modified");
    return true;
}

// The const operator[] yields null for a missing member, which becomes an empty list here. It
// throws on a value that is neither object nor null, hence the isObject() check at the start of
// dns().
Json::Value listMember(const Json::Value& object, const char* key) {
    const Json::Value& member = object[key];
    return member.isArray() ? member : Json::Value(Json::arrayValue);
}

// The user's servers and search domains are kept whoever owns DNS at the moment; the
// resolver file is written from them only when every enabled interface is static.
int dns(Json::Value& stored, Json::Value& value, IConfigSink*, ...) {
    if (!value.isObject()) {
        logger.zqError("NetworkConfigSink::dns DNS settings refused: they are not an object.");
        return SinkStatus::Failed;
    }
    const std::string problem = ResolverFile::problem(value);
    if (!problem.empty()) {
        logger.zqError("NetworkConfigSink::dns DNS settings refused: %s.", problem.c_str());
        return SinkStatus::Failed;
    }
    // The stored settings given again (the stored document applied once more) change
    // neither them nor the resolver file: their mode tells whether the sink wrote that
    // file from them, which a change of the interfaces alone does not do.
    if (value == SinkValue::member(stored, KEY_SYSTEM_DNS)) {
        // Both conditions are needed. If the settings were stored as "dhcp" and the interface has
        // since become static, the owner is 0 but the mode is still "dhcp", so the file is left
        // alone.
        const bool rewrite = SinkValue::text(value, kMode) == kDnsStatic &&
                             determineDNS(SinkValue::member(stored, KEY_NETWORKS)) == 0;
        logger.zqInfo("NetworkConfigSink::dns The stored DNS settings are kept");
        return !rewrite || writeDns(value) ? SinkStatus::Success : SinkStatus::Failed;
    }
    // Built afresh from the two lists, so other members are dropped and the mode sent with the
    // change gives way to the one found below.
    Json::Value systemDns(Json::objectValue);
    systemDns[kServers] = listMember(value, kServers);
    systemDns[kSearch] = listMember(value, kSearch);

    const int owner = determineDNS(SinkValue::member(stored, KEY_NETWORKS));
    if (owner < 0) {
        logger.zqWarn("NetworkConfigSink::dns No interfaces configured");
        systemDns[kMode] = "";
    } else if (owner > 0) {
        logger.zqInfo("NetworkConfigSink::dns At least one interface is set to dhcp mode. "
                      "Resolv.conf file not modified");
        systemDns[kMode] = kDnsDhcp;
    } else {
        logger.zqInfo("NetworkConfigSink::dns Static DNS will be set");
        // Written before the mode is set, which is fine as ResolverFile::text() does not use it.
        // The early return keeps the old settings stored when the file could not be written.
        if (!writeDns(systemDns)) return SinkStatus::Failed;
        systemDns[kMode] = kDnsStatic;
    }
    stored[KEY_SYSTEM_DNS] = systemDns;
    return SinkStatus::Success;
}

// The resolver's current servers and search list, as the resolver file holds them.
void getDns(Json::Value& out) {
    // The result of the read is not checked: an empty text simply gives two empty lists. The mode
    // is fixed because vDns() calls this only when a DHCP interface is enabled.
    logger.zqInfo("NetworkConfigSink::getDns Reading (resolv.conf) ");
    std::string text;
    FileReader::read(RESOLV_CONF_FILE, text);
    out = Json::Value(Json::objectValue);
    ResolverFile::read(text, out);
    out[kMode] = kDnsDhcp;
}

int vDns(Json::Value& stored, Json::Value& out, IConfigSink*, ...) {
    const int owner = determineDNS(SinkValue::member(stored, KEY_NETWORKS));
    if (owner < 0) {
        logger.zqWarn("NetworkConfigSink::vDns No interfaces configured");
        // The same members as in the stored settings, so a client need not treat this case apart.
        out = Json::Value(Json::objectValue);
        out[kServers] = Json::Value(Json::arrayValue);
        out[kSearch] = Json::Value(Json::arrayValue);
        out[kMode] = "";
    } else if (owner == 0) {
        // Answers from the stored document; the resolver file is not read.
        out = SinkValue::member(stored, KEY_SYSTEM_DNS);
        logger.zqInfo("NetworkConfigSink::vDns Static DNS retrieved");
    } else {
        logger.zqInfo("NetworkConfigSink::vDns At least one interface is set to dhcp mode. "
                      "Retrieve values..");
        getDns(out);
    }
    return SinkStatus::Success;
}

// The default gateway of the entry's interface into its "gateway" (empty when it has none).
int vGateway(Json::Value& entry) {
    logger.zqInfo("Getting Gateway Setting");
    // Cleared first, so a gateway from the stored entry is not reported as live when the table
    // cannot be read.
    entry[kGateway] = "";
    std::string table;
    if (!FileReader::read(PROC_NET_ROUTE, table)) {
        logger.zqWarn("Could not read routing table file to get gateway");
        return SinkStatus::Failed;
    }
    entry[kGateway] = RouteTable::defaultGateway(table, SinkValue::text(entry, kInterface));
    return SinkStatus::Success;
}

// getifaddrs() may leave a netmask null; that, like an address of another family, gives the empty
// text.
std::string addressText(const sockaddr* address) {
    char text[INET_ADDRSTRLEN] = "";
    if (address && address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                  sizeof text);
    return text;
}

// The stored list with the live address, netmask and default gateway of each DHCP
// interface that has an IPv4 address; static entries as stored.
int vInterfaces(Json::Value& stored, Json::Value& out, IConfigSink*, ...) {
    logger.zqInfo("Getting Network Settings");
    // The assignment copies the list, so filling in live values below does not touch the stored
    // one.
    out = SinkValue::member(stored, KEY_NETWORKS);
    ifaddrs* addresses = nullptr;
    // Still a success: the query then answers with the values as stored.
    if (getifaddrs(&addresses) != 0) {
        logger.zqWarn("Could not read the interface addresses.");
        return SinkStatus::Success;
    }
    for (const ifaddrs* record = addresses; record; record = record->ifa_next) {
        // A record without an address has a null ifa_addr, so that test must come before the
        // family is read.
        if (!record->ifa_addr || record->ifa_addr->sa_family != AF_INET || !out.isArray())
            continue;
        for (Json::Value& entry : out) {
            // An interface with several IPv4 addresses has a record for each, and the last one
            // wins. A DHCP interface without any record keeps its stored values.
            if (SinkValue::text(entry, kMode) != kDnsDhcp ||
                SinkValue::text(entry, kInterface) != record->ifa_name)
                continue;
            entry[kIp] = addressText(record->ifa_addr);
            entry[kSubnet] = addressText(record->ifa_netmask);
            vGateway(entry);
        }
    }
    freeifaddrs(addresses);
    return SinkStatus::Success;
}

}  // namespace

NetworkConfigSink::NetworkConfigSink(const char* name, const char* version)
    : BaseConfigSink(name, version) {
    m_folders = {DATA_DIR + "/etc/network"};
    m_files = {HOSTNAME_FILE, INTERFACES_FILE, RESOLV_CONF_FILE};
    logger.zqInfo(" *** NetworkConfigSink::NetworkConfigSink ***");
    m_schemaPath = NET_SCHEMA_PATH.c_str();
}

// "networks" and "systemDns" stand in both maps, with one function for changes and another for
// queries; the host name has no live counterpart.
void NetworkConfigSink::mapPropsAndFuncs() {
    m_properties[KEY_HOSTNAME] = hostname;
    m_properties[KEY_NETWORKS] = interfaces;
    m_properties[KEY_SYSTEM_DNS] = dns;
    m_virtualProperties[KEY_NETWORKS] = vInterfaces;
    m_virtualProperties[KEY_SYSTEM_DNS] = vDns;
}

// The object comes from new and passes to the caller as a plain pointer.
CONFIG_SINK_EXPORT IConfigSink* create() {
    return new NetworkConfigSink("NetworkConfigSink", "1");
}
