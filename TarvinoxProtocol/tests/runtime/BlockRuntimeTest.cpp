// The runtime's block services: the word "block" reaches the send service through the
// dispatcher, the receive service sees the same signal, a closed connection ends their
// transfers, and the stop takes both away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandQueue.h"
#include "FakeTransport.h"
#include "FileSystemImpl.h"
#include "IBlockDataReceiveService.h"
#include "IBlockDataSendService.h"
#include "JSONStorage.h"
#include "RunTarvinox.h"

namespace {

using Tarvinox::IBlockDataTransferService;
using Tarvinox::RunTarvinox;

// A made-up handle: it only has to be non-null and the same in each call, and the tests never
// dereference it.
void* const kPeer = reinterpret_cast<void*>(0x5000);

const char* const kModel = R"({"name": {".type": "param", ".value": "x"}})";

class BlockRuntimeTest : public testing::Test {
protected:
    // The command queue keeps its connection records in a static map, so a record left for this
    // handle would outlive the fixture and meet the next test, which uses the same handle.
    void TearDown() override { Tarvinox::CommandQueue(&transport).ConnectionClosed(kPeer); }

    // The runtime in each test body takes pointers to these members. It is a local of the body, so
    // it is destroyed before them.
    dispatchertest::FakeTransport transport;
    Tarvinox::JSONStorage storage{nullptr, kModel};
    Tarvinox::FileSystemImpl files;
};

TEST_F(BlockRuntimeTest, BlocksReachBothServicesThroughTheDispatcher) {
    RunTarvinox runtime(&transport, &storage, nullptr, &files, nullptr);
    Tarvinox::IBlockDataReceiveService* receive = runtime.GetBlockReceiveService();
    Tarvinox::IBlockDataSendService* send = runtime.GetBlockSendService();
    ASSERT_NE(receive, nullptr);
    ASSERT_NE(send, nullptr);
    std::vector<IBlockDataTransferService::BlockResult> results;
    // Both signals append to one vector, so the checks below also fix the order in which the two
    // services report.
    receive->BlockResultSignal().Connect([&results](IBlockDataTransferService::BlockResult& r) { results.push_back(r); });
    send->BlockResultSignal().Connect([&results](IBlockDataTransferService::BlockResult& r) { results.push_back(r); });

    unsigned size = 0;
    ASSERT_EQ(receive->SetupReceive(kPeer, &storage, "/name", size, 3, 3), 0u);
    std::vector<unsigned char> bytes{'x', 'y', 'z'};
    ASSERT_TRUE(storage.PutSyncData("/name", bytes, 3));
    ASSERT_EQ(send->SetupSend(kPeer, &storage, "/name", 0, 0), 0u);
    ASSERT_TRUE(send->StartSend(kPeer));
    // The data travels as base64: the three bytes "xyz" put into the storage above become "eHl6".
    EXPECT_EQ(transport.SentTo(kPeer), "block {\"blockno\":\"1\",\"data\":\"eHl6\"}\n");
    transport.sent.clear();

    // The word comes in upper case and is still dispatched. The reply repeats the block number
    // without data, and "QUJD" is read back as "ABC".
    transport.Offer(kPeer, "BLOCK {\"blockno\":\"1\",\"data\":\"QUJD\"}\n");
    EXPECT_EQ(transport.SentTo(kPeer), "@block {\"blockno\":\"1\"}\n");
    const std::vector<uint8_t>* data = nullptr;
    ASSERT_TRUE(receive->GetData(kPeer, data));
    EXPECT_EQ(std::string(data->begin(), data->end()), "ABC");

    transport.Close(kPeer);
    // One result comes from the received block and two from the close, where the send ends before
    // the receive.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].direction, IBlockDataTransferService::RECV);
    EXPECT_EQ(results[0].reason, IBlockDataTransferService::IN_PROGRESS);
    EXPECT_EQ(results[1].direction, IBlockDataTransferService::SEND);
    EXPECT_EQ(results[1].reason, IBlockDataTransferService::CONNECTION_CLOSED);
    EXPECT_EQ(results[2].direction, IBlockDataTransferService::RECV);
    EXPECT_EQ(results[2].reason, IBlockDataTransferService::CONNECTION_CLOSED);
    EXPECT_FALSE(receive->GetData(kPeer, data));

    runtime.StopTarvinox();
    EXPECT_EQ(runtime.GetBlockSendService(), nullptr);
    EXPECT_EQ(runtime.GetBlockReceiveService(), nullptr);
}

TEST_F(BlockRuntimeTest, WithoutAFileSystemThereAreNoBlockServices) {
    RunTarvinox runtime(&transport, &storage, nullptr, nullptr, nullptr);
    EXPECT_EQ(runtime.GetBlockSendService(), nullptr);
    EXPECT_EQ(runtime.GetBlockReceiveService(), nullptr);
    // With a null file system nothing handles the word, so the dispatcher answers for it. Only the
    // start of the reply is compared.
    transport.Offer(kPeer, "block {\"blockno\":\"1\"}\n");
    EXPECT_EQ(transport.SentTo(kPeer).rfind("@unrecognized", 0), 0u) << transport.SentTo(kPeer);
}

}  // namespace
