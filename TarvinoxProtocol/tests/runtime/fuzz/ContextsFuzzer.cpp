// Disco replies of arbitrary text on an accepted connection and on one this side opened:
// whatever the peer says, each connection's close leaves no record, user or handle entry.
#include <boost/uuid/nil_generator.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Disco.h"
#include "JSONStorage.h"
#include "MessageSignalData.h"
#include "RecordingTransport.h"
#include "RunTarvinox.h"

namespace {

void* const kAccepted = reinterpret_cast<void*>(0x1000);

void Event(Tarvinox::RunTarvinox& runtime, Tarvinox::ConnectionHandle connection, bool connected) {
    Tarvinox::IOstrelSignals::ConnectionResult result;
    result.connection = connection;
    result.isConnected = connected;
    runtime.SignalRaised(result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Tarvinox::Disco reply;
    std::string error;
    if (!reply.FromNetworkFormat(false, std::string(reinterpret_cast<const char*>(data), size), error)) return 0;
    reply.SetIsReply(true);

    protocoltest::RecordingTransport transport;
    Tarvinox::JSONStorage storage(nullptr, "{}");
    Tarvinox::RunTarvinox runtime(&transport, &storage, nullptr, nullptr, nullptr);
    Event(runtime, kAccepted, true);
    const Tarvinox::ConnectionHandle opened =
        runtime.MakeConnection(boost::uuids::nil_uuid(), false, "127.0.0.2", "4301", nullptr, nullptr);
    if (opened == nullptr) std::abort();
    Event(runtime, opened, true);
    for (Tarvinox::ConnectionHandle connection : {kAccepted, opened}) {
        Tarvinox::MessageSignalData signal(connection, true, "@disco", &reply, nullptr);
        runtime.SignalRaised(signal);
        runtime.SignalRaised(signal);
    }
    // Peers may have named the endpoint a client connection goes to: follow it.
    const char* ip = reply.GetParameter("ip");
    const char* port = reply.GetParameter("port");
    if (ip != nullptr && port != nullptr) {
        runtime.MakeNewConnection(runtime.GetConnectionContext(kAccepted).Uuid, false, ip, port, nullptr, nullptr);
    }
    for (const auto& connect : transport.connects) Event(runtime, connect.handle, false);
    Event(runtime, kAccepted, false);
    if (runtime.SpillContextInfo() != "----------\n----------\n") std::abort();
    return 0;
}
