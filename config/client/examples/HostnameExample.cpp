// Changes the device's host name and prints its network configuration.
//
//   quessa_hostname_example NEW-HOSTNAME
//
// Exit status: 0 done, 1 wrong usage, 2 the host name was refused.

#include <cstdio>
#include <memory>
#include <string>

#include "CfgStatus.h"
#include "NetworkCfg.h"
#include "cmAPI.h"

namespace {

void printInterface(NetworkCfg& network, const char* name) {
    const std::string mode = network.getMode(name);
    // An empty mode counts as switched off, and returning here keeps the address getters from
    // being called for such an interface.
    if (mode.empty()) {
        std::printf("%s: off\n", name);
        return;
    }
    std::printf("%s: %s", name, mode.c_str());
    // Only a static interface gets its address, subnet and gateway printed; any other mode ends
    // the line after the mode word.
    if (mode == "static") {
        std::printf(" %s/%s via %s", network.getIP(name).c_str(), network.getSubnet(name).c_str(),
                    network.getGateway(name).c_str());
    }
    std::printf("\n");
}

void printList(const char* title, const std::string* items, int count) {
    std::printf("%s:", title);
    // The first empty entry ends the list, so with count 3 and entries "a", "", "c" only "a" is
    // printed. The bound is tested first, so items[count] is never read.
    for (int i = 0; i < count && !items[i].empty(); ++i) std::printf(" %s", items[i].c_str());
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s NEW-HOSTNAME\n", argv[0]);
        return 1;
    }
    // Waits until the configuration daemon is on the bus.
    NetworkCfg network(getCMApi());
    const int result = network.setHostname(argv[1]);
    // Any nonzero result, positive codes included, ends the program with status 2 before anything
    // reaches standard output.
    if (result != CfgStatus::OK) {
        std::fprintf(stderr, "the host name %s was refused (%d)\n", argv[1], result);
        return 2;
    }
    std::printf("hostname: %s\n", network.getHostname().c_str());
    printInterface(network, "eth0");
    printInterface(network, "eth1");
    // The array form of unique_ptr releases the returned array with delete[], on every way out of
    // main.
    const std::unique_ptr<std::string[]> servers(network.getDNSNameservers());
    printList("nameservers", servers.get(), NetworkCfg::NAMESERVER_COUNT);
    const std::unique_ptr<std::string[]> search(network.getDNSSearchList());
    printList("search", search.get(), NetworkCfg::SEARCH_DOMAIN_COUNT);
    return 0;
}
