// The installed device programs, galvesk and tollaver, against lines whose answers would be
// far larger than what may be sent: a get, a subscribe or a poll naming one large value a
// hundred times over is refused with its error reply, the program grows by no more than a
// few such values, and the connection goes on answering; a group of peers sending such
// lines holds another client's get for no more than a few seconds; and a datagram asking
// for a large value brings back one short datagram.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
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

struct Device {
    const char* name;
    uint16_t port;
};

const Device kGalvesk{"galvesk", 4197};
const Device kTollaver{"tollaver", 4464};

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
        std::vector<std::string> argv;
        const char* started = nullptr;
        if (std::string(_device.name) == kGalvesk.name) {
            zqtest::writeFileCreatingFolders("Device/CommonConfig/Descriptor.json",
                                             std::string(R"({".type":"obj",)") + kFolder + "}");
            argv = {"/usr/bin/galvesk"};
            started = "TQD004I Networking started";
        } else {
            zqtest::writeFileCreatingFolders(
                "m.json", std::string(R"({"configuration":{"device":{"classname":"sampleclass","name":"",)"
                                      R"("node":"500","devicestate":"","guid":"","version":"1.0",)"
                                      R"("protocolversion":"3"}},)") +
                              kFolder + "}");
            argv = {"/usr/bin/tollaver", "dev1", "0123456789abcdef0123456789abcdef", "00:1a:2b:3c:4d:5e",
                    "255.0.0.0", kAddress, kAddress, std::to_string(_device.port), "m.json"};
            started = "TarvinoxSample::Run - Tarvinox started";
        }
        _program = std::make_unique<ChildProcess>(argv);
        _program->launch();
        const bool up = _program->waitForOutput(started, 1, kWaitMs);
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
