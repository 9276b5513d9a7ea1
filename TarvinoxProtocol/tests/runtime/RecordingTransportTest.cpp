// The fake transport the protocol tests share records what a service sends and asks for.
#include <gtest/gtest.h>

#include <boost/asio/ip/udp.hpp>

#include <string>
#include <vector>

#include "FakeTransport.h"

namespace {

using dispatchertest::FakeTransport;

// Works FakeTransport directly, with no service in between, and reads back the public lists it
// fills. Calls such as SendFrame and Connect are recorded as outgoing, while Datagram and Offer
// play the peer and bring input in, which a packet observer can answer. The two handles are
// made-up addresses, compared here and never dereferenced.
void* const kTcp = reinterpret_cast<void*>(0x1000);
void* const kUdp = reinterpret_cast<void*>(0x3000);

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(RecordingTransport, RecordsDatagramsMulticastsConnectsAndDisconnects) {
    FakeTransport transport;
    transport.SendFrame(Bytes("a"), boost::asio::ip::make_address("10.0.0.2"), 4197);
    transport.SendMulticastMessage(Bytes("b"), 0);
    const Tarvinox::ConnectionHandle first = transport.Connect("10.0.0.3", 4300);
    const Tarvinox::ConnectionHandle second = transport.Connect("10.0.0.4", 4301);
    transport.Disconnect(first);
    ASSERT_EQ(transport.frames.size(), 1u);
    EXPECT_EQ(transport.frames[0].bytes, "a");
    EXPECT_EQ(transport.frames[0].to, boost::asio::ip::make_address("10.0.0.2"));
    EXPECT_EQ(transport.frames[0].port, 4197u);
    ASSERT_EQ(transport.multicasts.size(), 1u);
    EXPECT_EQ(transport.multicasts[0].bytes, "b");
    ASSERT_EQ(transport.connects.size(), 2u);
    // A disconnect is recorded by handle alone, so two connects must give different handles;
    // otherwise the last check could not tell which one was dropped.
    EXPECT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(transport.connects[1].host, "10.0.0.4");
    EXPECT_EQ(transport.connects[1].port, 4301u);
    EXPECT_EQ(transport.connects[1].handle, second);
    EXPECT_EQ(transport.disconnected, std::vector<Tarvinox::ConnectionHandle>{first});
}

TEST(RecordingTransport, AnAnswerToADatagramRecordsItsSender) {
    FakeTransport transport;
    transport.datagramHandles.insert(kUdp);
    // The observer answers from inside the dispatch, while its packet is still being handled. So
    // the first answer carries the datagram's endpoint, and the second, to a line on a connection,
    // a default one.
    transport.PacketSignal().Connect([&](Tarvinox::IOstrelSignals::Packet& packet) {
        transport.SendDataToPeer(packet.connection, Bytes("answer"));
    });
    const boost::asio::ip::udp::endpoint sender(boost::asio::ip::make_address("10.0.0.9"), 5555);
    transport.Datagram(kUdp, "hello", sender);
    transport.Offer(kTcp, "line\n");
    // Fatal on purpose: the checks below index the list, and a shorter one must end the test here.
    ASSERT_GE(transport.sent.size(), 2u);
    EXPECT_EQ(transport.sent[0].connection, kUdp);
    EXPECT_EQ(transport.sent[0].sender, sender);
    EXPECT_EQ(transport.sent[1].connection, kTcp);
    EXPECT_EQ(transport.sent[1].sender, boost::asio::ip::udp::endpoint());
    // Outside a dispatch there is no sender.
    transport.SendDataToPeer(kUdp, Bytes("late"));
    EXPECT_EQ(transport.sent.back().sender, boost::asio::ip::udp::endpoint());
}

TEST(RecordingTransport, StopHandsEveryOpenHandleToItsFunction) {
    FakeTransport transport;
    transport.open = {kTcp, kUdp};
    std::vector<Tarvinox::ConnectionHandle> closed;
    transport.Stop([&](Tarvinox::ConnectionHandle handle) { closed.push_back(handle); });
    // A null function must be accepted, and the call still counts: stops ends at 2 while closed
    // keeps the two handles of the first call.
    transport.Stop(nullptr);
    EXPECT_EQ(closed, (std::vector<Tarvinox::ConnectionHandle>{kTcp, kUdp}));
    EXPECT_EQ(transport.stops, 2);
}

}  // namespace
