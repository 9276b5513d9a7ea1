#include "TarvinoxProtocol.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "ProtocolAssert.h"

namespace Tarvinox {

void TarvinoxProtocol::ReceiveMessage(IOstrelSignals::Packet& packet) {
    IConnectionContextOwner* const owner = _connectionContextOwner;
    PELSTROM_ASSERT(owner != nullptr, "TarvinoxProtocol/TarvinoxProtocol", "_connectionContextOwner != NULL");
    // Datagrams from different senders share one handle: each is framed on its own.
    if (!packet.isReliable) owner->clearContext(packet.connection);
    const std::shared_ptr<IConnectionContextOwner::Context> record = owner->getContext(packet.connection);
    if (!record->lineState) record->lineState = std::make_unique<JsonParam::Context>();
    JsonParam::Context& line = *record->lineState;

    const size_t available = packet.data.size() - std::min(packet.offset, packet.data.size());
    size_t consumed =
        JsonParam::parse(reinterpret_cast<const char*>(packet.data.data()) + packet.data.size() - available, available,
                         line);
    if (!packet.isReliable) {
        JsonParam::endOfData(line);
        consumed = available;
    }
    packet.result = static_cast<int32_t>(std::min<size_t>(consumed, std::numeric_limits<int32_t>::max()));

    if (line.complete) {
        if (line.accepted) MessageReceived(packet.connection, packet.isReliable, line.line, packet.sender);
        // A connection keeps its record from line to line, without a line state between
        // lines; a datagram's handle keeps none.
        if (packet.isReliable) {
            record->lineState.reset();
        } else {
            owner->clearContext(packet.connection);
        }
    } else if (!packet.isReliable) {
        owner->clearContext(packet.connection);
    }
}

}  // namespace Tarvinox
