#pragma once

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "AbortingDriver.h"
#include "IEventSubscriptionService.h"

namespace galvesktest {

/// An event service that records the events registered and raised; every other operation
/// stops the test program.
class RecordingEventService : public Tarvinox::IEventSubscriptionService {
public:
    std::vector<std::string> calls;  ///< "add <path>" and "raise <path> = <value>", in order

    void AddEvent(const char* path) override { calls.push_back(std::string("add ") + path); }
    void RaiseEvent(const char* path, const char* value) override {
        calls.push_back(std::string("raise ") + path + " = " + value);
    }
    void AddMessageHandler(const std::string&, std::function<void(Tarvinox::MessageSignalData&)>) override {
        std::abort();
    }
    void ReplyEvent(Tarvinox::ConnectionHandle, const char*, const char*) override { std::abort(); }
    void RaiseEvent(const char*, const std::map<std::string, std::string>&) override { std::abort(); }
    void RaiseEvent(const char*, const std::vector<std::string>&) override { std::abort(); }
    void SendSubscribeEvent(Tarvinox::ConnectionHandle, const char*) override { std::abort(); }
    void SendUnsubscribeEvent(Tarvinox::ConnectionHandle, const char*) override { std::abort(); }
};

/// A driver that records what the settings hand it: listeners (taken when both texts are
/// numeric addresses, as the library takes them) and discovery switches, and hands out
/// `eventService` and no discovery service. Every other operation, which settings must never call, stops the test
/// program.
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

    Tarvinox::IEventSubscriptionService* eventService = nullptr;  ///< none unless a test sets one
    Tarvinox::IEventSubscriptionService* GetEventSubscriptionService() override { return eventService; }
    /// None, as before the driver is initialised.
    Tarvinox::IDiscoveryService* GetDiscoveryService() override { return nullptr; }

private:
    /// IPv4, or IPv6 with an optional "%scope".
    static bool IsAddress(const std::string& text) {
        unsigned char bytes[16];
        if (inet_pton(AF_INET, text.c_str(), bytes) == 1) return true;
        return inet_pton(AF_INET6, text.substr(0, text.find('%')).c_str(), bytes) == 1;
    }
};

}  // namespace galvesktest
