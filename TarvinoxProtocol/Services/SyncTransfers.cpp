/*
 * Keeps one transfer per connection and gathers the blocks it receives. Begin must come first,
 * since Record drops a result whose connection has no entry. Data joins the stored blocks in the
 * order they came, and Find returns null for an unknown connection.
 */
#include "SyncTransfers.h"

#include <utility>

#include "IBlockDataReceiveService.h"

namespace Tarvinox {

void SyncTransfers::Begin(ConnectionHandle connection, DIRECTION direction) {
    Transfer transfer;
    transfer.direction = direction;
    // A transfer already held for this connection is replaced, blocks and result included.
    _transfers[connection] = std::move(transfer);
}

void SyncTransfers::Record(const BlockResult& result, const IBlockDataReceiveService& receiver) {
    const auto found = _transfers.find(result.connection);
    if (found == _transfers.end()) return;
    Transfer& transfer = found->second;
    // A result of the other direction is dropped, and so is one that follows a completed result,
    // so the final outcome stays.
    if (transfer.direction != result.direction || (transfer.hasResult && transfer.result.completed)) return;
    transfer.hasResult = true;
    transfer.result = result;
    if (result.completed && result.reason != IBlockDataTransferService::COMPLETED) {
        // A failed transfer stores nothing: what it brought goes at once.
        std::vector<std::vector<uint8_t>>().swap(transfer.blocks);
        // The charge covers only the blocks, so it goes with them.
        transfer.charge.Clear();
        return;
    }
    const std::vector<uint8_t>* block = nullptr;
    if (result.direction == IBlockDataTransferService::RECV && !result.completed &&
        receiver.GetData(result.connection, block)) {
        // The receive service holds the block just stored, and nothing more; it made sure of
        // the room when it took the block.
        transfer.blocks.emplace_back(block->begin(), block->end());
        // Counts the capacity, which may exceed the block's size.
        transfer.charge.Add(transfer.blocks.back().capacity());
    }
}

std::vector<uint8_t> SyncTransfers::Transfer::Data() const {
    std::size_t size = 0;
    for (const std::vector<uint8_t>& block : blocks) size += block.size();
    std::vector<uint8_t> data;
    data.reserve(size);
    for (const std::vector<uint8_t>& block : blocks) data.insert(data.end(), block.begin(), block.end());
    return data;
}

const SyncTransfers::Transfer* SyncTransfers::Find(ConnectionHandle connection) const {
    const auto found = _transfers.find(connection);
    return found == _transfers.end() ? nullptr : &found->second;
}

}  // namespace Tarvinox
