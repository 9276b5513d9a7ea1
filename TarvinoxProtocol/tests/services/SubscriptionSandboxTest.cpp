// The subscription words against the test device on loopback: subscriptions and polls
// over two TCP connections, log rows with their history and the console's rows, and a
// parameter synchronisation in both directions with a line client as the peer.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "ChildProcess.h"
#include "ErrorReplyLine.h"
#include "LineClient.h"
#include "TempDir.h"

namespace {

using dispatchertest::LineClient;
using servicetest::ErrorReplyText;

constexpr uint16_t kPort = 4300;
constexpr std::chrono::seconds kQuiet{1};
/// How long a row that must come may take on a loaded machine.
constexpr std::chrono::seconds kRowWait{30};

class SubscriptionSandboxTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string model =
            dir.write("model.json", R"({"channel 1": {".type": "obj", "gain": {".type": "param", ".value": "0"}}})");
        device = std::make_unique<zqtest::ChildProcess>(
            std::vector<std::string>{TESTDEVICE_PATH, "127.0.0.1", std::to_string(kPort), "255.0.0.0", model}, true);
        device->launch();
        ASSERT_TRUE(device->waitForOutput("testdevice listening", 1, 10000)) << device->output() << device->errors();
    }
    void TearDown() override {
        ASSERT_TRUE(device->stop());
        EXPECT_EQ(device->status(), 0) << device->output() << device->errors();
    }

    /// Hands the line to the device's console and waits until it says it is done.
    void Console(const std::string& line, const std::string& done) {
        ASSERT_TRUE(device->console(line, done, 10000)) << device->output();
    }

    zqtest::TempDir dir;
    std::unique_ptr<zqtest::ChildProcess> device;
};

TEST_F(SubscriptionSandboxTest, SubscriptionsAndPollsAreAnsweredFromTheModel) {
    LineClient a("127.0.0.1", kPort);
    LineClient b("127.0.0.1", kPort);
    EXPECT_EQ(a.RoundTrip(R"(subscribe {"path":"/channel 1/gain"})"),
              "@subscribe {\"path\":\"/channel 1\",\"value\":{\"gain\":\"0\"}}");
    EXPECT_EQ(b.RoundTrip(R"(set {"path":"/channel 1/gain","value":"7"})"),
              "@set {\"path\":\"/channel 1\",\"value\":{\"gain\":\"7\"}}");
    std::string line;
    ASSERT_TRUE(a.ReadLine(line));
    EXPECT_EQ(line, "publish {\"path\":\"/channel 1\",\"value\":{\"gain\":\"7\"}}");
    ASSERT_TRUE(a.Send("@publish\n"));
    EXPECT_EQ(a.RoundTrip(R"(subscribe {"path":"/no/such"})"),
              "@subscribe {\"path\":\"/no\",\"value\":{\"such\":{\"error\":\"Path not found.\"}}}");
    EXPECT_EQ(a.RoundTrip(R"(poll {"name":"p1"})"),
              "@poll {\"error\":\"\\\"Polled Subscription Not Found\\\"\",\"name\":\"p1\"}");
    EXPECT_EQ(a.RoundTrip(R"(subscribepoll {"name":"p1","targets":["/channel 1/gain"]})"), "@subscribepoll ");
    EXPECT_EQ(a.RoundTrip(R"(poll {"name":"p1"})"), "@poll {\"name\":\"p1\",\"targets\":[\"7\"]}");
    EXPECT_EQ(b.RoundTrip(R"(poll {"name":"p1"})"),
              "@poll {\"error\":\"\\\"Polled Subscription Not Found\\\"\",\"name\":\"p1\"}");
    EXPECT_EQ(a.RoundTrip(R"(subscribepoll {"name":"p2","targets":["/no/such"]})"),
              "@subscribepoll {\"error\":\"Path (/no/such) not found.\"}");
    EXPECT_EQ(a.RoundTrip(R"(publish {"path":"/channel 1","value":{"gain":"3"}})"), "@publish {}");
    EXPECT_EQ(a.RoundTrip("unsubscribe {}"), "@unsubscribe {}");
    EXPECT_EQ(b.RoundTrip(R"(set {"path":"/channel 1/gain","value":"8"})"),
              "@set {\"path\":\"/channel 1\",\"value\":{\"gain\":\"8\"}}");
    EXPECT_EQ(a.RoundTrip(R"(poll {"name":"p1"})"),
              "@poll {\"error\":\"\\\"Polled Subscription Not Found\\\"\",\"name\":\"p1\"}");
    EXPECT_TRUE(a.Silent(kQuiet));
    EXPECT_TRUE(b.Silent(kQuiet));
}

TEST_F(SubscriptionSandboxTest, LogRowsAreAnsweredReplayedAndPublishedByPriority) {
    LineClient a("127.0.0.1", kPort);
    LineClient b("127.0.0.1", kPort);
    EXPECT_EQ(a.RoundTrip(R"(log {"seqno":"42","eventid":"7","time":"0","params":["a"]})"), "@log {\"seqno\":\"42\"}");

    // The device's storage keeps no row ("log" is answered and stored nowhere): its history
    // from the first row is a tail of 1000 rows numbered from 1000, each a command that waits
    // for the answer to the one before. They are handed to the connection's queue as it
    // takes them, so a peer that answers every row gets all of them, more than the queue
    // holds at once. Every row is read in its place, so the replay ends at its last row and
    // a row skipped, added or out of order is seen.
    constexpr uint64_t kHistoryRows = 1000;
    constexpr uint64_t kFirstHistorySeqno = 1000;
    ASSERT_TRUE(a.Send("sublog {\"mark\":\"-9223372036854775808\",\"priority\":\"0\"}\n"));
    uint64_t rows = 0;
    bool replied = false;
    std::string line;
    while (rows < kHistoryRows || !replied) {
        ASSERT_TRUE(a.ReadLine(line, kRowWait)) << rows << " rows came, the reply " << (replied ? "too" : "not");
        if (line == "@sublog {}") {
            EXPECT_FALSE(replied) << "a second reply";
            replied = true;
            continue;
        }
        const std::string seqno = std::to_string(kFirstHistorySeqno + rows);
        ASSERT_EQ(line.rfind(R"(log {"eventid":"2","params":["tail","command"],"seqno":")" + seqno + "\",", 0), 0u)
            << "row " << rows << ": " << line;
        ++rows;
        ASSERT_TRUE(a.Send("@log {\"seqno\":\"" + seqno + "\"}\n"));
    }
    EXPECT_TRUE(a.Silent(kQuiet)) << "a row after the last one";

    EXPECT_EQ(b.RoundTrip(R"(sublog {"mark":"0","priority":"5"})"), "@sublog {}");
    Console("logrow 77 3 low", "log row 77");
    ASSERT_TRUE(a.ReadLine(line));
    EXPECT_EQ(line.rfind("log {\"eventid\":\"1\",\"params\":[\"low\"],\"seqno\":\"77\",\"time\":\"", 0), 0u) << line;
    ASSERT_TRUE(a.Send("@log {\"seqno\":\"77\"}\n"));
    EXPECT_TRUE(b.Silent(kQuiet));
    Console("logrow 78 5 high", "log row 78");
    for (LineClient* subscriber : {&a, &b}) {
        ASSERT_TRUE(subscriber->ReadLine(line));
        EXPECT_EQ(line.rfind("log {\"eventid\":\"1\",\"params\":[\"high\"],\"seqno\":\"78\"", 0), 0u) << line;
        ASSERT_TRUE(subscriber->Send("@log {\"seqno\":\"78\"}\n"));
    }
    EXPECT_EQ(a.RoundTrip("unsublog {}"), "@unsublog {}");
    Console("logrow 79 9 gone", "log row 79");
    EXPECT_TRUE(a.Silent(kQuiet));
}

TEST_F(SubscriptionSandboxTest, RefusedSynchronisationsSayWhy) {
    LineClient a("127.0.0.1", kPort);
    for (const auto& c : {std::make_pair(R"(ParameterSync {"State":"Begin"})", "Sync direction missing."),
                          std::make_pair(R"(ParameterSync {"Direction":"Up","State":"Begin"})",
                                         "Invalid sync direction."),
                          std::make_pair(R"(ParameterSync {"Direction":"Send","State":"End","path":"/"})",
                                         "No transfer in progress.")}) {
        EXPECT_EQ(a.RoundTrip(c.first), ErrorReplyText(c.second, c.first));
    }
}

TEST_F(SubscriptionSandboxTest, SyncDataTravelsBothWaysAndLeavesTheModelAlone) {
    LineClient peer("127.0.0.1", kPort);
    EXPECT_EQ(peer.RoundTrip(
                  R"(ParameterSync {"Direction":"Send","State":"Begin","path":"/","Length":"4","Blocksize":"1024","Checksum":"3"})"),
              "@ParameterSync {\"Blocksize\":\"1024\",\"Checksum\":\"3\",\"Direction\":\"Send\",\"Length\":\"4\","
              "\"State\":\"Begin\",\"path\":\"/\"}");
    EXPECT_EQ(peer.RoundTrip(R"(block {"blockno":"1","data":"QUJD"})"), "@block {\"blockno\":\"1\"}");
    EXPECT_EQ(peer.RoundTrip("block {}"), "@block {}");
    EXPECT_EQ(peer.RoundTrip(R"(ParameterSync {"Direction":"Send","State":"End","path":"/","Length":"4","Checksum":"3"})"),
              "@ParameterSync {\"Checksum\":\"3\",\"Direction\":\"Send\",\"Length\":\"4\",\"State\":\"End\","
              "\"path\":\"/\"}");
    EXPECT_EQ(peer.RoundTrip(R"(ParameterSync {"Direction":"Receive","State":"Begin","path":"/","Blocksize":"1024"})"),
              "@ParameterSync {\"Blocksize\":\"3\",\"Checksum\":\"0\",\"Direction\":\"Receive\",\"Length\":\"0\","
              "\"State\":\"Begin\",\"path\":\"/\"}");
    std::string line;
    ASSERT_TRUE(peer.ReadLine(line));
    EXPECT_EQ(line, "block {\"blockno\":\"1\",\"data\":\"QUJD\"}");
    ASSERT_TRUE(peer.Send("@block {\"blockno\":\"1\"}\n"));
    EXPECT_EQ(peer.RoundTrip(R"(ParameterSync {"Direction":"Receive","State":"End","path":"/","Length":"4","Checksum":"3"})"),
              "@ParameterSync {\"Checksum\":\"3\",\"Direction\":\"Receive\",\"Length\":\"4\",\"State\":\"End\","
              "\"path\":\"/\"}");
    EXPECT_EQ(peer.RoundTrip(R"(subscribe {"path":"/channel 1/gain"})"),
              "@subscribe {\"path\":\"/channel 1\",\"value\":{\"gain\":\"0\"}}");
}

}  // namespace
