// The installed device programs, galvesk and tollaver, against lines whose answers would be
// far larger than what may be sent: a get, a subscribe or a poll naming one large value a
// hundred times over is refused with its error reply, the program grows by no more than a
// few such values, and the connection goes on answering; a group of peers sending such
// lines holds another client's get for no more than a few seconds; and a datagram asking
// for a large value brings back one short datagram.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "DeviceWorkplace.h"
#include "InstalledDevice.h"
#include "LineClient.h"
#include "ProcessStatus.h"
#include "TestFiles.h"

namespace {

using dispatchertest::DatagramClient;
using dispatchertest::LineClient;
using testing::HasSubstr;
using testing::StartsWith;
using zqtest::ChildProcess;
using namespace std::chrono_literals;

const char* const kAddress = "127.0.0.1";
constexpr int kWaitMs = 30000;
/// What a program may grow by, at its peak, while it answers one such line: a value or two
/// it names and what the allocator keeps (far from the whole answer's hundreds of MB).
constexpr long kGrowthBoundKiB = 32 * 1024;
/// How often a line names the value, and the value's size.
constexpr std::size_t kTimes = 128;
constexpr std::size_t kValueBytes = 1000 * 1000;
/// The largest answer to a datagram: one unfragmented packet on Ethernet.
constexpr std::size_t kDatagramBytes = 1452;

/// The folder both programs serve beside their own parameters.
const char* const kFolder = R"("p":{".type":"obj","p0":{".type":"param",".value":"0"},)"
                            R"("small":{".type":"param",".value":"1"}})";

using zqtest::Device;
using zqtest::kGalvesk;
using zqtest::kTollaver;

/// `count` path objects naming /p/p0 in format "f".
std::string Entries(std::size_t count) {
    std::string entries;
    for (std::size_t i = 0; i < count; ++i) entries += std::string(i == 0 ? "[" : ",") + R"({"path":"/p/p0","format":"f"})";
    return entries + "]";
}

/// Sends `line` and reads its answer (30 s at most: a loaded sanitizer build may be slow).
std::string Answer(LineClient& client, const std::string& line) {
    std::string reply;
    EXPECT_TRUE(client.Send(line + "\n") && client.ReadLine(reply, 30s)) << line.substr(0, 60);
    return reply;
}

/// The error reply to `line` for a reply past the connection's room starts so.
std::string Refusal(const std::string& line) {
    std::string quoted;
    for (char c : line.substr(0, 40)) {
        if (c == '"') quoted += '\\';
        quoted += c;
    }
    return R"(@Error {"ErrorMessage":"\"Reply too large.\"","OriginalMessage":")" + quoted;
}

/// One of the programs in a workplace of its own.
class DeviceProgram {
public:
    explicit DeviceProgram(const Device& device) : _device(device) {}

    /// Starts the program serving /p/p0 and /p/small; false (with a failure) when it does
    /// not come up.
    bool Start() {
        _program = zqtest::launchDevice(_device, kFolder, kAddress);
        const bool up = _program->waitForOutput(_device.started, 1, kWaitMs);
        EXPECT_TRUE(up) << Everything();
        return up;
    }

    /// Sets /p/p0 to `bytes` bytes on the client's connection.
    static void SetValue(LineClient& client, std::size_t bytes) {
        const std::string value(bytes, 'x');
        EXPECT_THAT(Answer(client, R"(set {"path":"/p/p0","value":")" + value + "\"}"),
                    StartsWith(R"(@set {"path":"/p","value":{"p0":"xxx)"));
    }

    /// The connection still answers.
    static void ExpectAnswers(LineClient& client) {
        EXPECT_THAT(Answer(client, "getdevicestate {}"), HasSubstr("@getdevicestate {\"devicestate\":\""));
    }

    /// Sends `line` and reads its answer, with how much the program grew at its peak while
    /// it answered, over its settled size before.
    std::string AnswerWeighed(LineClient& client, const std::string& line, long& peakGrowthKiB) const {
        const long before = zqtest::settledResidentKiB(_program->pid());
        EXPECT_TRUE(zqtest::resetPeakResident(_program->pid()));
        const std::string reply = Answer(client, line);
        peakGrowthKiB = zqtest::peakResidentKiB(_program->pid()) - before;
        return reply;
    }

    /// Ends the program with SIGTERM: it was still running, exits 0 and reports nothing.
    void StopCleanly() {
        ASSERT_TRUE(_program->stop()) << _device.name << " ended before it was stopped\n" << Everything();
        EXPECT_EQ(_program->status(), 0) << Everything();
        EXPECT_EQ(_program->errors().find("Sanitizer"), std::string::npos) << _program->errors();
    }

    std::string Everything() const { return _program->output() + _program->errors(); }
    const Device& device() const { return _device; }

private:
    const Device& _device;
    zqtest::DeviceWorkplace _workplace;
    std::unique_ptr<ChildProcess> _program;
};

class ReplyBoundsTest : public testing::TestWithParam<const Device*> {};

TEST_P(ReplyBoundsTest, OneLineBuildsNoMoreThanItMaySend) {
    DeviceProgram program(*GetParam());
    ASSERT_TRUE(program.Start());
    // A poll of the value made while it is small, then the value made large.
    LineClient poller(kAddress, GetParam()->port);
    std::string targets;
    for (std::size_t i = 0; i < kTimes; ++i) targets += std::string(i == 0 ? "" : ",") + "\"/p/p0\"";
    ASSERT_EQ(Answer(poller, R"(subscribepoll {"name":"n","targets":[)" + targets + "]}"), "@subscribepoll ");
    program.SetValue(poller, kValueBytes);
    const struct {
        std::string line;
        std::string refusal;
        bool polls;  ///< asked on the connection that made the poll, else on a new one
    } cases[] = {
        {"get " + Entries(kTimes), Refusal("get " + Entries(kTimes)), false},
        {"subscribe " + Entries(kTimes), Refusal("subscribe " + Entries(kTimes)), false},
        {R"(poll {"name":"n"})", R"(@poll {"error":"\"Reply too large.\"","name":"n"})", true},
    };
    for (const auto& c : cases) {
        std::unique_ptr<LineClient> other;
        if (!c.polls) other = std::make_unique<LineClient>(kAddress, GetParam()->port);
        LineClient& client = c.polls ? poller : *other;
        long growth = 0;
        const std::string reply = program.AnswerWeighed(client, c.line, growth);
        std::cout << GetParam()->name << ", " << c.line.substr(0, 30) << "... (" << c.line.size()
                  << " bytes): answered with " << reply.size() << " bytes, grew by " << growth
                  << " KiB at its peak\n";
        EXPECT_THAT(reply, StartsWith(c.refusal));
        EXPECT_LT(growth, kGrowthBoundKiB) << c.line.substr(0, 60);
        program.ExpectAnswers(client);
    }
    program.StopCleanly();
}

TEST_P(ReplyBoundsTest, ADatagramBringsBackOnePacketAtMost) {
    DeviceProgram program(*GetParam());
    ASSERT_TRUE(program.Start());
    LineClient client(kAddress, GetParam()->port);
    program.SetValue(client, 60000);
    DatagramClient datagrams(kAddress, GetParam()->port);
    const struct {
        const char* line;
        std::string answer;
    } cases[] = {
        {R"(get {"path":"/p/small"})", R"(@get {"path":"/p","value":{"small":"1"}})"
                                       "\n"},
        {R"(get {"path":"/p/p0"})",
         R"(@Error {"ErrorMessage":"\"Reply too large for a datagram: it needs a connection.\"",)"
         R"("OriginalMessage":"get {\"path\":\"/p/p0\"}"})"
         "\n"},
    };
    for (const auto& c : cases) {
        datagrams.Send(c.line);
        std::string answer;
        ASSERT_TRUE(datagrams.Receive(answer, 10s)) << c.line;
        std::cout << GetParam()->name << ", " << std::string(c.line).size() << "-byte datagram " << c.line
                  << ": answered with a " << answer.size() << "-byte datagram\n";
        EXPECT_LE(answer.size(), kDatagramBytes);
        EXPECT_EQ(answer, c.answer);
    }
    std::string more;
    EXPECT_FALSE(datagrams.Receive(more, 500ms)) << "one answer a datagram: " << more.substr(0, 60);
    program.ExpectAnswers(client);
    program.StopCleanly();
}

/// The socket buffers of a small device (net.ipv4.tcp_wmem inside the sandbox's own network
/// namespace) while it lives, for the programs started after it; the old ones back after.
class SmallSocketBuffers {
public:
    SmallSocketBuffers() : _old(zqtest::readFile(kPath)) { zqtest::writeFile(kPath, "4096 16384 65536\n"); }
    ~SmallSocketBuffers() { zqtest::writeFile(kPath, _old); }
    SmallSocketBuffers(const SmallSocketBuffers&) = delete;
    SmallSocketBuffers& operator=(const SmallSocketBuffers&) = delete;

private:
    static constexpr const char* kPath = "/proc/sys/net/ipv4/tcp_wmem";
    const std::string _old;
};

/// Whether the program ended the connection of `client`.
bool EndedByPeer(const LineClient& client) {
    pollfd poller{client.Descriptor(), POLLRDHUP, 0};
    return poll(&poller, 1, 0) > 0 && (poller.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

/// A client that takes in next to nothing: what the program sends it waits on the program's side.
std::unique_ptr<LineClient> NonReader(uint16_t port) {
    auto client = std::make_unique<LineClient>(kAddress, port);
    const int small = 4096;
    setsockopt(client->Descriptor(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    setsockopt(client->Descriptor(), IPPROTO_TCP, TCP_WINDOW_CLAMP, &small, sizeof small);
    return client;
}

/// Lets a client made by NonReader take in what waits for it at the usual pace.
void ReadAgain(LineClient& client) {
    const int large = 4 * 1024 * 1024;
    setsockopt(client.Descriptor(), SOL_SOCKET, SO_RCVBUF, &large, sizeof large);
    setsockopt(client.Descriptor(), IPPROTO_TCP, TCP_WINDOW_CLAMP, &large, sizeof large);
}

/// Peers that each ask a get of /p/p0 and never read, more than the device's budget holds
/// of such answers; each is taken in (another client answered) before the next comes.
std::vector<std::unique_ptr<LineClient>> Holders(uint16_t port, std::size_t count) {
    std::vector<std::unique_ptr<LineClient>> holders;
    LineClient probe(kAddress, port);
    for (std::size_t i = 0; i < count; ++i) {
        holders.push_back(NonReader(port));
        EXPECT_TRUE(holders.back()->Send("get {\"path\":\"/p/p0\"}\n"));
        DeviceProgram::ExpectAnswers(probe);
    }
    return holders;
}

/// Holders of 400 kB answers that fill the device's budget of 40 MiB several times over.
constexpr std::size_t kHolders = 160;
constexpr std::size_t kHeldValueBytes = 400 * 1000;

TEST_P(ReplyBoundsTest, ANewcomerBesideHoldersOfTheBudgetIsAnsweredAndKeepsItsConnection) {
    for (const bool small : {true, false}) {
        SCOPED_TRACE(small ? "small socket buffers" : "default socket buffers");
        std::unique_ptr<SmallSocketBuffers> buffers;
        if (small) buffers = std::make_unique<SmallSocketBuffers>();
        DeviceProgram program(*GetParam());
        ASSERT_TRUE(program.Start());
        {
            LineClient setter(kAddress, GetParam()->port);
            program.SetValue(setter, kHeldValueBytes);
        }
        auto holders = Holders(GetParam()->port, kHolders);
        LineClient newcomer(kAddress, GetParam()->port);
        for (const char* line : {R"(get {"path":"/p/p0"})", R"(subscribe {"path":"/p/p0"})", R"(get {"path":"/p/small"})"}) {
            const std::string reply = Answer(newcomer, line);
            const std::string word = std::string(line).substr(0, std::string(line).find(' '));
            std::cout << GetParam()->name << ", a newcomer's " << line << " beside " << kHolders
                      << " holders: answered with " << reply.size() << " bytes: " << reply.substr(0, 40) << "\n";
            EXPECT_TRUE(reply.rfind("@" + word + " ", 0) == 0 || reply.rfind("@Error ", 0) == 0) << reply.substr(0, 80);
        }
        EXPECT_FALSE(EndedByPeer(newcomer));
        program.ExpectAnswers(newcomer);
        holders.clear();
        program.StopCleanly();
    }
}

TEST_P(ReplyBoundsTest, APeerReadingItsRepliesBesideHoldersGetsThemWhole) {
    SmallSocketBuffers buffers;
    DeviceProgram program(*GetParam());
    ASSERT_TRUE(program.Start());
    const std::size_t bytes = 512 * 1024;
    {
        LineClient setter(kAddress, GetParam()->port);
        program.SetValue(setter, bytes);
    }
    // Three answers asked at once, read at 100 kB/s while the holders come and go.
    constexpr std::size_t kAsked = 3;
    LineClient reader(kAddress, GetParam()->port);
    std::string asked;
    for (std::size_t i = 0; i < kAsked; ++i) asked += "get {\"path\":\"/p/p0\"}\n";
    ASSERT_TRUE(reader.Send(asked));
    std::size_t whole = 0;
    std::size_t received = 0;
    std::thread reading([&]() {
        std::vector<char> chunk(10 * 1000);
        std::size_t lineBytes = 0;
        const auto end = std::chrono::steady_clock::now() + 120s;
        while (whole < kAsked && std::chrono::steady_clock::now() < end) {
            pollfd poller{reader.Descriptor(), POLLIN, 0};
            if (poll(&poller, 1, 1000) <= 0) continue;
            const ssize_t got = recv(reader.Descriptor(), chunk.data(), chunk.size(), 0);
            if (got <= 0) break;
            received += static_cast<std::size_t>(got);
            for (ssize_t i = 0; i < got; ++i) {
                if (chunk[static_cast<std::size_t>(i)] != '\n') {
                    ++lineBytes;
                } else {
                    whole += lineBytes > bytes ? 1 : 0;
                    lineBytes = 0;
                }
            }
            std::this_thread::sleep_for(100ms);
        }
    });
    auto holders = Holders(GetParam()->port, kHolders);
    reading.join();
    std::cout << GetParam()->name << ", a peer reading " << kAsked << " answers of " << bytes << " bytes at 100 kB/s beside "
              << kHolders << " holders: " << whole << " whole, " << received << " bytes\n";
    EXPECT_EQ(whole, kAsked) << "closed after " << received << " bytes";
    holders.clear();
    program.StopCleanly();
}

TEST_P(ReplyBoundsTest, EverySubscriberOfAPublicationBesideHoldersGetsIt) {
    SmallSocketBuffers buffers;
    DeviceProgram program(*GetParam());
    ASSERT_TRUE(program.Start());
    {
        LineClient setter(kAddress, GetParam()->port);
        program.SetValue(setter, kHeldValueBytes);
    }
    auto holders = Holders(GetParam()->port, kHolders);
    constexpr std::size_t kSubscribers = 30;
    std::vector<std::unique_ptr<LineClient>> subscribers;
    for (std::size_t i = 0; i < kSubscribers; ++i) {
        subscribers.push_back(std::make_unique<LineClient>(kAddress, GetParam()->port));
        ASSERT_THAT(Answer(*subscribers.back(), R"(subscribe {"path":"/p/small"})"), StartsWith("@subscribe "));
    }
    const std::string value(512 * 1024, 'u');
    LineClient setter(kAddress, GetParam()->port);
    const std::string reply = Answer(setter, R"(set {"path":"/p/small","value":")" + value + "\"}");
    EXPECT_TRUE(reply.rfind("@set ", 0) == 0 || reply.rfind("@Error ", 0) == 0) << reply.substr(0, 80);
    std::size_t reached = 0;
    for (const auto& subscriber : subscribers) {
        std::string line;
        if (subscriber->ReadLine(line, 30s) && line.rfind("publish ", 0) == 0 && line.find(value) != std::string::npos) {
            ++reached;
        }
    }
    std::cout << GetParam()->name << ", a " << value.size() << "-byte publication to " << kSubscribers
              << " subscribers beside " << kHolders << " holders: " << reached << " got it\n";
    EXPECT_EQ(reached, kSubscribers);
    holders.clear();
    program.StopCleanly();
}

TEST_P(ReplyBoundsTest, EventAndLogAnswersAreWeighedLikeEveryOther) {
    DeviceProgram program(*GetParam());
    ASSERT_TRUE(program.Start());
    const std::string text(400 * 1000, '7');
    std::vector<std::pair<std::string, std::string>> lines = {{"log", "log {\"seqno\":\"" + text + "\"}\n"}};
    // Only galvesk answers an event of a peer.
    if (GetParam() == &kGalvesk) lines.emplace_back("event", "event {\"path\":\"/e\",\"value\":\"" + text + "\"}\n");
    for (const auto& [word, line] : lines) {
        SCOPED_TRACE(word);
        // 30 lines whose answers echo 400 kB, none read until all were sent.
        auto peer = NonReader(GetParam()->port);
        constexpr std::size_t kLines = 30;
        for (std::size_t i = 0; i < kLines; ++i) ASSERT_TRUE(peer->Send(line));
        ASSERT_TRUE(peer->Send("getdevicestate {}\n"));
        ReadAgain(*peer);
        std::size_t answers = 0;
        std::size_t refusals = 0;
        std::string reply;
        while (answers + refusals < kLines && peer->ReadLine(reply, 30s)) {
            if (reply.rfind("@" + word + " ", 0) == 0 && reply.find(text) != std::string::npos) ++answers;
            if (reply == R"(@Error {"ErrorMessage":"\"Reply too large.\""})") ++refusals;
        }
        std::cout << GetParam()->name << ", " << kLines << " unread " << word << " lines of " << line.size()
                  << " bytes: " << answers << " answered, " << refusals << " refused\n";
        EXPECT_EQ(answers + refusals, kLines);
        EXPECT_GT(refusals, 0u) << "past what one connection may hold waiting";
        // The word asked after them is answered, and the connection still answers.
        EXPECT_TRUE(peer->ReadLine(reply, 30s) && reply.rfind("@getdevicestate ", 0) == 0) << reply.substr(0, 80);
        program.ExpectAnswers(*peer);
    }
    // A datagram's answer is weighed before it is built too.
    DatagramClient datagrams(kAddress, GetParam()->port);
    datagrams.Send("log {\"seqno\":\"" + std::string(2000, '8') + "\"}");
    std::string answer;
    ASSERT_TRUE(datagrams.Receive(answer, 10s));
    EXPECT_EQ(answer, R"(@Error {"ErrorMessage":"\"Reply too large for a datagram: it needs a connection.\""})"
                      "\n");
    program.StopCleanly();
}

TEST_P(ReplyBoundsTest, LsAnswersTheNode) {
    DeviceProgram program(*GetParam());
    ASSERT_TRUE(program.Start());
    LineClient client(kAddress, GetParam()->port);
    const struct {
        const char* path;
        const char* names;  ///< a member it lists
    } cases[] = {{"/", "\"p\""}, {"/p", "\"p0\""}, {"/p/p0", "\"p0\""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(client.Send(std::string(R"(ls {"path":")") + c.path + "\"}\n"));
        std::string listing;
        std::string line;
        // The styled listing spans lines and ends with its closing brace alone on one.
        while (client.ReadLine(line, 10s)) {
            listing += line + "\n";
            if (line == "}" || line.rfind("@ls null", 0) == 0) break;
        }
        std::cout << GetParam()->name << ", ls " << c.path << ": " << listing.size() << " bytes\n";
        EXPECT_EQ(listing.rfind("@ls {\n", 0), 0u) << listing;
        EXPECT_NE(listing.find(c.names), std::string::npos) << listing;
    }
    program.ExpectAnswers(client);
    program.StopCleanly();
}

INSTANTIATE_TEST_SUITE_P(Programs, ReplyBoundsTest, testing::Values(&kGalvesk, &kTollaver),
                         [](const testing::TestParamInfo<const Device*>& info) { return std::string(info.param->name); });

TEST(ReplyBoundsGroupTest, AGroupOfLargeAsksHoldsNoOtherClientLong) {
    DeviceProgram program(kGalvesk);
    ASSERT_TRUE(program.Start());
    {
        LineClient setter(kAddress, kGalvesk.port);
        program.SetValue(setter, 512 * 1024);
    }
    // 200 peers each ask for the value a hundred times in one get, 20 in one subscribe.
    const std::string get = "get " + Entries(100);
    const std::string subscribe = "subscribe " + Entries(100);
    std::vector<std::unique_ptr<LineClient>> group;
    for (std::size_t i = 0; i < 220; ++i) group.push_back(std::make_unique<LineClient>(kAddress, kGalvesk.port));
    for (std::size_t i = 0; i < group.size(); ++i) ASSERT_TRUE(group[i]->Send((i < 200 ? get : subscribe) + "\n"));
    // Meanwhile another client's get.
    LineClient other(kAddress, kGalvesk.port);
    const auto asked = std::chrono::steady_clock::now();
    std::string reply;
    EXPECT_TRUE(other.Send("get {\"path\":\"/p/small\"}\n") && other.ReadLine(reply, 10s));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    std::cout << "another client's get, asked behind " << get.size() << "-byte gets of 200 peers and "
              << subscribe.size() << "-byte subscribes of 20: answered after " << waited.count() << " ms\n";
    EXPECT_EQ(reply, R"(@get {"path":"/p","value":{"small":"1"}})");
    for (std::size_t i = 0; i < group.size(); ++i) {
        std::string refusal;
        EXPECT_TRUE(group[i]->ReadLine(refusal, 30s)) << i;
        EXPECT_THAT(refusal, StartsWith(Refusal(i < 200 ? get : subscribe))) << i;
    }
    group.clear();
    program.StopCleanly();
}

}  // namespace
