// The installed device programs, galvesk (in the proxy role) and tollaver, against peers that
// would fill the disk through the log: one line of a megabyte adds a few kilobytes to the
// log files and the console; a flood of datagrams from four addresses leaves them within
// tens of megabytes while another client is served, and the next failure after it is
// logged; a flood of a few kinds of lines hides none of another kind (genuine events made
// meanwhile are all logged); and three hundred changes of a megabyte leave galvesk's
// value-change log bounded, its newest line the last change.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "DeviceWorkplace.h"
#include "InstalledDevice.h"
#include "LineClient.h"
#include "SocketQueues.h"
#include "TestFiles.h"
#include "WaitUntil.h"

namespace {

using dispatchertest::DatagramClient;
using dispatchertest::LineClient;
using testing::HasSubstr;
using testing::StartsWith;
using zqtest::ChildProcess;
using namespace std::chrono_literals;

const char* const kAddress = "127.0.0.1";
constexpr int kWaitMs = 30000;
constexpr std::size_t kMiB = 1024 * 1024;
/// A value that makes a line of nearly a MiB, the longest line a peer may send.
constexpr std::size_t kLargeBytes = kMiB - 128;
/// "Tens of megabytes": what the files and the console may take after a flood.
constexpr std::uintmax_t kFloodBound = 32 * kMiB;
/// "A few kilobytes": what one line of a megabyte may add.
constexpr std::uintmax_t kLineBound = 8 * 1024;
/// More lines of one kind than the log lets through within a minute: a burst of 1000, then
/// ten a second.
constexpr int kBeyondTheRate = 2000;
/// What a flood leaves at most in a program's datagram socket, a quarter of the queue the
/// kernel gives it by default.
constexpr std::size_t kFloodQueued = 53248;

const char* const kFolder = R"("p":{".type":"obj","p0":{".type":"param",".value":"0"}})";

using zqtest::Device;
using zqtest::kGalvesk;
using zqtest::kTollaver;

/// One of the programs in a workplace of its own: galvesk in the proxy role, so that it
/// logs a line for every hello, getconfig and locate datagram.
class DeviceProgram {
public:
    /// `folder` is what it serves beside its own parameters (InstalledDevice's launchDevice).
    explicit DeviceProgram(const Device& device, std::string folder = kFolder)
        : _device(device), _served(std::move(folder)), _folder(std::filesystem::current_path()) {}
    ~DeviceProgram() { unsetenv("Galvesk_Proxy"); }

    bool Start() {
        if (&_device == &kGalvesk) {
            std::filesystem::create_directories("Device/Event");
            setenv("Galvesk_Proxy", "yes", 1);
        }
        _program = zqtest::launchDevice(_device, _served, kAddress);
        const bool up = _program->waitForOutput(_device.started, 1, kWaitMs);
        EXPECT_TRUE(up) << _program->output().substr(0, 4000) << _program->errors().substr(0, 4000);
        return up;
    }

    /// What the program wrote: its files and its console (the files its standard output and
    /// standard error go to, weighed where they are).
    std::uintmax_t Written() const {
        const std::string fds = "/proc/" + std::to_string(_program->pid()) + "/fd/";
        const std::optional<std::uintmax_t> files = zqtest::bytesBelow(_folder.string());
        EXPECT_TRUE(files) << _folder << " could not be weighed";
        return files.value_or(0) + std::filesystem::file_size(fds + "1") + std::filesystem::file_size(fds + "2");
    }
    std::string Console() const { return _program->output(); }
    /// Waits until the console holds `text` `count` times; false when it did not within 30 s.
    bool WaitForConsole(const std::string& text, std::size_t count) { return _program->waitForOutput(text, count, kWaitMs); }
    /// Waits until the program took in every datagram sent to it (its datagram sockets hold
    /// none); false when it did not within 60 s.
    bool WaitForDatagramsTaken() const {
        return zqtest::waitUntil([this]() { return zqtest::datagramsUnread(_device.port) == 0; }, 60s);
    }

    /// Sends `line` and waits until the program answered it and a getdevicestate after it.
    static void Handled(LineClient& client, const std::string& line) {
        ASSERT_TRUE(client.Send(line + "\n" + "getdevicestate {}\n"));
        std::string reply;
        while (client.ReadLine(reply, 30s))
            if (reply.rfind("@getdevicestate ", 0) == 0) return;
        FAIL() << "no answer after " << line.substr(0, 60);
    }

    void StopCleanly() {
        ASSERT_TRUE(_program->stop()) << _device.name << " ended before it was stopped\n"
                                      << _program->errors().substr(0, 4000);
        EXPECT_EQ(_program->status(), 0);
        EXPECT_EQ(_program->errors().find("Sanitizer"), std::string::npos) << _program->errors().substr(0, 4000);
    }

    const Device& device() const { return _device; }

private:
    const Device& _device;
    std::string _served;
    zqtest::DeviceWorkplace _workplace;
    std::filesystem::path _folder;
    std::unique_ptr<ChildProcess> _program;
};

class LogBoundsTest : public testing::TestWithParam<const Device*> {};

TEST_P(LogBoundsTest, OneLineOfAMegabyteAddsAFewKilobytesToTheLogAndTheConsole) {
    DeviceProgram program(*GetParam());
    ASSERT_TRUE(program.Start());
    LineClient client(kAddress, GetParam()->port);
    const std::string large(kLargeBytes, 'x');
    const std::string cases[] = {
        R"(set {"path":"/p/missing","value":")" + large + "\"}",
        R"(set {"path":"/p/)" + large + R"(","value":"1"})",
        R"(event {"path":"/p/p0","value":")" + large + "\"}",
        R"(getfile {"State":"Begin","path":")" + large + R"(","blocksize":"1024"})",
        R"(subscribe {"path":"/p/)" + large + "\"}",
    };
    for (const std::string& line : cases) {
        const std::uintmax_t before = program.Written();
        program.Handled(client, line);
        const std::uintmax_t added = program.Written() - before;
        std::cout << GetParam()->name << ", " << line.substr(0, 30) << "... (" << line.size()
                  << " bytes): " << added << " bytes more in the log files and on the console\n";
        EXPECT_LT(added, kLineBound) << line.substr(0, 40);
    }
    // The line still says what happened.
    EXPECT_THAT(program.Console(), HasSubstr("/p/missing"));
    EXPECT_THAT(program.Console(), HasSubstr("xxxxxxxxxxxxxxxx... (" + std::to_string(kLargeBytes) + " bytes)"));
    program.StopCleanly();
}

TEST_P(LogBoundsTest, AFloodOfDatagramsFromFourAddressesStaysWithinTensOfMegabytes) {
    DeviceProgram program(*GetParam());
    ASSERT_TRUE(program.Start());
    const std::uintmax_t before = program.Written();
    std::vector<std::unique_ptr<DatagramClient>> senders;
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
        senders.push_back(std::make_unique<DatagramClient>(kAddress, GetParam()->port, from));
    const std::string datagrams[] = {
        R"(set {"path":"/p/missing","value":")" + std::string(60000, 'f') + "\"}",
        "hello {}",
        "getconfig {}",
        R"(locate {"state":"on"})",
    };
    // Another client is served throughout: each of its asks answered within a few seconds.
    LineClient other(kAddress, GetParam()->port);
    std::size_t sent = 0;
    int asks = 0;
    const auto start = std::chrono::steady_clock::now();
    auto nextAsk = start;
    while (std::chrono::steady_clock::now() - start < 20s) {
        for (std::size_t i = 0; i < senders.size(); ++i) {
            for (const std::string& datagram : datagrams) {
                senders[i]->Send(datagram);
                sent += datagram.size();
            }
        }
        if (std::chrono::steady_clock::now() >= nextAsk) {
            std::string reply;
            EXPECT_TRUE(other.Send("getdevicestate {}\n") && other.ReadLine(reply, 10s)) << "ask " << asks;
            EXPECT_THAT(reply, StartsWith("@getdevicestate ")) << "ask " << asks;
            ++asks;
            nextAsk = std::chrono::steady_clock::now() + 1s;
        }
        std::this_thread::sleep_for(2ms);
    }
    // The flood is over once the program took it all in, however slowly a loaded machine
    // reads it. What it took of the flood depends on that speed (the kernel drops what the
    // program is too slow for), so that its lines may all fit within the log's rate; more
    // failing lines of the flood's kind than the rate ever lets through, sent on the
    // connection, are all read, and some are left out. Two seconds on, the rate has let
    // lines of every kind through again (each kind gets ten a second): the next failure is
    // logged, after the count of what was left out.
    ASSERT_TRUE(program.WaitForDatagramsTaken()) << zqtest::datagramsUnread(GetParam()->port) << " bytes unread";
    std::string beyondTheRate;
    for (int i = 0; i < kBeyondTheRate; ++i) beyondTheRate += R"(set {"path":"/p/missing","value":"f"})" "\n";
    beyondTheRate.pop_back();
    DeviceProgram::Handled(other, beyondTheRate);
    std::this_thread::sleep_for(2s);
    program.Handled(other, R"(set {"path":"/p/after-the-flood","value":"1"})");
    const std::uintmax_t added = program.Written() - before;
    std::cout << GetParam()->name << ": " << sent / kMiB << " MiB of datagrams in 20 s from four addresses, "
              << asks << " asks of another client answered; " << added / 1024
              << " KiB more in the log files and on the console\n";
    ASSERT_LT(added, kFloodBound);
    const std::string console = program.Console();
    const std::size_t note = console.rfind("TQ8002W Log lines left out (");
    ASSERT_NE(note, std::string::npos);
    EXPECT_NE(console.find("after-the-flood", note), std::string::npos);
    program.StopCleanly();
}

INSTANTIATE_TEST_SUITE_P(Programs, LogBoundsTest, testing::Values(&kGalvesk, &kTollaver),
                         [](const testing::TestParamInfo<const Device*>& info) { return std::string(info.param->name); });

/// How many lines of `console` hold `text`.
std::size_t CountLines(const std::string& console, const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = console.find(text); at != std::string::npos; at = console.find(text, at + text.size()))
        ++count;
    return count;
}

TEST(LogKindsTest, AFloodOfDatagramsHidesNoLineOfTheGenuineEventsMadeMeanwhile) {
    // galvesk as a proxy with a common configuration: every getconfig and every hello logs a
    // line at the info level, and so does an accepted setconfig and a preset recall.
    DeviceProgram program(kGalvesk, std::string(kFolder) +
                                        R"(,"commonConfig":{".type":"obj","name":{".type":"param",".value":"x"}})");
    std::filesystem::create_directories("Device/Presets");
    ASSERT_TRUE(program.Start());
    LineClient client(kAddress, kGalvesk.port);
    const std::string stored = client.RoundTrip(R"(exec {"command":"store","path":"flood-preset"})");
    ASSERT_THAT(stored, StartsWith("@exec "));
    ASSERT_EQ(stored.find("ERROR"), std::string::npos) << stored;
    DatagramClient configurer(kAddress, kGalvesk.port, "127.0.0.6");

    // 1,000 getconfig and hello datagrams a second from four addresses, for the whole run, as
    // far as galvesk takes them in: the flood never fills its socket's queue, where the
    // kernel would drop a genuine event's datagram before galvesk could see it.
    std::atomic<bool> flooding{true};
    std::atomic<std::size_t> sent{0};
    std::thread flood([&] {
        std::vector<std::unique_ptr<DatagramClient>> senders;
        for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
            senders.push_back(std::make_unique<DatagramClient>(kAddress, kGalvesk.port, from));
        const auto start = std::chrono::steady_clock::now();
        while (flooding) {
            const auto due = static_cast<std::size_t>(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1000);
            for (; sent < due && zqtest::datagramsUnread(kGalvesk.port) < kFloodQueued; ++sent)
                senders[sent % 4]->Send(sent % 2 == 0 ? "getconfig {}" : "hello {}");
            std::this_thread::sleep_for(1ms);
        }
    });
    std::this_thread::sleep_for(2s);
    // Twenty genuine events meanwhile, one every half second: ten accepted setconfigs and ten
    // recalls of a preset.
    constexpr int kEvents = 10;
    for (int i = 0; i < kEvents; ++i) {
        configurer.Send(R"(setconfig {"name":"event-)" + std::to_string(i) + "\"}");
        std::this_thread::sleep_for(500ms);
        const std::string recalled = client.RoundTrip(R"(exec {"command":"recall","path":"flood-preset"})");
        EXPECT_THAT(recalled, HasSubstr("Recall Success")) << recalled;
        std::this_thread::sleep_for(500ms);
    }
    flooding = false;
    flood.join();
    // Once galvesk took in every datagram, however slowly a loaded machine reads them, the
    // genuine events' lines are written as galvesk handles them.
    EXPECT_TRUE(program.WaitForDatagramsTaken()) << zqtest::datagramsUnread(kGalvesk.port) << " bytes unread";
    program.WaitForConsole("TQ2400I Common configuration updated", kEvents);
    program.WaitForConsole("TQ7832I Preset recall completed (", kEvents);
    const std::string console = program.Console();
    const std::size_t updated = CountLines(console, "TQ2400I Common configuration updated");
    const std::size_t recalled = CountLines(console, "TQ7832I Preset recall completed (");
    std::cout << sent << " datagrams in " << 2 + kEvents << " s; of " << 2 * kEvents << " genuine events, "
              << updated << " setconfigs and " << recalled << " recalls logged\n";
    EXPECT_EQ(updated, static_cast<std::size_t>(kEvents));
    EXPECT_EQ(recalled, static_cast<std::size_t>(kEvents));
    // The flood itself was cut, and the cut was told.
    EXPECT_LT(CountLines(console, "TQ2400I received GETCONFIG request"), sent / 4);
    EXPECT_THAT(console, HasSubstr("TQ8002W Log lines left out ("));
    program.StopCleanly();
}

TEST(ValueChangeLogTest, ThreeHundredChangesOfAMegabyteLeaveItBoundedWithTheLastChangeNewest) {
    DeviceProgram program(kGalvesk);
    ASSERT_TRUE(program.Start());
    LineClient client(kAddress, kGalvesk.port);
    const std::string log = "Device/Event/Event.log";
    std::uintmax_t largest = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string value = std::to_string(i) + "-" + std::string(kLargeBytes, 'v');
        std::string reply;
        ASSERT_TRUE(client.Send(R"(set {"path":"/p/p0","value":")" + value + "\"}\n") && client.ReadLine(reply, 30s));
        ASSERT_THAT(reply, StartsWith(R"(@set {"path":"/p","value":{"p0":")" + std::to_string(i) + "-vvv"));
        const std::optional<std::uintmax_t> held = zqtest::bytesBelow("Device/Event");
        ASSERT_TRUE(held) << "Device/Event could not be weighed";
        largest = std::max(largest, *held);
        if (largest >= kFloodBound) break;
    }
    std::cout << "300 changes of a MiB: the value-change log took " << largest / 1024 << " KiB at most\n";
    ASSERT_LT(largest, kFloodBound);
    const std::vector<std::string> lines = zqtest::readLines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(), HasSubstr(R"(","/p/p0","default","299-vvvv)"));
    EXPECT_EQ(lines.back().substr(lines.back().size() - 5), "vvvv\"");
    program.StopCleanly();
}

}  // namespace
