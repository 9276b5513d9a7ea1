/*
 * Checks signals and the data objects they carry. A Signal calls its observers and functions one
 * after another with the same mutable argument, so the tests log names or change a number to make
 * the order visible. The signal-data tests build objects around local messages and senders and
 * read them back, which pins down who frees a command, how a pushed sender hides the fallback, and
 * that message ids come from one shared count.
 */
#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>

#include <string>
#include <vector>

#include "MessageSignalData.h"
#include "RawSignalData.h"
#include "ResponseSignalData.h"
#include "Signal.h"
#include "TestMessages.h"

namespace {

using namespace messagestest;
using Tarvinox::ISignalObserver;
using Tarvinox::MessageSignalData;
using Tarvinox::Signal;

// Appends its name to the trace it is raised with, so the trace shows which observers ran and in
// what order.
struct Recorder : ISignalObserver<std::vector<std::string>> {
    explicit Recorder(std::string name) : name(std::move(name)) {}
    void SignalRaised(std::vector<std::string>& trace) override { trace.push_back(name); }
    std::string name;
};

TEST(Signal, CallsObserversAndFunctionsInConnectionOrder) {
    Signal<std::vector<std::string>> signal;
    Recorder first("first");
    Recorder second("second");
    signal.Connect(&first);
    signal.Connect([](std::vector<std::string>& trace) { trace.push_back("function"); });
    // The returned connection is kept as the handle that drops this one observer again.
    const auto connection = signal.Connect(&second);
    std::vector<std::string> trace;
    signal.Raise(trace);
    EXPECT_EQ(trace, (std::vector<std::string>{"first", "function", "second"}));

    signal.Disconnect(connection);
    trace.clear();
    signal.Raise(trace);
    EXPECT_EQ(trace, (std::vector<std::string>{"first", "function"}));
}

TEST(Signal, DisconnectObserverDropsAllItsConnections) {
    Signal<std::vector<std::string>> signal;
    Recorder twice("twice");
    Recorder other("other");
    signal.Connect(&twice);
    signal.Connect(&other);
    signal.Connect(&twice);
    // Disconnecting by pointer removes both entries of twice, the one before other and the one
    // after it.
    signal.Disconnect(&twice);
    std::vector<std::string> trace;
    signal.Raise(trace);
    EXPECT_EQ(trace, (std::vector<std::string>{"other"}));
}

TEST(Signal, LaterObserversSeeChanges) {
    Signal<int> signal;
    signal.Connect([](int& value) { value *= 10; });
    signal.Connect([](int& value) { value += 1; });
    int value = 4;
    // Both functions work on value by reference: 4 * 10 = 40, then 40 + 1 = 41. The reverse order
    // would give (4 + 1) * 10 = 50.
    signal.Raise(value);
    EXPECT_EQ(value, 41);
}

struct Sender : Tarvinox::IReportInterface {
    void* Implements(const char*) const override { return nullptr; }
};

TEST(MessageSignalData, Fields) {
    Sender sender;
    auto* command = new CmdMessage();
    const boost::asio::ip::udp::endpoint from(boost::asio::ip::make_address("10.99.0.2"), 4197);
    MessageSignalData data(&sender, true, "cmd {}", command, &sender, from);
    EXPECT_EQ(data.Source(), &sender);
    EXPECT_TRUE(data.IsReliableTransport());
    EXPECT_EQ(data.Command(), command);
    EXPECT_EQ(data.Text(), "cmd {}");
    EXPECT_EQ(data.Sender(), from);
    EXPECT_EQ(data.GetRawBinary(), nullptr);
    EXPECT_EQ(data.GetRawTextSize(), 0u);
    EXPECT_EQ(data.GetRawBinarySize(), 0u);
    std::vector<uint8_t> bytes{1, 2};
    data.SetRawBinary(&bytes);
    data.SetRawTextSize(40);
    data.SetRawBinarySize(7);
    EXPECT_EQ(data.GetRawBinary(), &bytes);
    EXPECT_EQ(data.GetRawTextSize(), 40u);
    EXPECT_EQ(data.GetRawBinarySize(), 7u);
    // The data object does not free its command when it is destroyed, so the test has to.
    delete data.GetCommand();

    // Without the endpoint argument, Sender() gives a default-constructed endpoint.
    MessageSignalData tcp(nullptr, true, "", nullptr, nullptr);
    EXPECT_EQ(tcp.Sender(), boost::asio::ip::udp::endpoint());
}

TEST(MessageSignalData, OnePushedSender) {
    Sender fallback;
    Sender pushed1;
    Sender pushed2;
    MessageSignalData data(nullptr, false, "", nullptr, &fallback);
    EXPECT_EQ(data.GetSender(), &fallback);
    data.PushSender(&pushed1);
    // There is one slot, not a stack: the second push overwrites pushed1, so a single pop goes
    // back to the fallback.
    data.PushSender(&pushed2);
    EXPECT_EQ(data.GetSender(), &pushed2);
    data.PopSender();
    EXPECT_EQ(data.GetSender(), &fallback);
}

TEST(MessageSignalData, MessageIdCountsConstructions) {
    MessageSignalData first(nullptr, false, "", nullptr, nullptr);
    const uint64_t start = first.GetMessageID();
    MessageSignalData second(nullptr, false, "", nullptr, nullptr);
    MessageSignalData third(nullptr, false, "", nullptr, nullptr);
    // GetMessageID reads the shared count, not a number kept per object: with start = 5, two more
    // constructions make first and third both answer 7.
    EXPECT_EQ(first.GetMessageID(), start + 2);
    EXPECT_EQ(third.GetMessageID(), start + 2);
}

TEST(MessageSignalData, ReplaceCommandDeletesThePreviousOnce) {
    MessageSignalData empty(nullptr, false, "", nullptr, nullptr);
    auto* first = new CmdMessage();
    empty.ReplaceCommand(first);  // nothing to delete
    EXPECT_EQ(empty.GetCommand(), first);
    auto* second = new ServiceMessage();
    empty.ReplaceCommand(second);  // deletes first (ASan reports a double or missing delete)
    EXPECT_EQ(empty.Command(), second);
    empty.ReplaceCommand(second);  // the same message: kept
    EXPECT_EQ(empty.Command(), second);
    // Passing null frees second, so nothing is left to delete at the end of the test.
    empty.ReplaceCommand(nullptr);
    EXPECT_EQ(empty.Command(), nullptr);
}

TEST(ResponseAndRawSignalData, Fields) {
    CmdMessage request;
    ServiceMessage answer;
    int connection = 0;
    MessageSignalData data(&connection, true, "cmd {}", &request, nullptr);
    Tarvinox::ResponseSignalData response(data, answer);
    // The response refers to the very objects passed in, so data and answer must outlive it.
    EXPECT_EQ(&response.Source(), &data);
    EXPECT_EQ(response.Source().Source(), &connection);
    EXPECT_EQ(&response.Response(), &answer);

    const Tarvinox::RawSignalData raw(&connection, {"a", "b"});
    EXPECT_EQ(raw.Source(), &connection);
    EXPECT_EQ(raw.RawParts(), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
