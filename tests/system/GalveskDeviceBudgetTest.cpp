// The installed galvesk against a few hundred connections that each ask it to hold as much
// as one connection may: the copies of a large stored sync text, unfinished lines of a
// megabyte, polls of a thousand long targets, replays never answered. However many
// connections ask, galvesk stays within the device's bound of 128 MiB above its idle
// resident size; what would pass its budget is refused (or, for what only passes through,
// the connections holding it closed once it stood still for seconds), and the device
// serves every other client throughout, newcomers included. Connections are opened in
// batches and the size is read after each, so that a galvesk without the budget fails
// early instead of filling the machine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DeviceWorkplace.h"
#include "LineClient.h"
#include "ProcessStatus.h"
#include "TestFiles.h"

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

/// Whether galvesk ended the connection of `client`.
bool EndedByPeer(const LineClient& client) {
    pollfd poller{client.Descriptor(), POLLRDHUP, 0};
    return poll(&poller, 1, 0) > 0 && (poller.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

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
    /// budget is full, at most `count`; they stay open. Each is taken in (another client was
    /// served after it) before the next comes, so that the group holds all the budget has.
    void OpenUntilTheBudgetIsFull(size_t count, const std::function<void(LineClient&)>& ask) {
        while (_clients.size() < count && !BudgetReached()) {
            _clients.push_back(std::make_unique<LineClient>(kAddress, kPort));
            ask(*_clients.back());
            ExpectServed();
        }
        ASSERT_TRUE(BudgetReached()) << _clients.size() << " clients did not fill the budget\n" << Everything();
    }
    bool BudgetReached() const {
        const std::string output = _device->output();
        return output.find("Device memory budget full") != std::string::npos ||
               output.find("over the device's memory budget") != std::string::npos;
    }

    /// Newcomers are served within a few seconds: each word they ask is answered as it is
    /// when the device has room, and their connection stays.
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
            for (const auto& [line, answer] : asked) {
                std::string reply;
                EXPECT_TRUE(newcomer.Send(line + "\n") && newcomer.ReadLine(reply, 10s)) << line;
                // The subscriber hears its own set first.
                if (reply.rfind("publish ", 0) == 0) {
                    EXPECT_TRUE(newcomer.ReadLine(reply, 10s)) << line;
                }
                EXPECT_EQ(reply, answer);
            }
            EXPECT_FALSE(EndedByPeer(newcomer));
        }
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
    EXPECT_NE(_device->output().find("Unfinished line over the device's memory budget, dropped to its end"),
              std::string::npos);
    // The last ones came when the budget was full: their lines were read on without being
    // kept, and once they end each is answered, the refused ones with the budget's error.
    size_t refused = 0;
    for (size_t i = _clients.size() - 10; i < _clients.size(); ++i) {
        LineClient& client = *_clients[i];
        if (EndedByPeer(client)) continue;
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
    EXPECT_NE(_device->output().find("Subscription refused (Device memory budget exhausted.)"), std::string::npos);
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
    const std::string descriptor =
        R"({".type":"obj","p":{".type":"param",".value":"0"},"q":{".type":"param",".value":"0"}})";
    const std::string big(512 * 1024, 'b');
    const struct {
        const char* group;
        std::function<void(LineClient&)> hold;
    } cases[] = {
        // Lines of a megabyte that never end.
        {"unfinished lines", [](LineClient& client) {
             client.Send(R"(set {"path":"/p","value":")" + std::string(1000000, 'x'));
         }},
        // Peers that never read and take in next to nothing, asking for an answer of half a
        // megabyte again and again: the system keeps the first few for them, galvesk the
        // rest, up to what one connection may hold.
        {"unread answers", [](LineClient& client) {
             const int small = 4096;
             setsockopt(client.Descriptor(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
             setsockopt(client.Descriptor(), IPPROTO_TCP, TCP_WINDOW_CLAMP, &small, sizeof small);
             for (int i = 0; i < 14; ++i) {
                 client.Send("get {\"path\":\"/p\"}\n");
                 ExpectServed();
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        ASSERT_NO_FATAL_FAILURE(Start(descriptor));
        {
            LineClient setter(kAddress, kPort);
            ASSERT_THAT(setter.RoundTrip(R"(set {"path":"/p","value":")" + big + "\"}"), HasSubstr("@set"));
        }
        ASSERT_NO_FATAL_FAILURE(OpenUntilTheBudgetIsFull(300, c.hold));
        std::cout << _clients.size() << " clients hold " << c.group << "\n";
        ExpectNewcomersServed();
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
