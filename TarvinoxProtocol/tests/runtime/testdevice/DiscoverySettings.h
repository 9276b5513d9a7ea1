#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Tarvinox {
class IDiscoveryEvents;
class ITarvinoxDriver;
}

namespace testdevice {

/// The test device's discovery options, after its four arguments:
///   --role=client|server|proxy   (client)
///   --class=TEXT --name=TEXT --guid=TEXT   what discovery tells about the device
///   --mac=00:1a:2b:3c:4d:5e      the MAC of the device's own endpoint (zero)
///   --senddisco=ADDRESS,ATTEMPTS,INTERVAL   keep poking one peer with senddisco
///   --service=NAME,URL           announce a service (repeatable)
///   --discovery                  switch discovery on (off)
class DiscoverySettings {
public:
    /// Reads the options; false for one it does not know or a value it cannot use.
    bool Read(int count, char** options);
    /// Sets up discovery as the programs do, before the IO thread runs: the hooks
    /// `events` (not owned), the role, send-disco, the own endpoint (`address`, `port`,
    /// `subnetMask`, the MAC, DHCP off) and, last, the switch.
    void Apply(Tarvinox::ITarvinoxDriver& driver, Tarvinox::IDiscoveryEvents* events, const std::string& address,
               uint16_t port, const std::string& subnetMask) const;

    std::string role = "client";
    std::string className = "testdevice";
    std::string name = "testdevice";
    std::string guid = "{01234567-89ab-cdef-0123-456789abcdef}";
    std::string mac;
    std::string sendDiscoAddress;
    int sendDiscoAttempts = 0;
    int sendDiscoInterval = 0;
    bool discovery = false;
    std::vector<std::pair<std::string, std::string>> services;  ///< name, URL

private:
    bool ReadSendDisco(const std::string& value);
};

}  // namespace testdevice
