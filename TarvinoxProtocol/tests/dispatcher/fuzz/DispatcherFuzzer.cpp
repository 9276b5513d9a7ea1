// Received bytes through the packet dispatcher and the line server's service, on a fake
// transport: reliable streams on two connections, datagrams and close events, in any
// order. Input: a sequence of records, each one operation byte and one length byte
// followed by that many data bytes. The operation's low two bits choose: 0 and 1 the
// stream of connection A or B, 2 a datagram, 3 a close of A (even length) or B (odd).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FakeTransport.h"
#include "JSONStorage.h"
#include "LineServerService.h"
#include "OstrelLibraryOwner.h"

namespace {

const char* const kModel = R"({"Mix": {".type": "obj", "Gain": {".type": "param", ".value": "3"},
    "Locked": {".type": "param", ".access": "ro", ".value": "1"}}, "Name": {".type": "param", ".value": "x"}})";

void* const kStreamA = reinterpret_cast<void*>(0x1000);
void* const kStreamB = reinterpret_cast<void*>(0x2000);
void* const kDatagram = reinterpret_cast<void*>(0x3000);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dispatchertest::FakeTransport transport;
    transport.datagramHandles.insert(kDatagram);
    Tarvinox::JSONStorage storage(nullptr, kModel);
    lineserver::LineServerService service(&transport, &storage);
    auto* dispatcher = new Tarvinox::OstrelLibraryOwner(nullptr);
    service.Register(*dispatcher, dispatcher);
    dispatcher->Start(&transport, "*");

    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t operation = data[at];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const std::string bytes(reinterpret_cast<const char*>(data + at + 2), length);
        at += 2 + length;
        switch (operation & 3) {
            case 0:
                transport.Offer(kStreamA, bytes);
                break;
            case 1:
                transport.Offer(kStreamB, bytes);
                break;
            case 2:
                transport.Datagram(kDatagram, bytes);
                break;
            default:
                transport.Close(length % 2 == 0 ? kStreamA : kStreamB);
                break;
        }
        // Whatever was sent must be whole lines.
        for (const auto& sent : transport.sent) {
            if (sent.bytes.empty() || sent.bytes.back() != '\n') __builtin_trap();
        }
        transport.sent.clear();
    }
    dispatcher->Stop();
    transport.Close(kStreamA);
    transport.Close(kStreamB);
    return 0;
}
