#include "SyncTransfers.h"

#include "IBlockDataReceiveService.h"

namespace Tarvinox {

void SyncTransfers::Begin(ConnectionHandle connection, DIRECTION direction) {
    Transfer transfer;
    transfer.direction = direction;
    _transfers[connection] = transfer;
}

void SyncTransfers::Record(const BlockResult& result, const IBlockDataReceiveService& receiver) {
    const auto found = _transfers.find(result.connection);
    if (found == _transfers.end()) return;
    Transfer& transfer = found->second;
    if (transfer.direction != result.direction || (transfer.hasResult && transfer.result.completed)) return;
    transfer.hasResult = true;
    transfer.result = result;
    const std::vector<uint8_t>* data = nullptr;
    if (result.direction == IBlockDataTransferService::RECV && !result.completed &&
        receiver.GetData(result.connection, data) && data->size() >= transfer.data.size()) {
        // The receive service only appends: take what came since the last result.
        transfer.data.insert(transfer.data.end(), data->begin() + transfer.data.size(), data->end());
    }
}

const SyncTransfers::Transfer* SyncTransfers::Find(ConnectionHandle connection) const {
    const auto found = _transfers.find(connection);
    return found == _transfers.end() ? nullptr : &found->second;
}

}  // namespace Tarvinox
