#pragma once

// A whole device on the fake transport, as the device fuzz target and the peer-line tests
// drive it: a runtime with every service over a small model, a device state, a file
// system in memory and a command interface whose one interface throws on every third
// call. Peers reach it on two TCP connections (kA, kB) and one datagram handle (kUdp).

#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CommandInterfaceService.h"
#include "DiscoResponder.h"
#include "DiscoveryService.h"
#include "FakeTransport.h"
#include "ICommandInterface.h"
#include "IExecCommand.h"
#include "IInterfaceKeyProvider.h"
#include "JSONStorage.h"
#include "MemoryFileSystem.h"
#include "RecordingDeviceState.h"
#include "RunTarvinox.h"

namespace devicetest {

const char* const kModel = R"({"Mix": {".type": "obj", "Gain": {".type": "param", ".value": "3"},
    "Locked": {".type": "param", ".access": "ro", ".value": "1"}}, "Name": {".type": "param", ".value": "x"}})";

Tarvinox::ConnectionHandle const kA = reinterpret_cast<Tarvinox::ConnectionHandle>(0x1000);
Tarvinox::ConnectionHandle const kB = reinterpret_cast<Tarvinox::ConnectionHandle>(0x2000);
Tarvinox::ConnectionHandle const kUdp = reinterpret_cast<Tarvinox::ConnectionHandle>(0x3000);

/// The one command interface, "TestIf" version 1: every third call throws.
class Interface : public Tarvinox::ICommandInterface, public Tarvinox::IInterfaceKeyProvider {
public:
    std::string Name() override { return "TestIf"; }
    std::string Version() override { return "1"; }
    bool ExecuteCommand(const std::vector<Tarvinox::MessageParameter>& parameters) override {
        // The service always passes the alias's default arguments first.
        if (parameters.empty()) std::abort();
        if (++calls % 3 == 0) throw std::runtime_error("boom");
        return true;
    }
    std::string Key(const char*, const char*) const override { return std::string(); }

    unsigned calls = 0;
};

/// The exec commands: answers the first argument, or the command without arguments.
class Exec : public Tarvinox::IExecCommand {
public:
    bool Execute(const char*, const std::string& command, const std::vector<std::string>& arguments,
                 std::string& reply) override {
        reply = arguments.empty() ? command : arguments.front();
        return !command.empty();
    }
    bool Execute(const char*, const std::string&, const std::map<std::string, std::string>& arguments,
                 std::string& reply) override {
        // Named arguments reach this form only when there are some.
        if (arguments.empty()) std::abort();
        reply = arguments.begin()->second;
        return true;
    }
};

/// The device and what it is made of, wired as a program wires them.
struct DeviceRuntime {
    DeviceRuntime() {
        transport.datagramHandles.insert(kUdp);
        runtime.CreateCommandInterface({&commandInterface}, &commandInterface, &exec);
    }

    /// Brings the device back to the state it was built in, as far as a running device
    /// can be: every connection closes (the datagram handle and those the device opened
    /// itself too), so that the services forget all they kept per connection; the
    /// discovered devices are forgotten; the model, the files, the device state and the
    /// interface start again. False when the device keeps what no reset reaches (alias
    /// words, queued disco replies, a send-disco address): only a new device is fresh
    /// then. The discovery service's other state (proxy and probe progress) is read only
    /// by the tick, which never runs on the fake transport.
    bool Reset() {
        std::vector<Tarvinox::ConnectionHandle> handles = {kA, kB, kUdp};
        for (const auto& connection : transport.connects) handles.push_back(connection.handle);
        for (Tarvinox::ConnectionHandle handle : handles) transport.Close(handle);
        transport.sent.clear();
        transport.frames.clear();
        transport.multicasts.clear();
        transport.connects.clear();
        transport.disconnected.clear();
        Tarvinox::DiscoveryService& discovery = *runtime.GetDiscoveryService();
        discovery.GetDeviceList().clear();
        // Parsing the model again costs more than most inputs: only a changed one is.
        if (Streamed() != _builtModel) storage.ReplaceModel(kModel);
        storage.PutSyncData(nullptr, {}, 0);
        fileSystem.files.clear();
        fileSystem.calls = 0;
        Tarvinox::IDeviceStateEvents* const events = device.events;
        device = servicestest::RecordingDeviceState();
        device.events = events;
        commandInterface.calls = 0;
        const auto* commands =
            static_cast<const Tarvinox::CommandInterfaceService*>(runtime.GetCommandInterfaceService());
        return commands->AliasWords().empty() && runtime.GetDiscoResponder()->Queue().empty() &&
               discovery.SendDiscoAddress().is_unspecified();
    }

    dispatchertest::FakeTransport transport;
    Tarvinox::JSONStorage storage{nullptr, kModel};
    servicestest::RecordingDeviceState device;
    servicestest::MemoryFileSystem fileSystem;
    Interface commandInterface;
    Exec exec;
    Tarvinox::RunTarvinox runtime{&transport, &storage, &device, &fileSystem, nullptr};

private:
    /// The model as the storage writes it.
    std::string Streamed() {
        std::ostringstream out;
        storage.Stream(out);
        return out.str();
    }

    const std::string _builtModel = Streamed();
};

}  // namespace devicetest
