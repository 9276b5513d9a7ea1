// The installed device programs, galvesk and tollaver, against lines whose answers would be
// far larger than what may be sent: a get, a subscribe or a poll naming one large value a
// hundred times over is refused with its error reply, the program grows by no more than a
// few such values, and the connection goes on answering; a group of peers sending such
// lines holds another client's get for no more than a few seconds; a datagram asking for a
// large value brings back one short datagram; and beside peers that fill the device's
// budget with answers they never read, a peer reading its answers at 100 kB/s and every
// subscriber of a publication get them whole, with small socket buffers and default ones.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "DeviceWorkplace.h"
#include "InstalledDevice.h"
#include "LineClient.h"
#include "ProcessStatus.h"
#include "SlowReaders.h"
#include "SmallSocketBuffers.h"
#include "SocketQueues.h"
#include "TestFiles.h"
#include "WaitUntil.h"

namespace {

using dispatchertest::DatagramClient;
using dispatchertest::LineClient;
using testing::HasSubstr;
using testing::StartsWith;
using zqtest::ChildProcess;
using zqtest::SlowReaders;
using zqtest::SmallSocketBuffers;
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
/// The refusal of a reply while output waits on the connection.
const char* const kOutputFull = "Output of the connection is full: read what was sent, then ask again.";
/// How a program's log begins every line that tells of a refusal, a drop or a closing for
/// the device's memory budget: that it said so is how a test knows the budget is full.
const char* const kBudgetFull = "Device memory budget full";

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

    /// Starts the program serving /p/p0 and /p/small, and the JSON members `more` beside
    /// them; false (with a failure) when it does not come up.
    bool Start(const std::string& more = std::string()) {
        _program = zqtest::launchDevice(_device, std::string(kFolder) + more, kAddress);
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
    /// How many times the program said that the device's budget had no room for something.
    std::size_t BudgetFullLines() const { return zqtest::occurrences(_program->output(), kBudgetFull); }
    /// Waits until the program said its budget is full; false when it did not within
    /// `timeoutMs`.
    bool WaitForBudgetFull(int timeoutMs) { return _program->waitForOutput(kBudgetFull, 1, timeoutMs); }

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
    // One answer a datagram: the next answer that comes is the one to the next datagram
    // (the program answers its datagrams in turn), however long a loaded machine takes.
    datagrams.Send(cases[0].line);
    std::string next;
    ASSERT_TRUE(datagrams.Receive(next, 10s));
    EXPECT_EQ(next, cases[0].answer) << "one answer a datagram";
    program.ExpectAnswers(client);
    program.StopCleanly();
}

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

/// Whether the program answered `client` within `timeout`: something came for it to read,
/// or the program ended its connection.
bool Answered(const LineClient& client, std::chrono::milliseconds timeout) {
    pollfd poller{client.Descriptor(), POLLIN | POLLRDHUP, 0};
    return poll(&poller, 1, static_cast<int>(timeout.count())) > 0;
}

/// Adds a peer to `holders` that asks `gets` gets of /p/p0 at once and never reads; it is
/// taken in (the program read all it sent) before this returns, and another client is
/// answered after it.
void AddHolder(std::vector<std::unique_ptr<LineClient>>& holders, uint16_t port, std::size_t gets, LineClient& other) {
    std::string asked;
    for (std::size_t i = 0; i < gets; ++i) asked += "get {\"path\":\"/p/p0\"}\n";
    holders.push_back(NonReader(port));
    EXPECT_TRUE(holders.back()->Send(asked));
    const int fd = holders.back()->Descriptor();
    EXPECT_TRUE(zqtest::waitUntil([fd]() { return zqtest::unreadByPeer(fd) == 0; }, 30s))
        << "holder " << holders.size() << " is not taken in";
    DeviceProgram::ExpectAnswers(other);
}

/// Holders of 400 kB answers that fill the device's budget of 40 MiB several times over.
constexpr std::size_t kHolders = 160;
/// As many as there may be while they are added until the budget is full.
constexpr std::size_t kMostHolders = 4 * kHolders;
constexpr std::size_t kHeldValueBytes = 400 * 1000;

/// How many answers of kHeldValueBytes a holder asks, `least` at least, so that the
/// program holds half of them or more whatever the socket buffers: twice what the kernel
/// may take of one connection's output (the largest send buffer of net.ipv4.tcp_wmem, as
/// the test set it). With the default buffers the kernel takes several such answers.
std::size_t HeldGets(std::size_t least) {
    std::istringstream sizes(zqtest::readFile("/proc/sys/net/ipv4/tcp_wmem"));
    std::size_t smallest = 0;
    std::size_t initial = 0;
    std::size_t largest = 0;
    sizes >> smallest >> initial >> largest;
    return std::max(least, (2 * largest + kHeldValueBytes - 1) / kHeldValueBytes);
}

/// Peers that each ask `gets` gets of /p/p0 at once and never read, `count` of them, more
/// than the device's budget holds of such answers; each is taken in before the next comes.
/// Until the program says its budget is full (it refused an answer, or closed a holder,
/// for it) they ask HeldGets(gets) each, and once they are all in, one more comes every
/// few seconds until it did, kMostHolders in all at most: they fill the budget by
/// construction, however much of their answers the socket buffers take.
std::vector<std::unique_ptr<LineClient>> Holders(DeviceProgram& program, std::size_t count, std::size_t gets) {
    const uint16_t port = program.device().port;
    std::vector<std::unique_ptr<LineClient>> holders;
    LineClient other(kAddress, port);
    while (holders.size() < count) AddHolder(holders, port, program.BudgetFullLines() == 0 ? HeldGets(gets) : gets, other);
    // The last ones' lines may still wait for their turn.
    while (holders.size() < kMostHolders && !program.WaitForBudgetFull(5000)) AddHolder(holders, port, HeldGets(gets), other);
    EXPECT_GT(program.BudgetFullLines(), 0u) << program.device().name << ": " << holders.size()
                                             << " holders did not fill the budget";
    return holders;
}
/// The value honest peers read beside them.
constexpr std::size_t kReadValueBytes = 512 * 1024;

/// The pace of honest peers that read their answers slowly beside holders: 100 kB/s.
constexpr std::size_t kSlowPace = 100 * 1000;

/// The small socket buffers of a device, or the default ones.
const bool kSmallAndDefaultBuffers[] = {true, false};

TEST_P(ReplyBoundsTest, ANewcomerBesideHoldersOfTheBudgetIsAnsweredAndKeepsItsConnection) {
    for (const bool small : kSmallAndDefaultBuffers) {
        SCOPED_TRACE(small ? "small socket buffers" : "default socket buffers");
        std::unique_ptr<SmallSocketBuffers> buffers;
        if (small) buffers = std::make_unique<SmallSocketBuffers>();
        DeviceProgram program(*GetParam());
        ASSERT_TRUE(program.Start());
        {
            LineClient setter(kAddress, GetParam()->port);
            program.SetValue(setter, kHeldValueBytes);
        }
        auto holders = Holders(program, kHolders, 1);
        ASSERT_GT(program.BudgetFullLines(), 0u) << "the newcomer comes to a full budget";
        LineClient newcomer(kAddress, GetParam()->port);
        for (const char* line : {R"(get {"path":"/p/p0"})", R"(subscribe {"path":"/p/p0"})", R"(get {"path":"/p/small"})"}) {
            const std::string reply = Answer(newcomer, line);
            const std::string word = std::string(line).substr(0, std::string(line).find(' '));
            std::cout << GetParam()->name << ", a newcomer's " << line << " beside " << holders.size()
                      << " holders: answered with " << reply.size() << " bytes: " << reply.substr(0, 40) << "\n";
            EXPECT_TRUE(reply.rfind("@" + word + " ", 0) == 0 || reply.rfind("@Error ", 0) == 0) << reply.substr(0, 80);
        }
        EXPECT_FALSE(EndedByPeer(newcomer));
        program.ExpectAnswers(newcomer);
        holders.clear();
        program.StopCleanly();
    }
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
        // Every line taken in before the peer reads: what waits for it is what the program
        // kept of their answers, however slowly a loaded machine reads them.
        EXPECT_TRUE(zqtest::waitUntil([&]() { return zqtest::unreadByPeer(peer->Descriptor()) == 0; }, 60s))
            << zqtest::unreadByPeer(peer->Descriptor()) << " bytes not read by the program";
        ReadAgain(*peer);
        std::size_t answers = 0;
        std::size_t refusals = 0;
        std::string reply;
        while (answers + refusals < kLines && peer->ReadLine(reply, 30s)) {
            if (reply.rfind("@" + word + " ", 0) == 0 && reply.find(text) != std::string::npos) ++answers;
            if (reply == R"(@Error {"ErrorMessage":"\")" + std::string(kOutputFull) + R"(\""})") ++refusals;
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

/// A folder of 15,000 parameters, /big, as JSON members beside others: a listing of 1.5 MB,
/// of which what one connection may have waiting holds two, and a tenth of a second of work.
constexpr std::size_t kBigFolderNames = 15000;
std::string BigFolder() {
    std::string folder = R"(,"big":{".type":"obj")";
    for (std::size_t i = 0; i < kBigFolderNames; ++i) {
        folder += R"(,"parameter)" + std::to_string(i) + R"(":{".type":"param",".value":"0"})";
    }
    return folder + "}";
}

/// Sends an ls of the large folder and reads its whole listing; how long the device took
/// for it: until its first line came (the listing is built whole before it goes).
std::chrono::milliseconds ListAlone(LineClient& client) {
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_TRUE(client.Send("ls {\"path\":\"/big\"}\n"));
    std::string line;
    EXPECT_TRUE(client.ReadLine(line, 60s) && line == "@ls {") << line.substr(0, 80);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    while (client.ReadLine(line, 60s) && line != "}") {
    }
    return took;
}

TEST_P(ReplyBoundsTest, LsLinesOfALargeFolderHoldNoOtherClient) {
    // Listings of a large folder, of which what one connection may have waiting holds two;
    // the rest are refused.
    const std::size_t names = kBigFolderNames;
    DeviceProgram program(*GetParam());
    ASSERT_TRUE(program.Start(BigFolder()));
    // What one listing takes on the machine at the time, alone, before and after.
    std::chrono::milliseconds alone{0};
    {
        LineClient timer(kAddress, GetParam()->port);
        alone = ListAlone(timer);
    }
    // One peer writes a thousand "ls" of it at once and reads nothing; another asks for
    // the device's state once the program began to answer them (the first listing came).
    auto lister = NonReader(GetParam()->port);
    std::string lines;
    for (int i = 0; i < 1000; ++i) lines += "ls {\"path\":\"/big\"}\n";
    ASSERT_TRUE(lister->Send(lines));
    LineClient other(kAddress, GetParam()->port);
    ASSERT_TRUE(Answered(*lister, 60s)) << "the lister is not answered";
    const auto asked = std::chrono::steady_clock::now();
    const std::string reply = Answer(other, "getdevicestate {}");
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    {
        LineClient timer(kAddress, GetParam()->port);
        alone = std::max(alone, ListAlone(timer));
    }
    std::cout << GetParam()->name << ", another client's getdevicestate behind 1000 ls lines of a folder of " << names
              << " parameters: answered after " << waited.count() << " ms (one ls alone: " << alone.count() << " ms)\n";
    EXPECT_THAT(reply, HasSubstr("@getdevicestate {\"devicestate\":\""));
    // It waits for about the listing running and the next (what the lister may have
    // waiting holds two), never for the thousand: about a second, or, on a machine slow
    // enough that one listing takes more, about three listings.
    EXPECT_LT(waited, std::max<std::chrono::milliseconds>(4s, alone * 3)) << "one ls alone: " << alone.count() << " ms";
    // The lister is answered too: the listings that fit, then refusals.
    ReadAgain(*lister);
    std::string line;
    ASSERT_TRUE(lister->ReadLine(line, 60s));
    EXPECT_TRUE(line == "@ls {" || line.rfind("@Error ", 0) == 0) << line.substr(0, 80);
    program.ExpectAnswers(other);
    program.StopCleanly();
}

TEST(ReplyBoundsListingsTest, OneListingOnEachOfManyConnectionsHoldsNoOtherClient) {
    // 25 connections each send one ls of the large folder at once, alone or after a cheap
    // line in the same write, over TCP and over TLS; another client, served before, asks
    // for the device's state meanwhile.
    constexpr std::size_t kListers = 25;
    const struct {
        bool tls;
        std::vector<const char*> firstLines;
    } transports[] = {{false, {"", "x\n"}}, {true, {"", "getdevicestate {}\n"}}};
    // What one listing takes on the machine at the time, alone, on a connection of its own
    // (measured over TCP, as its work is the same whatever carries it).
    std::chrono::milliseconds alone{0};
    for (const auto& transport : transports) {
        const bool tls = transport.tls;
        SCOPED_TRACE(tls ? "TLS" : "TCP");
        DeviceProgram program(kGalvesk);
        if (tls) { ASSERT_TRUE(zqtest::useGalveskTls(false)); }
        const bool started = program.Start(BigFolder());
        unsetenv("Galvesk_TlsLevel");
        ASSERT_TRUE(started);
        LineClient other(kAddress, kGalvesk.port, tls);
        program.ExpectAnswers(other);
        for (const char* first : transport.firstLines) {
            SCOPED_TRACE(std::string("first line: ") + first);
            if (!tls) {
                LineClient timer(kAddress, kGalvesk.port);
                alone = std::max(alone, ListAlone(timer));
            }
            std::vector<std::unique_ptr<LineClient>> listers;
            for (std::size_t i = 0; i < kListers; ++i) {
                listers.push_back(std::make_unique<LineClient>(kAddress, kGalvesk.port, tls));
            }
            for (const auto& lister : listers) ASSERT_TRUE(lister->Send(std::string(first) + "ls {\"path\":\"/big\"}\n"));
            const auto sent = std::chrono::steady_clock::now();
            // Each lister is answered: its listing, or the refusal of one the budget has no
            // room for, behind the answer to its first line. Each answer is read as it comes,
            // and when it came is kept. The listings are built one after another: a lister
            // waits as long as the row goes on (another lister was answered within the last
            // minute), however slowly a loaded machine builds each.
            std::vector<std::string> answers(listers.size());
            std::vector<std::chrono::steady_clock::time_point> came(listers.size());
            std::atomic<std::chrono::steady_clock::rep> progressed{sent.time_since_epoch().count()};
            const auto stalled = [&]() {
                const std::chrono::steady_clock::duration since(progressed.load());
                return std::chrono::steady_clock::now().time_since_epoch() - since > 60s;
            };
            std::vector<std::thread> readers;
            for (std::size_t i = 0; i < listers.size(); ++i) {
                readers.emplace_back([&, i] {
                    std::string line;
                    for (;;) {
                        if (listers[i]->ReadLine(line, 1s)) {
                            if (line == "@ls {" || line.find("ls {\\\"path") != std::string::npos) break;
                        } else if (stalled()) {
                            break;
                        }
                    }
                    answers[i] = line;
                    came[i] = std::chrono::steady_clock::now();
                    progressed = came[i].time_since_epoch().count();
                });
            }
            // The other asks once galvesk took a lister's line in: the row has begun.
            EXPECT_TRUE(zqtest::waitUntil(
                [&]() {
                    return std::any_of(listers.begin(), listers.end(), [](const std::unique_ptr<LineClient>& lister) {
                        return zqtest::unreadByPeer(lister->Descriptor()) == 0;
                    });
                },
                60s))
                << "galvesk took no lister's line in";
            const auto asked = std::chrono::steady_clock::now();
            const std::string reply = Answer(other, "getdevicestate {}");
            const auto answered = std::chrono::steady_clock::now();
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(answered - asked);
            EXPECT_THAT(reply, HasSubstr("@getdevicestate {\"devicestate\":\""));
            for (std::thread& reader : readers) reader.join();
            std::size_t listed = 0;
            // The listings that came while the other client waited: what it waited for, counted
            // in listings, whatever the machine's pace.
            std::size_t meanwhile = 0;
            for (std::size_t i = 0; i < listers.size(); ++i) {
                EXPECT_TRUE(answers[i] == "@ls {" || answers[i].rfind("@Error ", 0) == 0)
                    << "lister " << i << ": " << answers[i].substr(0, 80);
                if (answers[i] != "@ls {") continue;
                ++listed;
                meanwhile += came[i] > asked && came[i] < answered ? 1 : 0;
            }
            // What one listing took beside the others of the row, in the very conditions the
            // other client was timed in: the row's listings were built one after another
            // (the refusals cost next to nothing), until the last lister was answered.
            const auto beside = std::chrono::duration_cast<std::chrono::milliseconds>(
                (std::chrono::steady_clock::now() - sent) / static_cast<long>(std::max<std::size_t>(listed, 1)));
            listers.clear();
            // Timed again after the row too: the load of a machine running other work beside
            // it changes within the row. Over TCP the row's own listings count as well (over
            // TLS its time also carries the encryption of every listing sent).
            if (!tls) {
                LineClient timer(kAddress, kGalvesk.port);
                alone = std::max({alone, ListAlone(timer), beside});
            }
            std::cout << (tls ? "TLS" : "TCP") << ", another client's getdevicestate beside " << kListers
                      << " connections each sending " << (*first != '\0' ? "a cheap line and " : "") << "one ls of a folder of "
                      << kBigFolderNames << " parameters: answered after " << waited.count() << " ms (one ls: "
                      << alone.count() << " ms; the row's " << listed << " listings took " << beside.count()
                      << " ms each, " << meanwhile << " of them came while it waited)\n";
            ASSERT_GE(listed, 6u) << "the row built enough listings to tell a wait for one from a wait for all";
            // The other client waited for about the listing running (two at most, when its
            // line came in just as the next was chosen), about a second, never for all of
            // them, whatever line went before each: by the clock, or, on a machine whose pace
            // changes within the row, by the listings that came meanwhile (the one running,
            // the next, and one that came as it was answered).
            EXPECT_TRUE(waited < std::max<std::chrono::milliseconds>(1000ms, alone * 3) || meanwhile <= 3)
                << "answered after " << waited.count() << " ms, " << meanwhile << " listings meanwhile";
        }
        program.StopCleanly();
    }
}

TEST(ReplyBoundsListingsTest, AJsonRpcBatchOfListingsHoldsNoOtherClient) {
    // One peer sends a JSON-RPC batch of 1,000 ls of the large folder in one text block and
    // reads nothing; another client, served before, asks for the device's state meanwhile.
    DeviceProgram program(kGalvesk);
    ASSERT_TRUE(program.Start(BigFolder()));
    LineClient other(kAddress, kGalvesk.port);
    program.ExpectAnswers(other);
    std::chrono::milliseconds alone{0};
    {
        LineClient timer(kAddress, kGalvesk.port);
        alone = ListAlone(timer);
    }
    std::string batch = "[";
    for (int i = 0; i < 1000; ++i) {
        batch += std::string(i == 0 ? "" : ",") + R"({"jsonrpc":"2.0","method":"ls","params":{"path":"/big"},"id":)" +
                 std::to_string(i) + "}";
    }
    batch += "]";
    auto lister = NonReader(kGalvesk.port);
    ASSERT_TRUE(lister->Send(R"(TextBlock {"Marker":"Begin","Size":")" + std::to_string(batch.size()) + "\"}\n" + batch +
                             "\n"));
    // The other asks once galvesk took the whole block in: its batch runs from then on.
    ASSERT_TRUE(zqtest::waitUntil([&]() { return zqtest::unreadByPeer(lister->Descriptor()) == 0; }, 60s))
        << "galvesk did not read the batch";
    const auto asked = std::chrono::steady_clock::now();
    const std::string reply = Answer(other, "getdevicestate {}");
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    EXPECT_THAT(reply, HasSubstr("@getdevicestate {\"devicestate\":\""));
    {
        LineClient timer(kAddress, kGalvesk.port);
        alone = std::max(alone, ListAlone(timer));
    }
    std::cout << "another client's getdevicestate beside a JSON-RPC batch of 1000 ls of a folder of " << kBigFolderNames
              << " parameters: answered after " << waited.count() << " ms (one ls alone: " << alone.count() << " ms)\n";
    // The batch's requests run for half a second at most, then are refused unrun: the other
    // client waits for about that and the listing running.
    EXPECT_LT(waited, std::max<std::chrono::milliseconds>(1500ms, 500ms + alone * 3));
    // The lister is answered too: a listing first.
    ReadAgain(*lister);
    std::string line;
    ASSERT_TRUE(lister->ReadLine(line, 60s));
    EXPECT_EQ(line, "@ls {");
    program.ExpectAnswers(other);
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

/// Runs `scenario` against galvesk and tollaver at once (with `small` socket buffers or the
/// default ones), each started in a workplace of its own: the slow peers of both take their
/// time side by side.
void OnBothPrograms(bool small, const std::function<void(DeviceProgram&)>& scenario) {
    std::unique_ptr<SmallSocketBuffers> buffers;
    if (small) buffers = std::make_unique<SmallSocketBuffers>();
    DeviceProgram galvesk(kGalvesk);
    ASSERT_TRUE(galvesk.Start());
    DeviceProgram tollaver(kTollaver);
    ASSERT_TRUE(tollaver.Start());
    std::thread other([&]() { scenario(tollaver); });
    scenario(galvesk);
    other.join();
    tollaver.StopCleanly();
    galvesk.StopCleanly();
}

TEST(ReplyBoundsSlowPeersTest, APeerReadingItsRepliesBesideHoldersGetsThemWhole) {
    // Seven answers of 512 KiB asked at once and read at 100 kB/s, while 200 peers each ask
    // seven answers of 400 kB (the first more, where the socket buffers would take seven)
    // and read nothing: the holders fill the budget many times over, as galvesk and
    // tollaver say, and those that stood still are closed for the newer ones, never the
    // reader.
    constexpr std::size_t kAsked = 7;
    constexpr std::size_t kGroup = 200;
    for (const bool small : kSmallAndDefaultBuffers) {
        SCOPED_TRACE(small ? "small socket buffers" : "default socket buffers");
        OnBothPrograms(small, [&](DeviceProgram& program) {
            const uint16_t port = program.device().port;
            {
                LineClient setter(kAddress, port);
                program.SetValue(setter, kHeldValueBytes);
                EXPECT_THAT(Answer(setter, R"(set {"path":"/p/small","value":")" + std::string(kReadValueBytes, 'r') + "\"}"),
                            StartsWith("@set "));
            }
            LineClient reader(kAddress, port);
            std::string asked;
            for (std::size_t i = 0; i < kAsked; ++i) asked += "get {\"path\":\"/p/small\"}\n";
            ASSERT_TRUE(reader.Send(asked));
            SlowReaders reading({reader.Descriptor()}, kAsked, 120s, kSlowPace);
            auto holders = Holders(program, kGroup, kAsked);
            reading.Join();
            std::size_t whole = 0;
            for (const zqtest::SlowReaders::Line& line : reading.Got(0)) {
                whole += line.start.rfind(R"(@get {"path":"/p","value":{"small":"rrr)", 0) == 0 && line.bytes > kReadValueBytes;
            }
            std::cout << program.device().name << (small ? ", small" : ", default") << " buffers, a peer reading "
                      << kAsked << " answers of " << kReadValueBytes << " bytes at 100 kB/s beside " << kGroup
                      << " holders of " << kAsked << ": " << whole << " whole, " << reading.Bytes(0) << " bytes\n";
            EXPECT_EQ(whole, kAsked) << program.device().name << ": closed after " << reading.Bytes(0) << " bytes";
            EXPECT_FALSE(reading.Ended(0)) << program.device().name;
        });
    }
}

TEST(ReplyBoundsSlowPeersTest, EverySubscriberOfAPublicationBesideHoldersGetsIt) {
    constexpr std::size_t kSubscribers = 30;
    constexpr std::size_t kGroup = 115;
    const std::string published(kReadValueBytes, 'u');
    const std::string set = R"(set {"path":"/p/small","value":")" + published + "\"}";
    const std::string publication = R"(publish {"path":"/p","value":{"small":"uuu)";
    const struct {
        const char* order;
        bool small;
        bool holdersFirst;
    } cases[] = {
        // Subscribers of a 512 KiB value, reading it at 100 kB/s; a set publishes a new one;
        // then the holders come.
        {"subscribers first, small socket buffers", true, false},
        {"subscribers first, default socket buffers", false, false},
        // The holders first, then subscribers of a small value; the set is refused while
        // nobody may give way, and answered once the holders stood still.
        {"holders first, small socket buffers", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        OnBothPrograms(c.small, [&](DeviceProgram& program) {
            const uint16_t port = program.device().port;
            {
                LineClient setter(kAddress, port);
                program.SetValue(setter, kHeldValueBytes);
                if (!c.holdersFirst) {
                    EXPECT_THAT(Answer(setter, R"(set {"path":"/p/small","value":")" + std::string(kReadValueBytes, 's') +
                                                   "\"}"),
                                StartsWith("@set "));
                }
            }
            std::vector<std::unique_ptr<LineClient>> holders;
            if (c.holdersFirst) holders = Holders(program, kGroup, 1);
            std::vector<std::unique_ptr<LineClient>> subscribers;
            std::vector<int> reading;
            for (std::size_t i = 0; i < kSubscribers; ++i) {
                subscribers.push_back(std::make_unique<LineClient>(kAddress, port));
                ASSERT_TRUE(subscribers.back()->Send("subscribe {\"path\":\"/p/small\"}\n"));
                reading.push_back(subscribers.back()->Descriptor());
            }
            SlowReaders readers(reading, 2, 90s, kSlowPace);
            LineClient setter(kAddress, port);
            std::string reply = Answer(setter, set);
            for (const auto refusedUntil = std::chrono::steady_clock::now() + 30s;
                 reply.rfind("@Error ", 0) == 0 && reply.find("Device memory budget exhausted.") != std::string::npos &&
                 std::chrono::steady_clock::now() < refusedUntil;
                 reply = Answer(setter, set)) {
                std::this_thread::sleep_for(500ms);
            }
            EXPECT_EQ(reply.rfind("@set ", 0), 0u) << program.device().name << ": " << reply.substr(0, 120);
            if (!c.holdersFirst) holders = Holders(program, kGroup, 1);
            readers.Join();
            std::size_t reached = 0;
            for (std::size_t i = 0; i < kSubscribers; ++i) {
                const auto& got = readers.Got(i);
                const bool whole = got.size() == 2 && got[0].start.rfind("@subscribe ", 0) == 0 &&
                                   got[1].start.rfind(publication, 0) == 0 && got[1].bytes > kReadValueBytes;
                EXPECT_TRUE(whole) << program.device().name << ", subscriber " << i << ": " << got.size() << " lines, "
                                   << readers.Bytes(i) << " bytes" << (readers.Ended(i) ? ", closed" : "");
                reached += whole ? 1 : 0;
            }
            std::cout << program.device().name << ", " << c.order << ": a " << published.size()
                      << "-byte publication to " << kSubscribers << " subscribers reading at 100 kB/s beside " << kGroup
                      << " holders: " << reached << " got it whole\n";
        });
    }
}

}  // namespace
