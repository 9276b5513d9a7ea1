#pragma once

// One side of a block transfer for the tests: a send and a receive service on a fake
// transport, behind a dispatcher that reads the lines the other side sent. The command
// queue is told of every block reply, as the runtime does.

#include <string>
#include <vector>

#include "BlockDataReceiveService.h"
#include "BlockDataSendService.h"
#include "FakeTransport.h"
#include "MemoryFileSystem.h"
#include "OstrelLibraryOwner.h"

namespace servicestest {

class BlockPeer {
public:
    typedef Tarvinox::IBlockDataTransferService::BlockResult BlockResult;

    /// `peer` is the handle by which this side knows the other.
    explicit BlockPeer(Tarvinox::ConnectionHandle peer)
        : peer(peer), send(&transport, &files), receive(&transport, &files) {
        receive.SetBlockTransferSignal(send.BlockTransferSignal());
        send.BlockTransferSignal().Connect([this](Tarvinox::MessageSignalData& data) {
            if (data.Command() != nullptr && data.Command()->GetIsReply()) send.ReplyArrived(data.Source());
        });
        send.BlockResultSignal().Connect([this](BlockResult& result) { sendResults.push_back(result); });
        receive.BlockResultSignal().Connect([this](BlockResult& result) { receiveResults.push_back(result); });
        _dispatcher = new Tarvinox::OstrelLibraryOwner(nullptr);
        send.GiveMessageMapToMessageReceiver(_dispatcher);
        _dispatcher->Start(&transport, "*");
    }
    ~BlockPeer() {
        receive.RemoveBlockTransferSignal(send.BlockTransferSignal());
        _dispatcher->Stop();
        // The command queue is process-wide: the next test starts afresh.
        send.ConnectionClosed(peer);
    }
    BlockPeer(const BlockPeer&) = delete;
    BlockPeer& operator=(const BlockPeer&) = delete;

    /// The lines this side sent to its peer since the last call, without their line feeds.
    std::vector<std::string> TakeSent() {
        std::vector<std::string> lines;
        for (const auto& sent : transport.sent) {
            std::string bytes = sent.bytes;
            if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
            lines.push_back(bytes);
        }
        transport.sent.clear();
        return lines;
    }
    /// Receives `line` from the peer.
    void Receive(const std::string& line) { transport.Offer(peer, line + "\n"); }

    Tarvinox::ConnectionHandle peer;
    dispatchertest::FakeTransport transport;
    MemoryFileSystem files;
    Tarvinox::BlockDataSendService send;
    Tarvinox::BlockDataReceiveService receive;
    std::vector<BlockResult> sendResults;
    std::vector<BlockResult> receiveResults;

private:
    Tarvinox::OstrelLibraryOwner* _dispatcher;  ///< deleted by its Stop
};

/// Hands the lines each side sent to the other until neither sends more. Every line, in
/// order, as "A>B: line" or "B>A: line".
inline std::vector<std::string> Exchange(BlockPeer& a, BlockPeer& b) {
    std::vector<std::string> log;
    for (;;) {
        const std::vector<std::string> fromA = a.TakeSent();
        for (const std::string& line : fromA) {
            log.push_back("A>B: " + line);
            b.Receive(line);
        }
        const std::vector<std::string> fromB = b.TakeSent();
        for (const std::string& line : fromB) {
            log.push_back("B>A: " + line);
            a.Receive(line);
        }
        if (fromA.empty() && fromB.empty()) return log;
    }
}

}  // namespace servicestest
