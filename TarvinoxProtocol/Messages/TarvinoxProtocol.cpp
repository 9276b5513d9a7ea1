#include "TarvinoxProtocol.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "BudgetLog.h"
#include "ProtocolAssert.h"
#include "TarvinoxLog.h"

namespace Tarvinox {

namespace {

/// Makes a used line state equal to a new one, keeping the storage of its texts up to
/// the room a line keeps: a file block's line leaves its room for the next block, a longer
/// one gives it back.
void Recycle(JsonParam::Context& state) {
    JsonParam::Context fresh;
    const auto keep = [](std::string& used, std::string& kept) {
        if (used.capacity() > JsonParam::kKeptLineCapacity) return;
        used.clear();
        kept.swap(used);
    };
    keep(state.command, fresh.command);
    keep(state.line, fresh.line);
    state = std::move(fresh);
}

}  // namespace

void TarvinoxProtocol::ReceiveMessage(IOstrelSignals::Packet& packet) {
    IConnectionContextOwner* const owner = _connectionContextOwner;
    PELSTROM_ASSERT(owner != nullptr, "TarvinoxProtocol/TarvinoxProtocol", "_connectionContextOwner != NULL");
    // Datagrams from different senders share one handle: each is framed on its own.
    if (!packet.isReliable) owner->clearContext(packet.connection);
    const std::shared_ptr<IConnectionContextOwner::Context> record = owner->getContext(packet.connection);
    const size_t available = packet.data.size() - std::min(packet.offset, packet.data.size());
    const char* const text = reinterpret_cast<const char*>(packet.data.data()) + packet.data.size() - available;
    // Between lines of a stream, empty lines leave no trace: a run of them, a megabyte of
    // line feeds say, is passed over at once instead of being framed line by line.
    const bool betweenLines = packet.isReliable && !record->lineState;
    const size_t skipped = betweenLines ? JsonParam::leadingBlanks(text, available) : 0;
    if (betweenLines && skipped == available) {
        packet.result = static_cast<int32_t>(std::min<size_t>(skipped, std::numeric_limits<int32_t>::max()));
        return;
    }
    if (!record->lineState) {
        // Lines follow one another: the state of the last one is used again, not made anew.
        record->lineState = _spareLineState ? std::move(_spareLineState) : std::make_unique<JsonParam::Context>();
    }
    JsonParam::Context& line = *record->lineState;

    size_t consumed = skipped + JsonParam::parse(text + skipped, available - skipped, line);
    if (!packet.isReliable) {
        JsonParam::endOfData(line);
        consumed = available;
    }
    packet.result = static_cast<int32_t>(std::min<size_t>(consumed, std::numeric_limits<int32_t>::max()));

    if (packet.isReliable && !line.complete) {
        // An unfinished line waits in memory for the rest of it: beside the line's own
        // bound, all connections' unfinished lines share the device's budget. One it has
        // no room for is read to its end without being kept, and answered then; its
        // connection stays. A line being skipped to its end holds nothing of its own.
        const size_t held = line.accepted ? line.line.capacity() + line.command.capacity() : 0;
        if (!record->lineCharge.Resize(held)) {
            BudgetLog::Full(&g_Log, "unfinished line dropped to its end");
            JsonParam::Reject(line, JsonParam::OverBudget);
            record->lineCharge.Clear();
        }
        return;
    }
    if (line.complete) {
        record->lineCharge.Clear();
        if (line.accepted) MessageReceived(packet.connection, packet.isReliable, line.line, packet.sender);
        if (line.rejectReason == JsonParam::OverBudget) LineOverBudget(packet.connection, line.command);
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
