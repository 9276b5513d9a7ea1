#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "ConsoleLogCapture.h"
#include "DiscoveryConnections.h"

namespace {

using boost::asio::ip::make_address;
using Tarvinox::ConnectionHandle;
using Tarvinox::DiscoveryConnections;
using Clock = DiscoveryConnections::Clock;
using std::chrono::seconds;

const Clock::time_point kStart = Clock::time_point() + std::chrono::hours(1);
constexpr std::size_t kMax = DiscoveryConnections::kMaxConnections;

/// The connections under test, with what they opened and closed.
class DiscoveryConnectionsTest : public testing::Test {
protected:
    /// The reply of `address` naming `port`.
    static DiscoveryConnections::Endpoint Named(const std::string& address, uint16_t port = 4197) {
        DiscoveryConnections::Endpoint endpoint;
        endpoint.address = make_address(address);
        endpoint.port = port;
        return endpoint;
    }
    /// The address of the nth forged source, 10.1.x.y.
    static std::string Forged(std::size_t n) {
        return "10.1." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1);
    }

    /// Offers the reply of `address` naming `port` at `now`, then serves.
    void Offer(const std::string& address, Clock::time_point now, uint16_t port = 4197) {
        connections.Offer(Named(address, port), now);
        Serve(now);
    }
    void Serve(Clock::time_point now) {
        connections.Serve(
            now,
            [this](const DiscoveryConnections::Endpoint& endpoint) {
                opened.push_back(endpoint.address.to_string() + ":" + std::to_string(endpoint.port));
                handles.push_back(reinterpret_cast<ConnectionHandle>(0x10000 + 16 * handles.size()));
                return handles.back();
            },
            [this](ConnectionHandle connection) { closed.push_back(connection); });
    }
    /// Every connection opened so far comes up at `now`; those of `answering` answer.
    void AllUp(Clock::time_point now, const std::vector<std::size_t>& answering = {}) {
        for (ConnectionHandle handle : handles) connections.Reported(handle, true, now);
        for (std::size_t n : answering) connections.Answered(handles[n]);
    }
    /// 64 connections, 4 to each of 16 forged sources, opened at `now`.
    void Fill(Clock::time_point now) {
        for (std::size_t n = 0; n < kMax; ++n) Offer(Forged(n / 4), now, static_cast<uint16_t>(20000 + n));
        ASSERT_EQ(connections.Count(), kMax);
    }

    DiscoveryConnections connections;
    std::vector<std::string> opened;
    std::vector<ConnectionHandle> handles;
    std::vector<ConnectionHandle> closed;
};

TEST_F(DiscoveryConnectionsTest, OneConnectionToAnEndpointAFewToASourceAndABoundInAll) {
    sturmetest::ConsoleLogCapture log(2);
    for (int i = 0; i < 3; ++i) Offer("10.0.0.2", kStart);
    EXPECT_EQ(opened, std::vector<std::string>{"10.0.0.2:4197"});
    EXPECT_NE(log.Text().find("Disco reply not connected: a connection to its endpoint is open (10.0.0.2)"),
              std::string::npos)
        << log.Text();
    // One source: its addresses are one IPv4 address, or the addresses of one IPv6 /64.
    for (uint16_t port = 5000; port < 5010; ++port) Offer("10.0.0.3", kStart, port);
    for (int n = 1; n < 10; ++n) Offer("fd00:1::" + std::to_string(n), kStart);
    Offer("fd00:2::1", kStart);
    EXPECT_EQ(connections.Count(), 1 + 2 * DiscoveryConnections::kMaxPerSource + 1);
    for (std::size_t n = 0; n < 3 * kMax; ++n) Offer(Forged(n), kStart);
    EXPECT_EQ(connections.Count(), kMax);
    EXPECT_TRUE(closed.empty());
}

TEST_F(DiscoveryConnectionsTest, ConnectsStillUnderWayAfterTheTimeLimitAreGivenUp) {
    Fill(kStart);
    // Every other one came up.
    for (std::size_t n = 0; n < kMax; n += 2) connections.Reported(handles[n], true, kStart);
    Serve(kStart + DiscoveryConnections::kConnectTimeLimit - seconds(1));
    EXPECT_TRUE(closed.empty());
    Serve(kStart + DiscoveryConnections::kConnectTimeLimit);
    ASSERT_EQ(closed.size(), kMax / 2);
    for (std::size_t k = 0; k < closed.size(); ++k) EXPECT_EQ(closed[k], handles[2 * k + 1]) << k;
    EXPECT_EQ(connections.Count(), kMax / 2);
}

TEST_F(DiscoveryConnectionsTest, PeersThatDidNotAnswerGiveWayToWaitingRepliesFirstMadeFirst) {
    Fill(kStart);
    // They come up one a second apart; the first two answer.
    for (std::size_t n = 0; n < kMax; ++n) connections.Reported(handles[n], true, kStart + seconds(n % 8));
    connections.Answered(handles[0]);
    connections.Answered(handles[1]);
    const Clock::time_point late = kStart + seconds(8) + DiscoveryConnections::kAnswerTimeLimit;
    // Nothing waits: nothing gives way.
    Serve(late);
    EXPECT_TRUE(closed.empty());
    for (int n = 0; n < 3; ++n) Offer("10.0.0." + std::to_string(n + 2), late);
    const std::vector<ConnectionHandle> givenWay = {handles[8], handles[16], handles[24]};
    EXPECT_EQ(closed, givenWay) << "the peers that did not answer, those that came up first first";
    EXPECT_EQ(opened.back(), "10.0.0.4:4197");
    EXPECT_EQ(connections.Count(), kMax);
}

TEST_F(DiscoveryConnectionsTest, ASourceThatKeepsSendingWaitsBehindOneThatSentOnce) {
    Fill(kStart);
    AllUp(kStart);
    // Twenty forged sources send a reply every tenth of a second; a genuine device answers
    // once, a second in. Places free up from the fifth second on.
    const std::string genuine = "10.0.0.2:4197";
    const auto reached = [&]() { return std::find(opened.begin(), opened.end(), genuine) != opened.end(); };
    Clock::time_point when = Clock::time_point::max();
    for (int tenth = 0; tenth < 100 && !reached(); ++tenth) {
        const Clock::time_point now = kStart + tenth * std::chrono::milliseconds(100);
        if (tenth == 10) Offer("10.0.0.2", now);
        for (std::size_t n = 100; n < 120 && !reached(); ++n) {
            Offer(Forged(n), now, static_cast<uint16_t>(30000 + tenth));
        }
        if (reached()) when = now;
    }
    ASSERT_TRUE(reached());
    EXPECT_EQ(opened[kMax], genuine) << "the first connection opened after the wait";
    EXPECT_EQ(when, kStart + DiscoveryConnections::kAnswerTimeLimit) << "the first place that freed up";
}

TEST_F(DiscoveryConnectionsTest, SourcesWhoseEndpointsDidNotAnswerWaitBehindTheOthersAndGiveUpTheirPlaces) {
    // Five rounds five seconds apart, each of 64 sources new to the device: each round takes
    // the places of the one before, whose peers did not answer.
    const auto round = [](std::size_t n) { return kStart + n * DiscoveryConnections::kAnswerTimeLimit; };
    for (std::size_t n = 0; n < 5; ++n) {
        for (std::size_t k = 0; k < kMax; ++k) Offer(Forged(kMax * n + k), round(n));
        AllUp(round(n));
        ASSERT_EQ(connections.Count(), kMax);
    }
    ASSERT_EQ(closed.size(), 4 * kMax);
    // The sources of the first four rounds send again, filling the waiting table; then a
    // device never heard of sends its reply.
    const Clock::time_point later = round(4) + seconds(1);
    for (std::size_t k = 0; k < DiscoveryConnections::kMaxWaiting; ++k) Offer(Forged(k), later);
    ASSERT_EQ(connections.Waiting(), DiscoveryConnections::kMaxWaiting);
    Offer("10.0.0.2", later + seconds(1));
    EXPECT_EQ(connections.Waiting(), DiscoveryConnections::kMaxWaiting) << "it took the place of one";
    // A source that did not answer finds no place.
    Offer(Forged(0), later + seconds(1), 9000);
    EXPECT_EQ(connections.Waiting(), DiscoveryConnections::kMaxWaiting);
    // The first place that frees up is the device's, though the others came first.
    Serve(round(5));
    EXPECT_EQ(opened[5 * kMax], "10.0.0.2:4197");
}

TEST_F(DiscoveryConnectionsTest, WaitingRepliesAreBoundedAndForgottenAfterTheirTimeLimit) {
    Fill(kStart);
    AllUp(kStart, {});
    for (std::size_t n = 0; n < kMax; ++n) connections.Answered(handles[n]);
    sturmetest::ConsoleLogCapture log(2);
    for (std::size_t n = 100; n < 100 + DiscoveryConnections::kMaxWaiting + 10; ++n) Offer(Forged(n), kStart);
    EXPECT_EQ(connections.Waiting(), DiscoveryConnections::kMaxWaiting);
    const std::string refusal =
        "Disco reply not connected yet: the connections made for disco replies are at their limit";
    EXPECT_NE(log.Text().find(refusal), std::string::npos)
        << log.Text();
    // A source waiting already takes its newer reply's place.
    Offer(Forged(100), kStart, 7000);
    EXPECT_EQ(connections.Waiting(), DiscoveryConnections::kMaxWaiting);
    Serve(kStart + DiscoveryConnections::kWaitTimeLimit);
    EXPECT_EQ(connections.Waiting(), 0u);
    // A closed connection makes room for the next reply.
    connections.Reported(handles[5], false, kStart + DiscoveryConnections::kWaitTimeLimit);
    Offer("10.0.0.2", kStart + DiscoveryConnections::kWaitTimeLimit);
    EXPECT_EQ(opened.back(), "10.0.0.2:4197");
    EXPECT_TRUE(closed.empty());
}

}  // namespace
