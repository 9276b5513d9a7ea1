// Lines a peer can send that once stopped the whole device at an assertion: each is now
// answered with an error, keeps nothing, and the device goes on answering. One case per
// line, so that each shows on its own.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "DeviceRuntime.h"
#include "SubscriptionService.h"

namespace {

using devicetest::kA;
using devicetest::kUdp;

struct PeerLine {
    const char* name;
    bool datagram;  ///< sent as one datagram, else as a line on a connection
    const char* line;
    const char* answer;
};

std::ostream& operator<<(std::ostream& out, const PeerLine& c) { return out << c.line; }

const char* const kNameRequired = "@subscribepoll {\"error\":\"Name is required\"}\n";

// The old forms of a poll, without a name: it reached the poll model, which required one.
const PeerLine kLines[] = {
    {"PollAlone", false, "subscribepoll", kNameRequired},
    {"PollAndSpaces", false, "subscribepoll  ", kNameRequired},
    {"PollOfNoWords", false, "subscribepoll []", kNameRequired},
    {"PollOfNoWordsInOtherCase", false, "SubscribePoll []", kNameRequired},
    {"PollOfNoWordsAsADatagram", true, "subscribepoll []", kNameRequired},
};

class PeerLinesTest : public testing::TestWithParam<PeerLine> {
protected:
    devicetest::DeviceRuntime device;
};

TEST_P(PeerLinesTest, IsRefusedAndTheDeviceGoesOn) {
    const PeerLine& c = GetParam();
    dispatchertest::FakeTransport& transport = device.transport;
    const Tarvinox::ConnectionHandle sender = c.datagram ? kUdp : kA;
    if (c.datagram) {
        transport.Datagram(kUdp, c.line);
    } else {
        transport.Offer(kA, std::string(c.line) + "\n");
    }
    EXPECT_EQ(transport.SentTo(sender), c.answer);
    EXPECT_TRUE(device.runtime.GetSubscriptionService()->Model().IsEmpty());
    transport.sent.clear();
    transport.Offer(kA, "get {\"path\":\"/Name\"}\n");
    EXPECT_EQ(transport.SentTo(kA), "@get {\"path\":\"/\",\"value\":{\"Name\":\"x\"}}\n");
}

INSTANTIATE_TEST_SUITE_P(Lines, PeerLinesTest, testing::ValuesIn(kLines),
                         [](const testing::TestParamInfo<PeerLine>& info) { return info.param.name; });

}  // namespace
