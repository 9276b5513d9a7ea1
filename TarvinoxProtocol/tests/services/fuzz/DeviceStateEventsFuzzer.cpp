// Feeds arbitrary lines to the device state and event services behind the dispatcher, as
// peers on two TCP connections and over UDP would, with closes, answers and raised events
// in between, and checks what may be relied on: nothing stops the process, and a closed
// connection holds no subscription.
//
// Each input line starts with a letter that says what to do with the rest:
//   a, b   the rest is a line received on connection a or b
//   u      the rest is a datagram
//   x, y   connection a or b closes
//   r      connection a answers its pending command
//   e      the device raises an event on the path the rest names
// Any other line is received on connection a as it stands.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "DeviceStateService.h"
#include "EventSubscriptionService.h"
#include "FakeTransport.h"
#include "OstrelLibraryOwner.h"
#include "RecordingDeviceState.h"

namespace {

Tarvinox::ConnectionHandle const kA = reinterpret_cast<Tarvinox::ConnectionHandle>(0x1000);
Tarvinox::ConnectionHandle const kB = reinterpret_cast<Tarvinox::ConnectionHandle>(0x2000);
Tarvinox::ConnectionHandle const kUdp = reinterpret_cast<Tarvinox::ConnectionHandle>(0x3000);

void Run(const std::string& input) {
    dispatchertest::FakeTransport transport;
    transport.datagramHandles.insert(kUdp);
    servicestest::RecordingDeviceState device;
    Tarvinox::DeviceStateService deviceState(&transport, &device);
    Tarvinox::EventSubscriptionService events(&transport);
    events.AddEvent("/config/devicestate");
    auto* dispatcher = new Tarvinox::OstrelLibraryOwner(nullptr);
    deviceState.GiveMessageMapToMessageReceiver(dispatcher);
    events.GiveMessageMapToMessageReceiver(dispatcher);
    dispatcher->Start(&transport, "*");

    size_t start = 0;
    while (start < input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        const std::string line = input.substr(start, end - start);
        start = end + 1;
        const std::string rest = line.empty() ? std::string() : line.substr(1);
        switch (line.empty() ? '\0' : line[0]) {
            case 'a':
                transport.Offer(kA, rest + "\n");
                break;
            case 'b':
                transport.Offer(kB, rest + "\n");
                break;
            case 'u':
                transport.Datagram(kUdp, rest);
                break;
            case 'x':
                transport.Close(kA);
                if (events.Model().IsSubscribed(kA)) abort();
                break;
            case 'y':
                transport.Close(kB);
                break;
            case 'r':
                events.ReplyArrived(kA);
                break;
            case 'e':
                events.RaiseEvent(rest.c_str(), "value");
                break;
            default:
                transport.Offer(kA, line + "\n");
        }
    }
    dispatcher->Stop();
    // The command queue is process-wide: the next input starts with idle connections.
    transport.Close(kA);
    transport.Close(kB);
    if (events.Model().IsSubscribed(kA) || events.Model().IsSubscribed(kB)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The service's own trace goes to standard output; a fuzz target prints nothing.
    static const bool quiet = (std::cout.rdbuf(nullptr), true);
    (void)quiet;
    Run(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
