#include "TarvinoxProtocol.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "ProtocolAssert.h"

namespace Tarvinox {

namespace {

/// A text kept for the next line grew no larger than this; a larger one (a long line)
/// is given back.
constexpr size_t kKeptTextCapacity = 4096;

/// Makes a used line state equal to a new one, keeping the storage of its texts.
void Recycle(JsonParam::Context& state) {
    JsonParam::Context fresh;
    const auto keep = [](std::string& used, std::string& kept) {
        if (used.capacity() > kKeptTextCapacity) return;
        used.clear();
        kept.swap(used);
    };
    keep(state.command, fresh.command);
    keep(state.line, fresh.line);
    keep(state.json.text, fresh.json.text);
    state = std::move(fresh);
}

}  // namespace

void TarvinoxProtocol::ReceiveMessage(IOstrelSignals::Packet& packet) {
    IConnectionContextOwner* const owner = _connectionContextOwner;
    PELSTROM_ASSERT(owner != nullptr, "TarvinoxProtocol/TarvinoxProtocol", "_connectionContextOwner != NULL");
    // Datagrams from different senders share one handle: each is framed on its own.
    if (!packet.isReliable) owner->clearContext(packet.connection);
    const std::shared_ptr<IConnectionContextOwner::Context> record = owner->getContext(packet.connection);
    if (!record->lineState) {
        // Lines follow one another: the state of the last one is used again, not made anew.
        record->lineState = _spareLineState ? std::move(_spareLineState) : std::make_unique<JsonParam::Context>();
    }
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
            if (record->lineState) {
                _spareLineState = std::move(record->lineState);
                Recycle(*_spareLineState);
            }
        } else {
            owner->clearContext(packet.connection);
        }
    } else if (!packet.isReliable) {
        owner->clearContext(packet.connection);
    }
}

}  // namespace Tarvinox
