#pragma once

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "AbortingDriver.h"

namespace galvesktest {

/// A driver that records what the settings hand it: listeners (taken when both texts are
/// numeric addresses, as the library takes them) and discovery switches. Every other
/// operation, which settings must never call, stops the test program.
class RecordingDriver : public protocoltest::AbortingDriver {
public:
    struct Listener {
        std::string address;
        uint16_t port;
        std::string subnet;
        bool operator==(const Listener& other) const {
            return address == other.address && port == other.port && subnet == other.subnet;
        }
    };

    std::vector<Listener> listeners;  ///< every AddListener call, accepted or not
    std::vector<bool> discovery;      ///< every DoDiscovery call

    bool AddListener(const std::string& address, uint16_t port, const std::string& subnet) override {
        listeners.push_back({address, port, subnet});
        return IsAddress(address) && IsAddress(subnet);
    }
    void DoDiscovery(bool on) override { discovery.push_back(on); }

private:
    /// IPv4, or IPv6 with an optional "%scope".
    static bool IsAddress(const std::string& text) {
        unsigned char bytes[16];
        if (inet_pton(AF_INET, text.c_str(), bytes) == 1) return true;
        return inet_pton(AF_INET6, text.substr(0, text.find('%')).c_str(), bytes) == 1;
    }
};

}  // namespace galvesktest
