/*
 * Turns the command-line options into fields with Read, then hands them to the driver with Apply.
 * Read checks the form of the role, service and send-disco values and stores the other texts as
 * given. Apply changes no field.
 */
#include "DiscoverySettings.h"

#include <sstream>

#include "GalveskServiceList.h"
#include "IDiscoveryService.h"
#include "ITarvinoxDriver.h"
#include "NetworkInfo.h"

namespace testdevice {

namespace {

/// The value of "--key=value" in `option`, when it has that key.
bool ValueOf(const std::string& option, const std::string& key, std::string& value) {
    // The equals sign belongs to the prefix, so a bare "--role" does not match. "--role=server"
    // loses its 7-character prefix and gives "server".
    const std::string prefix = "--" + key + "=";
    if (option.compare(0, prefix.size(), prefix) != 0) return false;
    value = option.substr(prefix.size());
    return true;
}

}  // namespace

bool DiscoverySettings::Read(int count, char** options) {
    for (int i = 0; i < count; ++i) {
        const std::string option = options[i];
        std::string value;
        if (option == "--discovery") {
            discovery = true;
        } else if (ValueOf(option, "role", value)) {
            if (value != "client" && value != "server" && value != "proxy") return false;
            role = value;
        } else if (ValueOf(option, "class", className) || ValueOf(option, "name", name) ||
                   ValueOf(option, "guid", guid) || ValueOf(option, "mac", mac)) {
            continue;
        } else if (ValueOf(option, "service", value)) {
            // The first comma splits, so the URL may hold more of them: "a,b,c" gives the name "a"
            // and the URL "b,c".
            const std::size_t comma = value.find(',');
            if (comma == std::string::npos) return false;
            services.emplace_back(value.substr(0, comma), value.substr(comma + 1));
        } else if (!ValueOf(option, "senddisco", value) || !ReadSendDisco(value)) {
            return false;
        }
    }
    return true;
}

bool DiscoverySettings::ReadSendDisco(const std::string& value) {
    std::istringstream fields(value);
    std::string attempts, interval;
    // The last read takes all that remains: "peer,3,500" gives "peer", "3" and "500". A missing or
    // empty interval fails the read.
    if (!std::getline(fields, sendDiscoAddress, ',') || !std::getline(fields, attempts, ',') ||
        !std::getline(fields, interval)) {
        return false;
    }
    try {
        // std::stoi throws on text that does not start with a number and on values outside int;
        // both make the option invalid.
        sendDiscoAttempts = std::stoi(attempts);
        sendDiscoInterval = std::stoi(interval);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void DiscoverySettings::Apply(Tarvinox::ITarvinoxDriver& driver, Tarvinox::IDiscoveryEvents* events,
                              const std::string& address, uint16_t port, const std::string& subnetMask) const {
    driver.InitDiscoveryService(events);
    Tarvinox::IDiscoveryService* service = driver.GetDiscoveryService();
    // The role "client" is the case where both flags are false.
    service->SetIsServer(role == "server");
    service->SetIsProxy(role == "proxy");
    if (!sendDiscoAddress.empty()) {
        // The member is const in this method, so the setter is given a modifiable local copy.
        std::string text = sendDiscoAddress;
        service->SetSendDiscoAddr(text);
        service->SetSendDiscoAttempts(sendDiscoAttempts);
        service->SetSendDiscoInterval(sendDiscoInterval);
        // Started only after the address, attempts and interval are in place.
        service->StartSendDiscoTimer();
    }
    for (const auto& announced : services) driver.GetServiceList().AddService(announced.first, "", "", announced.second);
    Tarvinox::NetworkInfo& own = driver.GetLocalNetworkInfo();
    own.SetIPAddress(address);
    own.SetPortNo(port);
    own.SetSubnetMask(subnetMask);
    if (!mac.empty()) own.SetMACAddress(mac);
    own._dhcpEnabled = false;
    driver.DoDiscovery(discovery);
}

}  // namespace testdevice
