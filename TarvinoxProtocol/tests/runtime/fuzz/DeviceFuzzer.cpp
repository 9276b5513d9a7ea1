// Feeds arbitrary lines to a whole runtime, as peers on two TCP connections and over UDP
// would, with closes, answers, raised events and device state changes in between. The
// runtime holds a small model, a device state, a file system in memory and a command
// interface whose one interface throws on every third call. Checks what may be relied
// on: nothing stops the process, everything sent is whole lines, and a closed connection
// holds no event subscription and no alias.
//
// The device is built once and reset between inputs: building and tearing down every
// service for each input cost far more than the lines themselves. An input that leaves
// what a reset cannot undo (alias words, queued disco replies) is followed by a new
// device, so that each input starts from a device as built. The options file beside the
// seeds prunes libFuzzer's rare features early: its search of them for each feature of a
// run otherwise took most of the time, a run of a whole device touching thousands.
//
// Each input line starts with a letter that says what to do with the rest:
//   a, b   the rest is a line received on connection a or b
//   u      the rest is a datagram
//   x, y   connection a or b closes
//   r      connection a answers its pending command
//   e      the device raises an event on the path the rest names
//   d      the device reports the rest as its new state
// Any other line is received on connection a as it stands.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "BatchListAliasItem.h"
#include "CommandInterfaceService.h"
#include "CommandQueue.h"
#include "DeviceRuntime.h"
#include "EventSubscriptionService.h"
#include "FileTransferService.h"
#include "MessageSignalData.h"

namespace {

using devicetest::kA;
using devicetest::kB;
using devicetest::kUdp;

/// Everything sent so far is whole lines; forgets it.
void CheckSent(dispatchertest::FakeTransport& transport) {
    for (const auto& sent : transport.sent) {
        if (sent.bytes.empty() || sent.bytes.back() != '\n') std::abort();
    }
    transport.sent.clear();
}

/// A closed connection holds no event subscription, no alias and no file transfer.
void CheckClosed(const Tarvinox::RunTarvinox& runtime, Tarvinox::ConnectionHandle connection) {
    if (runtime.GetEventSubscriptionService()->Model().IsSubscribed(connection)) std::abort();
    const auto* commands = static_cast<const Tarvinox::CommandInterfaceService*>(runtime.GetCommandInterfaceService());
    Tarvinox::MessageSignalData probe(connection, true, std::string(), nullptr, nullptr);
    std::vector<Tarvinox::BatchListAliasItem> aliases;
    if (commands->BatchListAliases(probe, aliases)) std::abort();
    const Tarvinox::FileTransferService* files = runtime.GetFileTransferService();
    if (files->SendFiles().count(connection) + files->RecvFiles().count(connection) +
            files->SendResults().count(connection) + files->RecvResults().count(connection) !=
        0) {
        std::abort();
    }
}

void Run(devicetest::DeviceRuntime& whole, const std::string& input) {
    dispatchertest::FakeTransport& transport = whole.transport;
    servicestest::RecordingDeviceState& device = whole.device;
    Tarvinox::RunTarvinox& runtime = whole.runtime;
    if (device.events == nullptr) std::abort();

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
                CheckClosed(runtime, kA);
                break;
            case 'y':
                transport.Close(kB);
                CheckClosed(runtime, kB);
                break;
            case 'r':
                runtime.GetEventSubscriptionService()->ReplyArrived(kA);
                break;
            case 'e':
                runtime.GetEventSubscriptionService()->RaiseEvent(rest.c_str(), "value");
                break;
            case 'd':
                device.events->OnDeviceStateChanged(rest.c_str());
                break;
            default:
                transport.Offer(kA, line + "\n");
        }
        CheckSent(transport);
    }
    transport.Close(kA);
    transport.Close(kB);
    CheckClosed(runtime, kA);
    CheckClosed(runtime, kB);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The services' own traces go to standard output; a fuzz target prints nothing.
    static const bool quiet = (std::cout.rdbuf(nullptr), true);
    (void)quiet;
    static std::unique_ptr<devicetest::DeviceRuntime> device;
    if (!device) device = std::make_unique<devicetest::DeviceRuntime>();
    const std::string input(reinterpret_cast<const char*>(data), size);
    Run(*device, input);
    const bool fresh = device->Reset();
    // The command queue is process-wide: the next input starts with no connection known.
    if (!Tarvinox::CommandQueue::_connectionInfo.empty()) std::abort();
    if (!fresh) device.reset();
    return 0;
}
