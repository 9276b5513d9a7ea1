/*
 * Keeps the records of the block transfers in one direction, one for each connection, and tells
 * the owner how they go. AddTransfer makes a record, and for a buffered transfer first takes a
 * charge on the device budget. RaiseProgress reports a running transfer without changing it, while
 * CancelTransfer drops record and charge and raises the last result, whether the end is good or
 * bad. A closed connection ends its transfer through SignalRaised.
 */
#include "BlockDataTransferService.h"

#include <algorithm>
#include <string>
#include <utility>

#include "BlockTransfer.h"
#include "BudgetLog.h"
#include "MachineParser.h"
#include "ProtocolAssert.h"
#include "TarvinoxLog.h"

namespace Tarvinox {

namespace {

const char* const kBlockDataTransferServiceUnit = "TarvinoxProtocol/BlockDataTransferService";

/// A result of the record's counts.
IBlockDataTransferService::BlockResult ResultOf(ConnectionHandle connection,
                                                const IBlockDataTransferService::BlockDataStruct& record,
                                                bool completed, IBlockDataTransferService::COMPLETED_REASON reason,
                                                IBlockDataTransferService::DIRECTION direction) {
    IBlockDataTransferService::BlockResult result;
    result.connection = connection;
    result.transferred = record.transferred;
    result.checksum = record.checksum;
    result.blockNumber = record.blockNumber;
    result.completed = completed;
    result.reason = reason;
    result.direction = direction;
    return result;
}

}  // namespace

BlockDataTransferService::BlockDataTransferService(IOstrelLibrary* transport, IFileSystem* fileSystem,
                                                   DIRECTION direction)
    : FolderLookup(transport, nullptr, nullptr), _fileSystem(fileSystem), _direction(direction) {
    PELSTROM_ASSERT(_fileSystem != nullptr, kBlockDataTransferServiceUnit, "_fileSystem != NULL");
    // The transport must outlive this object, because the destructor goes back to it to
    // disconnect.
    _connectionResultConnection = _ostrel->ConnectionResultSignal().Connect(
        static_cast<ISignalObserver<IOstrelSignals::ConnectionResult>*>(this));
}

BlockDataTransferService::~BlockDataTransferService() {
    _ostrel->ConnectionResultSignal().Disconnect(_connectionResultConnection);
}

std::string BlockDataTransferService::LookupCompletedReason(COMPLETED_REASON reason) const {
    // Indexed by COMPLETED_REASON, so the order must follow the enum. The assertion below catches
    // a reason added without a text, and a negative one too, since the cast turns it into a large
    // number.
    static const char* const texts[] = {"Not started",     "In progress",       "Completed",        "Cancelled",
                                        "Protocol error",  "Connection closed", "Invalid checksum", "File read error"};
    const auto index = static_cast<unsigned>(reason);
    PELSTROM_ASSERT(index < sizeof(texts) / sizeof(texts[0]), kBlockDataTransferServiceUnit, "reason <= FILE_READ_ERROR");
    return texts[index];
}

bool BlockDataTransferService::GetTransferStats(ConnectionHandle connection, BlockDataStruct& out) {
    const BlockDataStruct* record = Find(connection);
    if (record == nullptr) return false;
    out = *record;
    return true;
}

// A requested size of 0 means the default, another one is capped at kMaxBlockSize; an offered size
// of 0 sets no limit. A request of 1024 against an offer of 512 grants 512, and an offer of 2048
// leaves the 1024, as long as kMaxBlockSize allows it.
uint32_t BlockDataTransferService::GrantBlockSize(uint32_t requested, uint32_t offered) {
    const uint32_t limit = requested == 0 ? kDefaultBlockSize : std::min(requested, kMaxBlockSize);
    return offered == 0 ? limit : std::min(offered, limit);
}

bool BlockDataTransferService::UpdateBlockSize(ConnectionHandle connection, bool receiving, unsigned size) {
    BlockDataStruct* record = Find(connection);
    if (record == nullptr) return false;
    record->blockSize = GrantBlockSize(size, _fileSystem->GetBlockSizeFile(receiving, size));
    return true;
}

void BlockDataTransferService::CancelTransfer(ConnectionHandle connection, DIRECTION direction,
                                              COMPLETED_REASON reason) {
    const auto it = _transfers.find(connection);
    if (it == _transfers.end()) return;
    // The record goes before the result is raised, so that an owner acting on the result
    // finds the connection free and no second result can be raised for it.
    BlockResult result = ResultOf(connection, it->second, true, reason, direction);
    _transfers.erase(it);
    _bufferCharges.erase(connection);
    _resultSignal.Raise(result);
}

// Hands out a pointer into the record, not a copy, so it must not be used after the transfer ends.
// On false, out is left as it was.
bool BlockDataTransferService::GetData(ConnectionHandle connection, const std::vector<uint8_t>*& out) const {
    const BlockDataStruct* record = Find(connection);
    if (record == nullptr) return false;
    out = &record->data;
    return true;
}

void BlockDataTransferService::SignalRaised(IOstrelSignals::ConnectionResult& result) {
    if (!result.isConnected) CancelTransfer(result.connection, _direction, CONNECTION_CLOSED);
}

void BlockDataTransferService::SendErrorBlock(MessageSignalData& data, unsigned blockNumber, const char* error) {
    BlockTransfer reply;
    reply.SetParameter("blockno", std::to_string(blockNumber).c_str());
    reply.SetParameter("error", error);
    MachineParser parser;
    BuildAndSendMessage(data.Source(), reply, false, parser, nullptr);
}

BlockDataTransferService::BlockDataStruct* BlockDataTransferService::Find(ConnectionHandle connection) {
    const auto it = _transfers.find(connection);
    return it == _transfers.end() ? nullptr : &it->second;
}

const BlockDataTransferService::BlockDataStruct* BlockDataTransferService::Find(ConnectionHandle connection) const {
    const auto it = _transfers.find(connection);
    return it == _transfers.end() ? nullptr : &it->second;
}

// On a null return, result tells why: kTransferExists or kNoRoom. The charge is taken before the
// record is made, so a refusal leaves nothing behind to undo.
BlockDataTransferService::BlockDataStruct* BlockDataTransferService::AddTransfer(ConnectionHandle connection,
                                                                                 bool buffered, unsigned& result) {
    if (_transfers.count(connection) != 0) {
        result = kTransferExists;
        return nullptr;
    }
    if (buffered) {
        DeviceBudget::Charge charge;
        if (!charge.Resize(kBlockBufferBytes)) {
            BudgetLog::Full(_log, "block transfer refused");
            result = kNoRoom;
            return nullptr;
        }
        _bufferCharges.emplace(connection, std::move(charge));
    }
    result = kSetUp;
    return &_transfers.emplace(connection, BlockDataStruct()).first->second;
}

// Undoes a set-up without raising a result. Record and charge must go together, as in
// CancelTransfer, or the charge would stay behind with no transfer.
void BlockDataTransferService::RemoveTransfer(ConnectionHandle connection) {
    _transfers.erase(connection);
    _bufferCharges.erase(connection);
}

// The result is a copy of the counts, so an observer may end the transfer while it is being
// raised; the caller must look the record up again afterwards.
void BlockDataTransferService::RaiseProgress(ConnectionHandle connection, const BlockDataStruct& record) {
    BlockResult result = ResultOf(connection, record, false, IN_PROGRESS, _direction);
    _resultSignal.Raise(result);
}

}  // namespace Tarvinox
