// The installed galvesk against a few hundred connections that each ask it to hold as much
// as one connection may: the copies of a large stored sync text, unfinished lines of a
// megabyte, polls of a thousand long targets, replays never answered. However many
// connections ask, galvesk stays within the device's bound of 128 MiB above its idle
// resident size; what would pass its budget is refused (or, for what only passes through,
// the connections holding more than their share closed once they stood still for 12 s,
// never a reader pausing for less or one within its share), and the device serves every
// other client throughout, newcomers included. Connections are opened in
// batches and the size is read after each, so that a galvesk without the budget fails
// early instead of filling the machine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "DeviceWorkplace.h"
#include "LineClient.h"
#include "ProcessStatus.h"
#include "SlowReaders.h"
#include "SmallSocketBuffers.h"
#include "SocketQueues.h"
#include "TestFiles.h"
#include "WaitUntil.h"

namespace {

using dispatchertest::LineClient;
using testing::HasSubstr;
using zqtest::ChildProcess;
using namespace std::chrono_literals;

const char* const kGalvesk = "/usr/bin/galvesk";
const char* const kAddress = "127.0.0.1";
constexpr uint16_t kPort = 4197;
constexpr int kWaitMs = 30000;
/// What galvesk may grow by, whatever its connections send: the device's bound. The
/// budget inside it is well below, which leaves room for what a sanitizer build adds.
constexpr long kBoundKiB = 128 * 1024;
constexpr size_t kBatch = 25;

/// How galvesk's log begins every line that tells of a refusal, a drop or a closing for its
/// memory budget: that it said so is how a test knows the budget is full.
const char* const kBudgetFull = "Device memory budget full";

/// How galvesk's refusals for its memory budget say so.
const char* const kNoRoom = "Device memory budget exhausted.";

/// Whether `reply` is galvesk's answer to a line its budget has no room for.
bool BudgetRefusal(const std::string& reply) {
    return reply.rfind(R"(@Error {"ErrorMessage":"\"Device memory budget exhausted.\"")", 0) == 0;
}

/// Two parameters, /p and /q.
const char* const kTwoParameters =
    R"({".type":"obj","p":{".type":"param",".value":"0"},"q":{".type":"param",".value":"0"}})";
/// /p, /q and /s.
const char* const kThreeParameters =
    R"({".type":"obj","p":{".type":"param",".value":"0"},"q":{".type":"param",".value":"0"},)"
    R"("s":{".type":"param",".value":"0"}})";
/// A get of /p.
const char* const kGetP = "get {\"path\":\"/p\"}\n";

/// Whether `reply` is galvesk's answer to a get of /p.
bool ValueOfP(const std::string& reply) { return reply.rfind(R"(@get {"path":"/","value":{"p":")", 0) == 0; }

/// Whether galvesk ended the connection of `client`.
bool EndedByPeer(const LineClient& client) {
    pollfd poller{client.Descriptor(), POLLRDHUP, 0};
    return poll(&poller, 1, 0) > 0 && (poller.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

/// Gives `client` a receive window of `bytes`: what galvesk sends it beyond waits in galvesk.
void ClampReceiving(LineClient& client, int bytes) {
    setsockopt(client.Descriptor(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    setsockopt(client.Descriptor(), IPPROTO_TCP, TCP_WINDOW_CLAMP, &bytes, sizeof bytes);
}

/// A reader of answers of /p that read the first of them and pauses, on a thread of its
/// own: once for `pause`, then it reads the rest; or for `pause` before each of them.
/// Whether it got each whole, and kept its connection.
class PausingReader {
public:
    PausingReader(LineClient& reader, int asked, std::chrono::seconds pause, bool eachTime)
        : _thread([this, &reader, asked, pause, eachTime]() {
              for (int i = 1; i < asked; ++i) {
                  if (i == 1 || eachTime) std::this_thread::sleep_for(pause);
                  std::string reply;
                  if (!reader.ReadLine(reply, 30s)) break;
                  if (ValueOfP(reply)) ++_whole;
              }
              _ended = EndedByPeer(reader);
          }) {}
    ~PausingReader() { Join(); }
    PausingReader(const PausingReader&) = delete;
    PausingReader& operator=(const PausingReader&) = delete;

    void Join() {
        if (_thread.joinable()) _thread.join();
    }
    /// After Join: the answers it read whole after its first, and whether galvesk ended
    /// its connection.
    int Whole() const { return _whole; }
    bool Ended() const { return _ended; }

private:
    std::atomic<int> _whole{0};
    std::atomic<bool> _ended{false};
    std::thread _thread;  ///< last: it starts once the rest is made
};

/// Reads `bytes` of what `client` was sent, as they come, until nothing came for `quiet`;
/// what it read.
size_t ReadRaw(LineClient& client, size_t bytes, std::chrono::milliseconds quiet) {
    std::vector<char> chunk(64 * 1024);
    size_t read = 0;
    while (read < bytes) {
        pollfd poller{client.Descriptor(), POLLIN, 0};
        if (poll(&poller, 1, static_cast<int>(quiet.count())) <= 0) break;
        const ssize_t got = recv(client.Descriptor(), chunk.data(), std::min(chunk.size(), bytes - read), 0);
        if (got <= 0) break;
        read += static_cast<size_t>(got);
    }
    return read;
}

/// Makes `client` take in next to nothing: what galvesk sends it waits on galvesk's side.
void TakeLittle(LineClient& client) { ClampReceiving(client, 4096); }

/// Lets a client made to TakeLittle take in what waits for it at the usual pace.
void TakeAll(LineClient& client) { ClampReceiving(client, 4 * 1024 * 1024); }

/// galvesk in a workplace of its own.
class GalveskDeviceBudgetTest : public testing::Test {
protected:

    /// galvesk with `descriptor` as its parameters, listening; its idle size is taken once
    /// one client was served.
    void Start(const std::string& descriptor) {
        zqtest::writeFileCreatingFolders("Device/CommonConfig/Descriptor.json", descriptor);
        _device = std::make_unique<ChildProcess>(std::vector<std::string>{kGalvesk});
        _device->launch();
        ASSERT_TRUE(_device->waitForOutput("TQD004I Networking started", 1, kWaitMs)) << Everything();
        ExpectServed();
        _idleKiB = zqtest::settledResidentKiB(_device->pid());
        std::cout << "galvesk idle: " << _idleKiB << " KiB resident\n";
    }

    /// Opens `count` clients in batches, each doing `ask` once opened; after each batch
    /// the growth is read and, once past the bound, no more are opened. The clients stay
    /// open. False (with a failure) when the bound was passed.
    bool OpenWithinBound(size_t count, const std::function<void(LineClient&)>& ask) {
        while (_clients.size() < count) {
            for (size_t i = 0; i < kBatch && _clients.size() < count; ++i) {
                _clients.push_back(std::make_unique<LineClient>(kAddress, kPort));
                ask(*_clients.back());
            }
            ExpectServed();
            const long growth = zqtest::settledResidentKiB(_device->pid()) - _idleKiB;
            std::cout << _clients.size() << " clients: galvesk grew by " << growth << " KiB\n";
            if (growth > kBoundKiB) {
                ADD_FAILURE() << "galvesk grew by " << growth << " KiB with " << _clients.size()
                              << " clients, past the bound of " << kBoundKiB << " KiB";
                return false;
            }
        }
        return true;
    }

    /// Opens clients one at a time, each doing `ask` once opened, until galvesk says its
    /// budget is full, at most `count`; they stay open. Each is taken in (galvesk read all
    /// it sent) before the next comes, so that the group holds all the budget has, and
    /// nothing but the group asks meanwhile: what galvesk refused, dropped or closed was
    /// for the group.
    void OpenUntilTheBudgetIsFull(size_t count, const std::function<void(LineClient&)>& ask) {
        const size_t before = FullLines();
        while (_clients.size() < count && FullLines() == before) {
            _clients.push_back(std::make_unique<LineClient>(kAddress, kPort));
            ask(*_clients.back());
            WaitTakenIn(*_clients.back());
        }
        // The last one's lines may still wait for their turn.
        ASSERT_TRUE(WaitForAFullBudget(before, std::to_string(_clients.size()) + " clients"));
    }

    /// How many times galvesk has said that its budget had no room for something.
    size_t FullLines() const { return zqtest::occurrences(_device->output(), kBudgetFull); }

    /// Waits, 60 s at most, until galvesk says its budget is full once more than the
    /// `before` times it had said so: what a group of peers asked for is charged, however
    /// slowly a loaded machine builds it. False (with a failure) when it never does.
    bool WaitForAFullBudget(size_t before, const std::string& group) const {
        if (_device->waitForOutput(kBudgetFull, before + 1, 60000)) return true;
        ADD_FAILURE() << group << " did not fill the budget\n" << Everything();
        return false;
    }

    /// Waits, 30 s at most, until galvesk has read everything `client` sent.
    static void WaitTakenIn(const LineClient& client) {
        zqtest::waitUntil([&] { return zqtest::unreadByPeer(client.Descriptor()) == 0; }, 30s);
    }

    /// galvesk serving /p, /q and /s, /p holding a value of 512 KiB and /s one of 64 KiB.
    void StartWithALargeValue() {
        ASSERT_NO_FATAL_FAILURE(Start(kThreeParameters));
        LineClient setter(kAddress, kPort);
        ASSERT_THAT(setter.RoundTrip(R"(set {"path":"/p","value":")" + std::string(512 * 1024, 'b') + "\"}"),
                    HasSubstr("@set"));
        ASSERT_THAT(setter.RoundTrip(R"(set {"path":"/s","value":")" + std::string(64 * 1024, 's') + "\"}"),
                    HasSubstr("@set"));
    }

    /// `reader` asks for /p 6 times and reads one answer; it pauses from then on.
    static void AskSixAndReadOne(LineClient& reader) {
        std::string gets;
        for (int i = 0; i < 6; ++i) gets += kGetP;
        std::string reply;
        ASSERT_TRUE(reader.Send(gets) && reader.ReadLine(reply, 30s));
        EXPECT_TRUE(ValueOfP(reply)) << reply.substr(0, 80);
    }

    /// A reader of AskSixAndReadOne read again after its pause: every answer reached it,
    /// and it kept its connection.
    void ExpectEveryAnswerRead(PausingReader& reading) const {
        reading.Join();
        EXPECT_EQ(reading.Whole(), 5);
        EXPECT_FALSE(reading.Ended()) << Closings() << " connections closed";
    }

    /// What a newcomer met: whether it was served, how long after the first of its asks
    /// that met the budget full, and how many holders were added for it.
    struct NewcomerServed {
        bool served = false;
        std::chrono::milliseconds waited{0};
        size_t added = 0;
    };

    /// A newcomer asks for the value every half second, 40 s at most from its first ask that
    /// met the budget full (refused for it, or answered by closing holders), until it is
    /// served from the full budget. An answer served while galvesk had not refused it nor
    /// closed anyone came from room the group left (a holder's last ask still on its way,
    /// or the newcomer's own answer, freed once read): `more` then adds one more holder,
    /// and once galvesk says its budget is full again the newcomer asks anew, at most 16
    /// times. So the newcomer meets a full budget by construction, whatever the machine.
    NewcomerServed ServeANewcomer(const std::function<void()>& more) {
        LineClient newcomer(kAddress, kPort);
        NewcomerServed result;
        std::optional<std::chrono::steady_clock::time_point> full;
        const auto began = std::chrono::steady_clock::now();
        while (!result.served && std::chrono::steady_clock::now() - full.value_or(began) < 40s) {
            const size_t closings = Closings();
            const auto asked = std::chrono::steady_clock::now();
            std::string reply;
            const bool answered = newcomer.Send(kGetP) && newcomer.ReadLine(reply, 30s);
            EXPECT_TRUE(answered);
            if (!answered) break;
            const bool value = ValueOfP(reply);
            EXPECT_TRUE(value || BudgetRefusal(reply)) << reply.substr(0, 80);
            if (!full && (!value || Closings() > closings)) full = asked;
            result.served = value && full;
            if (result.served) break;
            if (value) {
                if (result.added == 16) {
                    ADD_FAILURE() << "16 more holders left room for a newcomer\n" << Everything();
                    break;
                }
                const size_t before = FullLines();
                more();
                ++result.added;
                if (!WaitForAFullBudget(before, "one more holder")) break;
            } else {
                std::this_thread::sleep_for(500ms);
            }
        }
        if (full) {
            result.waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *full);
        }
        return result;
    }

    /// Newcomers are served within 15 s, however long the peers holding the budget have
    /// held it: each word they ask is answered as it is when the device has room (asked
    /// again every half second while the budget refuses it), and their connection stays.
    void ExpectNewcomersServed() {
        for (int i = 0; i < 3; ++i) {
            const std::string file = "newcomer" + std::to_string(i) + ".bin";
            const std::pair<std::string, std::string> asked[] = {
                {R"(get {"path":"/q"})", R"(@get {"path":"/","value":{"q":"0"}})"},
                {R"(set {"path":"/q","value":"1"})", R"(@set {"path":"/","value":{"q":"1"}})"},
                {R"(subscribe {"path":"/q"})", R"(@subscribe {"path":"/","value":{"q":"1"}})"},
                {R"(subscribeevent {"path":"/q/e"})", R"(@subscribeevent {"path":"/q/e"})"},
                {R"(putfile {"State":"Begin","path":")" + file + R"(","length":"3","blocksize":"1024"})",
                 R"(@putfile {"blocksize":"1024"})"},
                {R"(set {"path":"/q","value":"0"})", R"(@set {"path":"/","value":{"q":"0"}})"},
            };
            LineClient newcomer(kAddress, kPort);
            const auto first = std::chrono::steady_clock::now();
            for (const auto& [line, answer] : asked) {
                std::string reply;
                for (;;) {
                    EXPECT_TRUE(newcomer.Send(line + "\n") && newcomer.ReadLine(reply, 10s)) << line;
                    // The subscriber hears its own set first.
                    if (reply.rfind("publish ", 0) == 0) {
                        EXPECT_TRUE(newcomer.ReadLine(reply, 10s)) << line;
                    }
                    if (reply.find(kNoRoom) == std::string::npos || std::chrono::steady_clock::now() - first > 15s) break;
                    std::this_thread::sleep_for(500ms);
                }
                EXPECT_EQ(reply, answer);
            }
            EXPECT_FALSE(EndedByPeer(newcomer));
        }
    }

    /// How many connections galvesk closed to make room.
    size_t Closings() const {
        return zqtest::occurrences(_device->output(), std::string(kBudgetFull) + ": closing");
    }

    /// Clients whose connection galvesk ended.
    size_t Ended() const {
        size_t ended = 0;
        for (const auto& client : _clients) ended += EndedByPeer(*client) ? 1 : 0;
        return ended;
    }

    /// A new client is answered, within 30 s (a loaded sanitizer build may be slow).
    static void ExpectServed() {
        LineClient other(kAddress, kPort);
        std::string reply;
        EXPECT_TRUE(other.Send("getdevicestate {}\n") && other.ReadLine(reply, 30s));
        EXPECT_EQ(reply, R"(@getdevicestate {"devicestate":"127.0.0.1:4197:Running,,"})");
    }

    /// Closes the clients, then ends galvesk with SIGTERM: it was still running, exits 0
    /// and reports nothing.
    void StopCleanly() {
        _clients.clear();
        ASSERT_TRUE(_device->stop()) << "galvesk ended before it was stopped\n" << Everything();
        EXPECT_EQ(_device->status(), 0) << Everything();
        EXPECT_EQ(_device->errors().find("Sanitizer"), std::string::npos) << _device->errors();
    }

    std::string Everything() const { return _device->output() + _device->errors(); }

    zqtest::DeviceWorkplace _workplace;
    std::unique_ptr<ChildProcess> _device;
    std::vector<std::unique_ptr<LineClient>> _clients;
    long _idleKiB = 0;
};

/// galvesk's budget shared among peers that never read, honest readers and newcomers: what
/// it judges is whom it serves and closes, not its size, so it runs beside other tests.
class GalveskBudgetSharesTest : public GalveskDeviceBudgetTest {};

TEST_F(GalveskDeviceBudgetTest, ClientsAskingForTheStoredSyncTextShareOneCopy) {
    ASSERT_NO_FATAL_FAILURE(Start(R"({".type":"obj","p":{".type":"param",".value":"0"}})"));
    // One client stores 8 MiB of sync data, "ABC" over and over, in blocks of 65535 bytes.
    constexpr size_t kBlocks = 128;
    constexpr size_t kBlockBytes = 65535;
    std::string text;
    for (size_t i = 0; i < kBlockBytes / 3; ++i) text += "QUJD";
    const std::string length = std::to_string(kBlocks * text.size());
    const std::string checksum = std::to_string(kBlocks * kBlockBytes);
    {
        LineClient storer(kAddress, kPort);
        ASSERT_THAT(storer.RoundTrip(R"(ParameterSync {"Direction":"Send","State":"Begin","path":"/","Blocksize":"65535","Length":")" +
                                     length + R"(","Checksum":")" + checksum + R"("})"),
                    HasSubstr(R"("State":"Begin")"));
        for (size_t block = 1; block <= kBlocks; ++block) {
            const std::string number = std::to_string(block);
            ASSERT_EQ(storer.RoundTrip(R"(block {"blockno":")" + number + R"(","data":")" + text + R"("})"),
                      R"(@block {"blockno":")" + number + R"("})");
        }
        ASSERT_EQ(storer.RoundTrip("block {}"), "@block {}");
        ASSERT_THAT(storer.RoundTrip(R"(ParameterSync {"Direction":"Send","State":"End","path":"/","Length":")" + length +
                                     R"(","Checksum":")" + checksum + R"("})"),
                    HasSubstr(R"("State":"End")"));
    }
    _idleKiB = zqtest::settledResidentKiB(_device->pid());
    std::cout << "galvesk with the stored text: " << _idleKiB << " KiB resident\n";
    // Then a few hundred clients each ask for it with one 85-byte line, and read nothing
    // but the answer: each transfer waits for its first block's acknowledgement.
    const std::string begin = R"(ParameterSync {"Direction":"Receive","State":"Begin","path":"/","Blocksize":"65536"})";
    EXPECT_TRUE(OpenWithinBound(300, [&](LineClient& client) {
        std::string reply;
        EXPECT_TRUE(client.Send(begin + "\n") && client.ReadLine(reply, 30s));
        EXPECT_THAT(reply, HasSubstr("ParameterSync"));
    }));
    ExpectServed();
    StopCleanly();
}

TEST_F(GalveskDeviceBudgetTest, UnfinishedLinesPastTheBudgetAreDroppedAndAnswered) {
    ASSERT_NO_FATAL_FAILURE(Start(R"({".type":"obj","p":{".type":"param",".value":"0"}})"));
    // A megabyte without its line feed, within the bound of one line.
    const std::string part = R"(set {"path":"/p","value":")" + std::string(1000000, 'x');
    EXPECT_TRUE(OpenWithinBound(300, [&](LineClient& client) { client.Send(part); }));
    EXPECT_NE(_device->output().find("Device memory budget full: unfinished line dropped to its end"),
              std::string::npos);
    // Lines that came when the budget was full of lines still moving were read on without
    // being kept (the log says so), and once they end each is answered, the refused ones
    // with the budget's error. Which clients those were depends on how fast the machine let
    // them come (one that found holders standing still took their room instead), so the
    // clients are asked from the last back until the refused ones were found, the last 10
    // at least.
    size_t refused = 0;
    size_t asked = 0;
    for (size_t i = _clients.size(); i-- > 0 && (asked < 10 || refused == 0);) {
        LineClient& client = *_clients[i];
        if (EndedByPeer(client)) continue;
        ++asked;
        std::string reply;
        EXPECT_TRUE(client.Send("\"}\n") && client.ReadLine(reply, 30s)) << "client " << i;
        if (reply == R"(@Error {"ErrorMessage":"\"Device memory budget exhausted.\"","OriginalMessage":"set"})") {
            ++refused;
        } else {
            EXPECT_TRUE(reply.rfind("@set ", 0) == 0 || reply.rfind("@Error ", 0) == 0) << reply.substr(0, 80);
        }
        EXPECT_FALSE(EndedByPeer(client)) << "client " << i << " keeps its connection";
    }
    EXPECT_GT(refused, 0u) << "lines past the budget are dropped and answered";
    ExpectServed();
    StopCleanly();
}

TEST_F(GalveskDeviceBudgetTest, PollsPastTheBudgetAreRefused) {
    // One parameter with a long name, and polls naming it a thousand times over.
    const std::string name(900, 'n');
    ASSERT_NO_FATAL_FAILURE(Start(R"({".type":"obj","o":{".type":"obj",")" + name +
                                  R"(":{".type":"param",".value":"0"}}})"));
    std::string targets;
    for (size_t i = 0; i < 1024; ++i) targets += std::string(i == 0 ? "" : ",") + "\"/o/" + name + "\"";
    const std::string poll = R"(subscribepoll {"name":"p","targets":[)" + targets + "]}";
    size_t refused = 0;
    EXPECT_TRUE(OpenWithinBound(150, [&](LineClient& client) {
        std::string reply;
        EXPECT_TRUE(client.Send(poll + "\n") && client.ReadLine(reply, 30s));
        if (reply == R"(@subscribepoll {"error":"Device memory budget exhausted."})") {
            ++refused;
        } else {
            EXPECT_EQ(reply, "@subscribepoll ");
        }
    }));
    EXPECT_GT(refused, 0u) << "polls past the budget are refused";
    EXPECT_NE(_device->output().find("Device memory budget full: subscription refused"), std::string::npos);
    ExpectServed();
    StopCleanly();
}

TEST_F(GalveskDeviceBudgetTest, APublicationReachesEveryReaderAndItsSetterIsAnswered) {
    ASSERT_NO_FATAL_FAILURE(Start(R"({".type":"obj","p":{".type":"param",".value":"0"}})"));
    constexpr size_t kReaders = 100;
    for (size_t i = 0; i < kReaders; ++i) {
        _clients.push_back(std::make_unique<LineClient>(kAddress, kPort));
        ASSERT_EQ(_clients.back()->RoundTrip(R"(subscribe {"path":"/p"})"), R"(@subscribe {"path":"/","value":{"p":"0"}})");
    }
    // A value of a megabyte for every reader: more than the budget holds, were it one copy each.
    const std::string value(1000000, 'v');
    LineClient setter(kAddress, kPort);
    std::string reply;
    ASSERT_TRUE(setter.Send(R"(set {"path":"/p","value":")" + value + "\"}\n"));
    EXPECT_TRUE(setter.ReadLine(reply, 30s)) << "the setter is answered";
    EXPECT_TRUE(reply == R"(@set {"path":"/","value":{"p":")" + value + "\"}}") << reply.substr(0, 100);
    const std::string publication = R"(publish {"path":"/","value":{"p":")" + value + "\"}}";
    size_t reached = 0;
    for (const auto& reader : _clients) {
        std::string line;
        if (reader->ReadLine(line, 30s) && line == publication) ++reached;
    }
    EXPECT_EQ(reached, kReaders);
    EXPECT_EQ(Ended(), 0u);
    ExpectServed();
    StopCleanly();
}

TEST_F(GalveskDeviceBudgetTest, PeersHoldingWhatPassesThroughShutNoNewcomerOut) {
    const struct {
        const char* group;
        std::function<void(LineClient&)> hold;
        bool asks;  ///< asks for answers: one more reaches it, refused, when the budget is full
    } cases[] = {
        // Lines of a megabyte that never end.
        {"unfinished lines", [](LineClient& client) {
             client.Send(R"(set {"path":"/p","value":")" + std::string(1000000, 'x'));
         },
         false},
        // Peers that never read and take in next to nothing, asking for an answer of half a
        // megabyte again and again: the system keeps the first few for them, galvesk the
        // rest, up to what one connection may hold.
        {"unread answers", [](LineClient& client) {
             TakeLittle(client);
             for (int i = 0; i < 14; ++i) {
                 client.Send("get {\"path\":\"/p\"}\n");
                 ExpectServed();
             }
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        // For peers that never read, the buffers of a small device: what galvesk sends them
        // waits in galvesk, not in a system buffer that grows as it likes.
        std::optional<zqtest::SmallSocketBuffers> buffers;
        if (c.asks) buffers.emplace();
        ASSERT_NO_FATAL_FAILURE(StartWithALargeValue());
        ASSERT_NO_FATAL_FAILURE(OpenUntilTheBudgetIsFull(300, c.hold));
        std::cout << _clients.size() << " clients hold " << c.group << "\n";
        if (c.asks) {
            // The budget full, the last of them, whose output waits past what a connection
            // takes whatever the budget holds (4 KiB), asks once more: its refusal reaches
            // it behind its 14 answers (values, or refusals of what it may not hold).
            LineClient& last = *_clients.back();
            const size_t endedBefore = Ended();
            ASSERT_TRUE(last.Send("get {\"path\":\"/p\"}\n"));
            // Weighed while its output still stands: only once galvesk read the line (which a
            // loaded machine may take seconds to come to), and a while after, does it read.
            WaitTakenIn(last);
            std::this_thread::sleep_for(2s);
            TakeAll(last);
            std::string reply;
            size_t values = 0;
            for (int i = 0; i < 14; ++i) {
                ASSERT_TRUE(last.ReadLine(reply, 30s)) << "answer " << i;
                values += ValueOfP(reply) ? 1 : 0;
            }
            EXPECT_GT(values, 0u) << "its output waited past 4 KiB";
            // Refused for the budget, or for its own bound of 4 MiB when that is the tighter;
            // served only when holders that stood still were closed to make room: for it,
            // or before it, when closing one freed more than the answer that asked for it
            // (galvesk started afresh for this group, so its output tells of this group only).
            ASSERT_TRUE(last.ReadLine(reply, 30s));
            std::cout << "the last holder's extra get: " << reply.substr(0, 60) << "; " << Ended()
                      << " holders closed\n";
            if (ValueOfP(reply)) {
                EXPECT_TRUE(Ended() > endedBefore ||
                            _device->output().find("Device memory budget full: closing a connection") !=
                                std::string::npos)
                    << "served from a full budget";
            } else {
                EXPECT_TRUE(BudgetRefusal(reply) ||
                            reply.rfind(R"(@Error {"ErrorMessage":"\"Output of the connection is full)", 0) == 0)
                    << reply.substr(0, 80);
            }
            EXPECT_FALSE(EndedByPeer(last));
        }
        ExpectNewcomersServed();
        StopCleanly();
    }
}

TEST_F(GalveskBudgetSharesTest, HoldersGiveWayToANewcomerAndNeverToAReaderThatPaused) {
    std::string sevenGets;
    for (int i = 0; i < 7; ++i) sevenGets += kGetP;
    // What a holder sends besides its gets: nothing, the start of a 20 KB line and then 3
    // bytes every 4 s, or that line going on at 4 KiB a second (more than a connection
    // holding only its line must send to count as moving: bytes coming in never keep
    // output that waits from standing still); or it comes back with its gets whenever it
    // is closed.
    enum class Holding { Still, ThreeBytes, Trickle, Reconnecting };
    const struct {
        const char* behaviour;
        Holding holding;
        std::chrono::seconds pause;  ///< the reader's
    } cases[] = {
        {"still", Holding::Still, 8s},
        {"3 bytes every 4 s after a 20 KB unfinished line", Holding::ThreeBytes, 10s},
        {"a line trickling just over what counts as moving", Holding::Trickle, 8s},
        {"reconnecting when closed", Holding::Reconnecting, 10s},
    };
    // The buffers of a small device: what galvesk sends a peer waits in galvesk.
    const zqtest::SmallSocketBuffers buffers;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ASSERT_NO_FATAL_FAILURE(StartWithALargeValue());
        // A reader asks for the value 6 times, reads one answer and pauses.
        LineClient reader(kAddress, kPort);
        ASSERT_NO_FATAL_FAILURE(AskSixAndReadOne(reader));
        PausingReader reading(reader, 6, c.pause, false);
        // 1.5 s later come 16 peers that never read, each asking for it 7 times: well more
        // than the budget holds.
        std::this_thread::sleep_for(1500ms);
        std::mutex holdersLock;  ///< the holders are replaced, and added to, on two threads
        std::vector<std::unique_ptr<LineClient>> holders;
        const auto hold = [&]() {
            auto holder = std::make_unique<LineClient>(kAddress, kPort);
            TakeLittle(*holder);
            std::string sent = sevenGets;
            if (c.holding == Holding::ThreeBytes || c.holding == Holding::Trickle) {
                sent += R"(set {"path":"/q","value":")" + std::string(20000, 'x');
            }
            holder->Send(sent);
            return holder;
        };
        const size_t before = FullLines();
        for (int i = 0; i < 16; ++i) holders.push_back(hold());
        // Their answers are charged before the newcomer comes, however slowly the machine
        // builds them: galvesk says its budget is full once it had to refuse one.
        ASSERT_TRUE(WaitForAFullBudget(before, "16 holders"));
        std::atomic<bool> done{false};
        std::thread behaviour([&]() {
            for (int tick = 1; !done; ++tick) {
                std::this_thread::sleep_for(250ms);
                const std::lock_guard<std::mutex> guard(holdersLock);
                for (auto& holder : holders) {
                    if (c.holding == Holding::ThreeBytes && tick % 16 == 0) holder->Send("xxx");
                    if (c.holding == Holding::Trickle && tick % 4 == 0) holder->Send(std::string(4096, 'x'));
                    if (c.holding == Holding::Reconnecting && EndedByPeer(*holder)) {
                        try {
                            holder = hold();
                        } catch (const std::exception&) {
                        }
                    }
                }
            }
        });
        // The reader reads after its pause, and keeps its connection; then a newcomer asks
        // for the value every half second until it gets it from the full budget: once the
        // holders stood still, galvesk closes them for it.
        ExpectEveryAnswerRead(reading);
        const NewcomerServed newcomer = ServeANewcomer([&]() {
            auto holder = hold();
            const std::lock_guard<std::mutex> guard(holdersLock);
            holders.push_back(std::move(holder));
        });
        std::cout << "16 holders " << c.behaviour << " (and " << newcomer.added << " more): a newcomer's get served "
                  << newcomer.waited.count() << " ms after it met the budget full; " << Closings()
                  << " holders closed\n";
        EXPECT_TRUE(newcomer.served);
        EXPECT_GT(Closings(), 0u) << "the holders gave way";
        EXPECT_LT(newcomer.waited, 15s) << "at most the 12 s they stand still, with room for a loaded machine";
        done = true;
        behaviour.join();
        holders.clear();
        StopCleanly();
    }
}

TEST_F(GalveskBudgetSharesTest, AReaderThatPausedOutlastsEveryPeerThatNeverReadWhateverTheyHoldOrSend) {
    // Peers that never read, each holding less than the reader: many with one answer each,
    // each within its share, so that nobody may be closed; or a few that first send 4 MiB
    // of line feeds, which make no work.
    const struct {
        const char* group;
        int peers;
        int gets;
        std::size_t lineFeeds;
        bool withinShares;
    } cases[] = {
        {"80 peers holding one answer each", 80, 1, 0, true},
        {"12 peers sending 4 MiB of line feeds first", 12, 7, 4 * 1024 * 1024, false},
    };
    const zqtest::SmallSocketBuffers buffers;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        ASSERT_NO_FATAL_FAILURE(StartWithALargeValue());
        // A reader asks for the value 6 times, reads one answer and pauses for 8 s; the
        // peers that never read come 1.5 s later and fill the budget.
        LineClient reader(kAddress, kPort);
        ASSERT_NO_FATAL_FAILURE(AskSixAndReadOne(reader));
        PausingReader reading(reader, 6, 8s, false);
        std::this_thread::sleep_for(1500ms);
        std::string sent(c.lineFeeds, '\n');
        for (int i = 0; i < c.gets; ++i) sent += kGetP;
        const auto peer = [&]() {
            _clients.push_back(std::make_unique<LineClient>(kAddress, kPort));
            TakeLittle(*_clients.back());
            _clients.back()->Send(sent);
        };
        const size_t before = FullLines();
        for (int i = 0; i < c.peers; ++i) peer();
        ASSERT_TRUE(WaitForAFullBudget(before, c.group));
        // A newcomer asks for the value every half second until it gets it: once the reader
        // took its answers, or peers holding more than their shares stood still and were
        // closed for it; never the reader.
        const NewcomerServed newcomer = ServeANewcomer(peer);
        EXPECT_TRUE(newcomer.served) << Closings() << " peers closed";
        EXPECT_LT(newcomer.waited, 15s);
        if (c.withinShares) {
            EXPECT_EQ(Closings(), 0u) << "peers within their shares are never closed";
        }
        std::cout << c.group << " (and " << newcomer.added << " more): a newcomer's get served "
                  << newcomer.waited.count() << " ms after it met the budget full, " << Closings()
                  << " peers closed\n";
        ExpectEveryAnswerRead(reading);
        StopCleanly();
    }
}

TEST_F(GalveskBudgetSharesTest, PeersThatNeverReadShutNoNewcomerOutAndReadersAtTheirPaceKeepTheirConnections) {
    // 15 peers that never read: they subscribe to /q and read its answer, ask for /p (512 KiB)
    // 7 times and take nothing more, answering blindly the publication they are sent once a
    // second (another client changes /q every 2 s), asking nothing more or a get a second;
    // or they read 300 KiB of their answers, then nothing, asking a get a second. Beside
    // them an honest reader: one pausing 10 s between its answers of /p, or one taking
    // 2 KiB a second (4 KiB received at a time) of one or two answers of /s (64 KiB); in one
    // row, a fresh connection every 3 s sends the start of a get line and nothing more.
    // Newcomers come one after another, each asking for /p every half second until served.
    enum class Peers { kBlind, kBlindAsking, kStoppedAsking };
    const struct {
        const char* row;
        Peers peers;
        int slowAnswers;  ///< of /s taken at 2 KiB/s; none: the reader pauses 10 s instead
        bool freshLines;
    } rows[] = {
        {"blind answers, a reader pausing 10 s", Peers::kBlind, 0, false},
        {"blind answers and a get a second, a reader pausing 10 s", Peers::kBlindAsking, 0, false},
        {"peers that read 300 KiB, one answer at 2 KiB/s", Peers::kStoppedAsking, 1, false},
        {"peers that read 300 KiB, two answers at 2 KiB/s", Peers::kStoppedAsking, 2, false},
        {"peers that read 300 KiB and fresh unfinished lines, a reader pausing 10 s", Peers::kStoppedAsking, 0, true},
    };
    constexpr int kPausingAnswers = 4;
    const zqtest::SmallSocketBuffers buffers;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        ASSERT_NO_FATAL_FAILURE(StartWithALargeValue());
        LineClient reader(kAddress, kPort);
        std::unique_ptr<PausingReader> pausing;
        std::unique_ptr<zqtest::SlowReaders> slow;
        auto done = std::chrono::steady_clock::now();
        if (row.slowAnswers == 0) {
            ClampReceiving(reader, 64 * 1024);
            std::string gets;
            for (int i = 0; i < kPausingAnswers; ++i) gets += kGetP;
            std::string reply;
            ASSERT_TRUE(reader.Send(gets) && reader.ReadLine(reply, 30s));
            ASSERT_TRUE(ValueOfP(reply)) << reply.substr(0, 80);
            pausing = std::make_unique<PausingReader>(reader, kPausingAnswers, 10s, true);
            done += 10s * (kPausingAnswers - 1);
        } else {
            ClampReceiving(reader, 4096);
            std::string gets;
            for (int i = 0; i < row.slowAnswers; ++i) gets += "get {\"path\":\"/s\"}\n";
            ASSERT_TRUE(reader.Send(gets));
            slow = std::make_unique<zqtest::SlowReaders>(std::vector<int>{reader.Descriptor()},
                                                          static_cast<std::size_t>(row.slowAnswers), 150s, 2048);
            done += 33s * row.slowAnswers;
        }
        std::this_thread::sleep_for(1500ms);
        std::string sevenGets;
        for (int i = 0; i < 7; ++i) sevenGets += kGetP;
        const size_t before = FullLines();
        for (int i = 0; i < 15; ++i) {
            _clients.push_back(std::make_unique<LineClient>(kAddress, kPort));
            LineClient& peer = *_clients.back();
            if (row.peers == Peers::kStoppedAsking) {
                ASSERT_TRUE(peer.Send(sevenGets));
                // What it is sent, as far as the budget leaves room for it.
                ReadRaw(peer, 300 * 1024, 1s);
            } else {
                ASSERT_EQ(peer.RoundTrip(R"(subscribe {"path":"/q"})"), R"(@subscribe {"path":"/","value":{"q":"0"}})");
                ASSERT_TRUE(peer.Send(sevenGets));
            }
            TakeLittle(peer);
        }
        ASSERT_TRUE(WaitForAFullBudget(before, "15 peers"));
        std::atomic<bool> over{false};
        std::thread behaviour([&]() {
            LineClient changer(kAddress, kPort);
            std::vector<std::unique_ptr<LineClient>> fresh;
            for (int tick = 1; !over; ++tick) {
                std::this_thread::sleep_for(250ms);
                for (auto& peer : _clients) {
                    if (tick % 4 != 0) break;
                    if (row.peers != Peers::kStoppedAsking) peer->Send("@publish {}\n");
                    if (row.peers != Peers::kBlind) peer->Send(kGetP);
                }
                if (tick % 8 == 0) {
                    changer.Send(R"(set {"path":"/q","value":")" + std::to_string(tick) + "\"}\n");
                    std::string answer;
                    while (changer.ReadLine(answer, 0ms)) {
                    }
                }
                if (row.freshLines && tick % 12 == 0) {
                    fresh.push_back(std::make_unique<LineClient>(kAddress, kPort));
                    fresh.back()->Send(R"(get {"path":"/p)");
                }
            }
        });
        // Newcomers, one after another, until the honest reader is done.
        std::vector<std::chrono::milliseconds> waits;
        int unserved = 0;
        while (std::chrono::steady_clock::now() < done) {
            LineClient newcomer(kAddress, kPort);
            const auto first = std::chrono::steady_clock::now();
            bool served = false;
            while (!served && std::chrono::steady_clock::now() - first < 20s) {
                std::string reply;
                if (!newcomer.Send(kGetP) || !newcomer.ReadLine(reply, 30s)) break;
                served = ValueOfP(reply);
                EXPECT_TRUE(served || BudgetRefusal(reply)) << reply.substr(0, 80);
                if (!served) std::this_thread::sleep_for(500ms);
            }
            if (served) {
                waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - first));
            } else {
                ++unserved;
            }
            std::this_thread::sleep_for(1s);
        }
        over = true;
        behaviour.join();
        const auto longest = waits.empty() ? 0ms : *std::max_element(waits.begin(), waits.end());
        int whole = 0;
        bool ended = false;
        if (pausing) {
            pausing->Join();
            whole = pausing->Whole() + 1;
            ended = pausing->Ended();
        } else {
            slow->Join();
            for (const auto& line : slow->Got(0)) whole += line.start.rfind(R"(@get {"path":"/","value":{"s":"sss)", 0) == 0;
            ended = slow->Ended(0);
        }
        const int asked = pausing ? kPausingAnswers : row.slowAnswers;
        std::cout << row.row << ": " << waits.size() << " newcomers served, the longest after " << longest.count()
                  << " ms, " << unserved << " never; the reader got " << whole << " of " << asked << " answers"
                  << (ended ? " and was CLOSED" : "") << "; " << Closings() << " connections closed\n";
        EXPECT_EQ(unserved, 0);
        EXPECT_FALSE(waits.empty());
        EXPECT_LT(longest, 15s);
        EXPECT_EQ(whole, asked);
        EXPECT_FALSE(ended);
        StopCleanly();
    }
}

TEST_F(GalveskDeviceBudgetTest, ReplaysNeverAnsweredHoldLittle) {
    ASSERT_NO_FATAL_FAILURE(Start(R"({".type":"obj","p":{".type":"param",".value":"0"}})"));
    // The same connections, once with a log subscription alone, then with a replay of a
    // thousand rows whose first row they never answer: the rows wait to be handed over.
    const auto subscribe = [](const std::string& mark) {
        return [mark](LineClient& client) {
            std::string reply;
            EXPECT_TRUE(client.Send("sublog {\"mark\":\"" + mark + "\",\"priority\":\"0\"}\n"));
            while (client.ReadLine(reply, 30s) && reply != "@sublog {}") {
            }
            EXPECT_EQ(reply, "@sublog {}");
        };
    };
    ASSERT_TRUE(OpenWithinBound(200, subscribe("0")));
    const long plain = zqtest::settledResidentKiB(_device->pid()) - _idleKiB;
    ASSERT_TRUE(OpenWithinBound(400, subscribe("-1000")));
    const long replays = zqtest::settledResidentKiB(_device->pid()) - _idleKiB - plain;
    std::cout << "200 log subscribers: +" << plain << " KiB; 200 more with replays never answered: +" << replays
              << " KiB\n";
    EXPECT_LT(replays, plain + 8 * 1024) << "each replay holds its rows";
    ExpectServed();
    StopCleanly();
}

TEST_F(GalveskDeviceBudgetTest, QuietConnectionsHoldNoReadBuffer) {
    // Freed memory is handed out again at once, so that only what is held counts.
    _workplace.SetQuarantine(1);
    ASSERT_NO_FATAL_FAILURE(Start(R"({".type":"obj","p":{".type":"param",".value":"0"}})"));
    const auto askWith = [](const std::string& before) {
        return [before](LineClient& client) {
            std::string reply;
            EXPECT_TRUE(client.Send(before + "getdevicestate {}\n") && client.ReadLine(reply, 30s));
            EXPECT_THAT(reply, HasSubstr("@getdevicestate"));
        };
    };
    // What a quiet connection costs, then the same connections after a read that filled
    // the read buffer (a run of line feeds before the line): they keep no more.
    ASSERT_TRUE(OpenWithinBound(450, askWith("")));
    const long shortReads = zqtest::settledResidentKiB(_device->pid()) - _idleKiB;
    ASSERT_TRUE(OpenWithinBound(900, askWith(std::string(64 * 1024, '\n'))));
    const long fullReads = zqtest::settledResidentKiB(_device->pid()) - _idleKiB - shortReads;
    std::cout << "450 quiet clients: +" << shortReads << " KiB; 450 more after a full read: +" << fullReads
              << " KiB\n";
    EXPECT_LT(fullReads, shortReads + 8 * 1024) << "each connection keeps its 64 KiB read buffer";
    ExpectServed();
    StopCleanly();
}

}  // namespace
