// The network object against the fake daemon: what it reads, the whole properties its
// changes carry, and the argument refusals, which send nothing.

#include <functional>
#include <memory>

#include "CfgStatus.h"
#include "FakeServiceTest.h"
#include "NetworkCfg.h"

using quessatest::compact;
using quessatest::parsed;

namespace {

// eth0 static and enabled, eth1 DHCP but switched off; static DNS.
const char* const kNetwork = R"({"network": {
    "hostname": "cam-1",
    "networks": [
        {"interface": "eth0", "mode": "static", "enable": true, "onBoot": true, "revision": "v4",
         "ip": "192.168.1.10", "subnet": "255.255.255.0", "gateway": "192.168.1.1"},
        {"interface": "eth1", "mode": "dhcp", "enable": false, "onBoot": false, "revision": "v4"}],
    "systemDns": {"mode": "static", "servers": ["10.0.0.53", "10.0.0.54"],
                  "search": ["example.com", "lab.example.com"]}}})";

// The eth0 entry of kNetwork in compact form, with its members in alphabetical order. It therefore
// serves both as a piece of a stored document and as the expected text of an entry that was sent.
const std::string kStaticEth0 =
    R"({"enable":true,"gateway":"192.168.1.1","interface":"eth0","ip":"192.168.1.10",)"
    R"("mode":"static","onBoot":true,"revision":"v4","subnet":"255.255.255.0"})";

// Gives each test a NetworkCfg whose daemon holds kNetwork. A change carries whole properties, so
// a test that edits one interface or one DNS list also checks that the neighbouring values are
// sent along unchanged.
class NetworkCfgTest : public quessatest::FakeServiceTest {
protected:
    NetworkCfgTest() : FakeServiceTest({"NetworkCfg", "BaseCfgAPI", "GlobalUtility"}) {}
    void SetUp() override {
        FakeServiceTest::SetUp();
        fake->setDocument(parsed(kNetwork));
        network.reset(new NetworkCfg(api));
        // onlyChange and the request counts must see just what the test itself causes, so requests
        // from making the object are dropped.
        fake->clearRequests();
    }
    std::unique_ptr<NetworkCfg> network;
};

TEST_F(NetworkCfgTest, RefreshFillsTheCaches) {
    // A successful refresh has its own code, REFRESHED, and does not return OK as the setters do.
    EXPECT_EQ(network->refresh(), CfgStatus::REFRESHED);
    EXPECT_EQ(compact(parsed(fake->requests("get")[0].args[0])),
              R"({"network":{"data":["hostname","networks","systemDns"]}})");
    EXPECT_EQ(network->getHostname(), "cam-1");
    // The getter hands over an array that the caller must free with delete[], which the array form
    // of unique_ptr does.
    std::unique_ptr<std::string[]> servers(network->getDNSNameservers());
    EXPECT_EQ(servers[0], "10.0.0.53");
    EXPECT_EQ(servers[1], "10.0.0.54");
    // Slots without a value hold an empty string, so a caller can read up to index 2 here and up
    // to index 5 in the search list, however few are stored.
    EXPECT_EQ(servers[2], "");
    std::unique_ptr<std::string[]> search(network->getDNSSearchList());
    EXPECT_EQ(search[0], "example.com");
    EXPECT_EQ(search[1], "lab.example.com");
    EXPECT_EQ(search[5], "");
    EXPECT_EQ(network->getMode("eth0"), "static");
    EXPECT_EQ(network->getIP("eth0"), "192.168.1.10");
    EXPECT_EQ(network->getSubnet("eth0"), "255.255.255.0");
    EXPECT_EQ(network->getGateway("eth0"), "192.168.1.1");
    EXPECT_EQ(network->getMode("eth1"), "") << "a disabled entry reads as none";
    // An interface without an entry reads the same as a disabled one, as an empty string.
    EXPECT_EQ(network->getIP("eth2"), "");
}

TEST_F(NetworkCfgTest, RefreshFailureHasTheDomainsCode) {
    fake->setGetReply("{broken");
    EXPECT_EQ(network->refresh(), NetworkCfg::REFRESH_FAILED);
    // The same broken text gives a different code here: refresh reports REFRESH_FAILED, while a
    // direct parse reports PARSE_FAILED.
    EXPECT_EQ(network->parseCommand("{broken"), NetworkCfg::PARSE_FAILED);
    EXPECT_TRUE(log.has("NetworkCfg::parseCommand error - failed to parse."));
    // An object made without the bus client has nothing to read from, which counts as a failed
    // refresh.
    EXPECT_EQ(NetworkCfg().refresh(), NetworkCfg::REFRESH_FAILED);
}

TEST_F(NetworkCfgTest, HostnameChangeCarriesOnlyTheHostname) {
    EXPECT_EQ(network->setHostname("cam-2"), CfgStatus::OK);
    EXPECT_EQ(onlyChange(), R"({"network":{"data":{"hostname":"cam-2"}}})");
    EXPECT_EQ(network->getHostname(), "cam-2") << "the bus client refreshed the object";
}

TEST_F(NetworkCfgTest, StaticAddressReplacesTheInterfaceEntry) {
    // The list of interfaces is replaced as a whole, so the entry of eth1 has to travel too,
    // although only eth0 changes. Leaving it out would drop eth1 from the configuration.
    EXPECT_EQ(network->setStatic("10.1.2.3", "255.255.0.0", "10.1.0.1", "eth0"), CfgStatus::OK);
    EXPECT_EQ(onlyChange(),
              R"({"network":{"data":{"networks":[{"enable":true,"gateway":"10.1.0.1",)"
              R"("interface":"eth0","ip":"10.1.2.3","mode":"static","onBoot":true,)"
              R"("revision":"v4","subnet":"255.255.0.0"},{"enable":false,"interface":"eth1",)"
              R"("mode":"dhcp","onBoot":false,"revision":"v4"}]}}})")
        << "the DNS settings stay static, so only the list changed";
    EXPECT_EQ(network->getIP("eth0"), "10.1.2.3");
}

TEST_F(NetworkCfgTest, DhcpForAnInterfaceWithoutEntryAppendsItAndHandsDnsToDhcp) {
    // The stored list has only eth0, so there is no entry of eth1 to edit. DNS is static at first,
    // which lets the test see it change over to DHCP.
    fake->setDocument(parsed(R"({"network": {"hostname": "cam-1", "networks": [)" + kStaticEth0 +
                             R"(], "systemDns": {"mode": "static", "servers": ["10.0.0.53"],
                                 "search": ["example.com"]}}})"));
    network->refresh();
    fake->clearRequests();
    // Two properties change together: the list gains an enabled eth1 entry, and systemDns turns to
    // mode "dhcp" with both of its lists emptied.
    EXPECT_EQ(network->setDHCP("eth1"), CfgStatus::OK);
    EXPECT_EQ(onlyChange(),
              R"({"network":{"data":{"networks":[)" + kStaticEth0 +
                  R"(,{"enable":true,"interface":"eth1","mode":"dhcp","onBoot":true,)"
                  R"("revision":"v4"}],"systemDns":{"mode":"dhcp","search":[],"servers":[]}}}})");
    // Only eth1 is both enabled and on DHCP, so the count is 1.
    EXPECT_EQ(network->determineDNSprecedence(), 1);
}

TEST_F(NetworkCfgTest, DhcpDropsTheFormerStaticAddress) {
    EXPECT_EQ(network->setDHCP("eth0"), CfgStatus::OK);
    const Json::Value sent = parsed(onlyChange());
    // The members ip, subnet and gateway are gone from the entry, not merely left empty.
    EXPECT_EQ(compact(sent["network"]["data"]["networks"][0]),
              R"({"enable":true,"interface":"eth0","mode":"dhcp","onBoot":true,"revision":"v4"})");
}

TEST_F(NetworkCfgTest, DownInterfaceSwitchesOffTheSecondEntry) {
    // Here eth1 starts enabled, unlike in kNetwork, so that switching it off is a real change.
    fake->setDocument(parsed(R"({"network": {"networks": [)" + kStaticEth0 +
                             R"(, {"interface": "eth1", "mode": "dhcp", "enable": true,
                                   "onBoot": true, "revision": "v4"}]}})"));
    network->refresh();
    fake->clearRequests();
    EXPECT_EQ(network->downInterface(), CfgStatus::OK);
    const Json::Value sent = parsed(onlyChange());
    const Json::Value& entries = sent["network"]["data"]["networks"];
    // Both "enable" and "onBoot" turn false, while the mode stays, so the entry still says how the
    // interface was set up.
    EXPECT_EQ(compact(entries[1]), R"({"enable":false,"interface":"eth1","mode":"dhcp",)"
                                   R"("onBoot":false,"revision":"v4"})");
    EXPECT_EQ(compact(entries[0]), compact(parsed(kStaticEth0)))
        << "the first entry is left as it was";
}

TEST_F(NetworkCfgTest, DownInterfaceWithoutASecondEntryChangesNothingAndStillSends) {
    fake->setDocument(parsed(R"({"network": {"networks": [)" + kStaticEth0 + "]}}"));
    network->refresh();
    fake->clearRequests();
    // With a single entry there is nothing to switch off. The call still returns OK and still
    // sends a change, whose document is null.
    EXPECT_EQ(network->downInterface(), CfgStatus::OK);
    EXPECT_EQ(onlyChange(), "null");
}

TEST_F(NetworkCfgTest, NameserversAreTakenUpToTheFirstEmptyOne) {
    EXPECT_EQ(network->setDNSNameservers("10.0.0.1", "", "10.0.0.3"), CfgStatus::OK);
    EXPECT_EQ(onlyChange(),
              R"({"network":{"data":{"systemDns":{"mode":"static","search":["example.com",)"
              R"("lab.example.com"],"servers":["10.0.0.1"]}}}})");
}

TEST_F(NetworkCfgTest, SearchDomainsAreTakenUpToTheFirstEmptyOne) {
    // Two domains are kept; "c.example" comes after the gap and is dropped.
    EXPECT_EQ(network->setDNSSearch("a.example", "b.example", "", "c.example", "", ""),
              CfgStatus::OK);
    const Json::Value sent = parsed(onlyChange());
    EXPECT_EQ(compact(sent["network"]["data"]["systemDns"]["search"]),
              R"(["a.example","b.example"])");
}

TEST_F(NetworkCfgTest, SearchListOfExactly255CharactersIsAccepted) {
    // 63 characters is the longest label that DNS allows, so a name this long needs several labels
    // to be valid.
    const std::string label(63, 'a');
    const std::string d1 = label + "." + label + "." + label;  // 191 characters
    const std::string d2 = std::string(60, 'b') + ".com";      // 64 characters
    // Three labels and two dots make 191, and 60 plus 4 make 64. The sum of 255 is the largest
    // total accepted, and no separator between the domains is counted; the table of refusals has
    // the case of 256.
    EXPECT_EQ(d1.size() + d2.size(), 255u);
    EXPECT_EQ(network->setDNSSearch(d1, d2, "", "", "", ""), CfgStatus::OK);
    EXPECT_EQ(changes().size(), 1u);
}

TEST_F(NetworkCfgTest, PrecedenceCountsEnabledDhcpInterfaces) {
    // The result is -1 when no interface is enabled, and otherwise the number of enabled
    // interfaces on DHCP. An enabled static interface alone therefore gives 0, which differs from
    // having no usable interface.
    struct Case {
        const char* networks;
        int precedence;
    };
    const Case cases[] = {
        {"[]", -1},
        {"null", -1},
        {R"([{"interface":"eth0","mode":"dhcp","enable":false}])", -1},
        {R"([{"interface":"eth0","mode":"static","enable":true}])", 0},
        {R"([{"interface":"eth0","mode":"dhcp","enable":true},{"interface":"eth1","mode":"dhcp","enable":true}])", 2},
        {R"([{"interface":"eth0","mode":"static","enable":true},{"interface":"eth1","mode":"dhcp","enable":true}])", 1},
    };
    for (const Case& c : cases) {
        // The object counts from its own copy of the list, so each case has to be stored and then
        // read with refresh.
        fake->setDocument(parsed(std::string(R"({"network": {"networks": )") + c.networks + "}}"));
        network->refresh();
        EXPECT_EQ(network->determineDNSprecedence(), c.precedence) << c.networks;
    }
}

// One refused call with its expected code. An empty logLine leaves the log unchecked for that row.
struct Refusal {
    const char* name;
    std::function<int(NetworkCfg&)> call;
    int code;
    std::string logLine;
};

TEST_F(NetworkCfgTest, ArgumentRefusalsSendNothingAndChangeNothing) {
    const std::string many(200, 'a');
    // The first row passes nonsense for all three addresses and still expects BAD_INTERFACE, so
    // the interface name has to be checked before the addresses.
    const std::vector<Refusal> refusals = {
        {"interface eth2", [](NetworkCfg& n) { return n.setStatic("x", "y", "z", "eth2"); },
         NetworkCfg::BAD_INTERFACE,
         "NetworkCfg::setStatic Interface must be set to eth0 or eth1. Interface provided: eth2"},
        {"interface ETH0",
         [](NetworkCfg& n) { return n.setStatic("10.0.0.2", "255.0.0.0", "10.0.0.1", "ETH0"); },
         NetworkCfg::BAD_INTERFACE, ""},
        {"bad ip",
         [](NetworkCfg& n) { return n.setStatic("10.0.0.256", "255.0.0.0", "10.0.0.1", "eth0"); },
         NetworkCfg::BAD_IP, "NetworkCfg::setStatic failed. Bad IP format"},
        {"bad mask",
         [](NetworkCfg& n) { return n.setStatic("10.0.0.2", "255.0.255.0", "10.0.0.1", "eth0"); },
         NetworkCfg::BAD_SUBNET, "NetworkCfg::setStatic failed. Bad subnet format"},
        {"bad gateway",
         [](NetworkCfg& n) { return n.setStatic("10.0.0.2", "255.0.0.0", "gw", "eth0"); },
         NetworkCfg::BAD_GATEWAY, "NetworkCfg::setStatic failed. Bad gateway format"},
        {"network address",
         [](NetworkCfg& n) {
             return n.setStatic("192.168.1.0", "255.255.255.0", "192.168.1.1", "eth0");
         },
         NetworkCfg::NOT_IN_SUBNET,
         "NetworkCfg::setStatic failed. The IP and gateway was not in the subnet mask range."},
        {"gateway elsewhere",
         [](NetworkCfg& n) { return n.setStatic("10.0.0.2", "255.255.255.0", "10.0.1.1", "eth1"); },
         NetworkCfg::NOT_IN_SUBNET, ""},
        {"dhcp eth2", [](NetworkCfg& n) { return n.setDHCP("eth2"); }, NetworkCfg::BAD_INTERFACE,
         "NetworkCfg::setDHCP Interface must be set to eth0 or eth1. Interface provided: eth2"},
        {"hostname with dot", [](NetworkCfg& n) { return n.setHostname("cam.local"); },
         NetworkCfg::BAD_HOSTNAME, "NetworkCfg::setHostname could not validate hostname."},
        {"hostname empty", [](NetworkCfg& n) { return n.setHostname(""); },
         NetworkCfg::BAD_HOSTNAME, ""},
        {"hostname with shell text", [](NetworkCfg& n) { return n.setHostname("a;reboot"); },
         NetworkCfg::BAD_HOSTNAME, ""},
        {"no nameserver", [](NetworkCfg& n) { return n.setDNSNameservers("", "10.0.0.1", ""); },
         NetworkCfg::NO_NAMESERVER,
         "NetworkCfg::setDNSNameservers at least one DNS nameserver must be provided. Cannot be "
         "empty"},
        {"bad second nameserver",
         [](NetworkCfg& n) { return n.setDNSNameservers("10.0.0.1", "bad", ""); },
         NetworkCfg::BAD_NAMESERVER, "NetworkCfg::setDNSNameservers parameter 2 is invalid bad"},
        {"no search domain",
         [](NetworkCfg& n) { return n.setDNSSearch("", "a.example", "", "", "", ""); },
         NetworkCfg::NO_SEARCH_DOMAIN,
         "NetworkCfg::setDNSSearch At least one DNS Search domain must be provided. Cannot be "
         "empty"},
        {"search list of 256",
         [many](NetworkCfg& n) {
             // The lengths 9, 0, 200 and 47 add up to 256, one over the limit. The long texts
             // stand after an empty argument, so the total covers all six arguments and not just
             // those before the gap.
             return n.setDNSSearch("a.example", "", many, std::string(47, 'c'), "", "");
         },
         NetworkCfg::SEARCH_TOO_LONG,
         "NetworkCfg::setDNSSearch Total character count for all 6 domains must be less than 256 "
         "characters."},
        {"bad third domain",
         [](NetworkCfg& n) { return n.setDNSSearch("a.example", "b.example", "c..d", "", "", ""); },
         NetworkCfg::BAD_SEARCH_DOMAIN, "NetworkCfg::setDNSSearch parameter 3 is invalid c..d"},
    };
    for (const Refusal& r : refusals) {
        log.clear();
        EXPECT_EQ(r.call(*network), r.code) << r.name;
        if (!r.logLine.empty()) {
            EXPECT_TRUE(log.has(r.logLine)) << r.name;
        }
        // The daemon already holds "cam-1", so this call has nothing new to send and its change
        // should be null. Had the refused call left an edited property in the object, it would go
        // out with this change and show up below.
        EXPECT_EQ(network->setHostname("cam-1"), CfgStatus::OK) << r.name;
    }
    // One change for each row means that only the setHostname calls sent something and the refused
    // calls did not.
    EXPECT_EQ(changes().size(), refusals.size());
    for (const Json::Value& change : changes()) {
        EXPECT_EQ(compact(change), "null") << "a refusal left no change behind to be sent";
    }
}

TEST_F(NetworkCfgTest, StaticDnsIsRefusedWhileDhcpOwnsIt) {
    // One enabled interface on DHCP is enough to block static DNS settings, since DHCP would
    // overwrite them.
    fake->setDocument(parsed(R"({"network": {"networks": [
        {"interface": "eth0", "mode": "dhcp", "enable": true}]}})"));
    network->refresh();
    fake->clearRequests();
    // The nameserver is valid, so the DHCP interface is what causes the refusal. Nameservers and
    // search domains each have their own code for it.
    EXPECT_EQ(network->setDNSNameservers("10.0.0.1", "", ""), NetworkCfg::NAMESERVERS_FROM_DHCP);
    EXPECT_TRUE(log.has("NetworkCfg::setDNSNameservers At least one interface is configured for "
                        "dhcp. DHCP will overwrite any static dns nameservers set."));
    EXPECT_EQ(network->setDNSSearch("a.example", "", "", "", "", ""), NetworkCfg::SEARCH_FROM_DHCP);
    // The refusal rests on what the object read before, so not even a get is sent.
    EXPECT_TRUE(fake->requests().empty());
}

}  // namespace
