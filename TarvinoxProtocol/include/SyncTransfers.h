#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "ConnectionHandle.h"
#include "DeviceBudget.h"
#include "IBlockDataTransferService.h"

namespace Tarvinox {

class IBlockDataReceiveService;

/// The parameter synchronisations of the subscription service, one per connection: from
/// a successful "Begin" on, the last block result of that transfer and, when this side
/// receives, the bytes it captured, the one copy of them. Results of transfers it did not
/// begin (file transfers on the same block services) are ignored, and so is everything
/// after a transfer's last result. The captured bytes are kept in the blocks they came in,
/// never gathered into one buffer that grows (which would hold up to twice what it keeps and
/// leave its smaller copies behind), and charged to the device's budget as they are held
/// until the transfer is erased; the receive service refuses a block it has no room for.
class SyncTransfers {
public:
    typedef IBlockDataTransferService::BlockResult BlockResult;
    typedef IBlockDataTransferService::DIRECTION DIRECTION;

    /// One synchronisation.
    struct Transfer {
        DIRECTION direction;
        bool hasResult = false;  ///< a block result arrived
        BlockResult result;      ///< the last one
        std::vector<std::vector<uint8_t>> blocks;  ///< received so far, one per block (receiving only)
        DeviceBudget::Charge charge;  ///< the device's budget for `blocks`

        /// The bytes received so far, in one piece.
        std::vector<uint8_t> Data() const;
    };

    /// A transfer in `direction` was set up for the connection, in place of an earlier one.
    void Begin(ConnectionHandle connection, DIRECTION direction);
    /// Records a result of the block services; while a received transfer goes on, appends
    /// the block just stored from `receiver`, which keeps one block only. A transfer that
    /// failed keeps no data.
    void Record(const BlockResult& result, const IBlockDataReceiveService& receiver);
    /// The connection's transfer, or null.
    const Transfer* Find(ConnectionHandle connection) const;
    void Erase(ConnectionHandle connection) { _transfers.erase(connection); }
    bool IsEmpty() const { return _transfers.empty(); }

private:
    std::map<ConnectionHandle, Transfer> _transfers;
};

}  // namespace Tarvinox
