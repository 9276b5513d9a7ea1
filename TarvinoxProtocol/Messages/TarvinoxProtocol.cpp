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

    size_t consumed = JsonParam::parse(reinterpret_cast<const char*>(packet.data.data()), packet.data.size(), line);
    if (!packet.isReliable) {
        JsonParam::endOfData(line);
        consumed = packet.data.size();
    }
    packet.result = static_cast<int32_t>(std::min<size_t>(consumed, std::numeric_limits<int32_t>::max()));

    if (line.complete) {
        if (line.accepted) MessageReceived(packet.connection, packet.isReliable, line.line, packet.sender);
        owner->clearContext(packet.connection);
    } else if (!packet.isReliable) {
        owner->clearContext(packet.connection);
    }
}

}  // namespace Tarvinox
