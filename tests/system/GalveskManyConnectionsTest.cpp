// The installed galvesk under many connections on loopback, each run in a fresh working
// directory with syslog off and stopped with SIGTERM: a burst of a thousand clients
// leaves neither descriptors nor much memory behind; clients beyond its descriptor limit
// wait until one is free; a client that reads none of its replies is refused further
// replies once too many wait for it; a subscriber that answers no publication holds a
// bounded queue; a full table closes no connection receiving publications; a set published
// to subscribers that never read closes them, not the subscriber that reads; and every
// other connection is served throughout.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "InstalledDevice.h"
#include "LineClient.h"
#include "ProcessStatus.h"
#include "SocketQueues.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "WaitUntil.h"

namespace {

using dispatchertest::LineClient;
using testing::HasSubstr;
using zqtest::ChildProcess;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const char* const kGalvesk = "/usr/bin/galvesk";
const char* const kAddress = "127.0.0.1";
constexpr uint16_t kPort = 4197;
constexpr int kWaitMs = 30000;
const char* const kStateRequest = "getdevicestate {}";
const char* const kStateReply = R"(@getdevicestate {"devicestate":"127.0.0.1:4197:Running,,"})";

/// The descriptor count of `pid` once it held still for half a second (within 30 s).
size_t SettledDescriptors(pid_t pid) {
    size_t count = zqtest::openDescriptorCount(pid);
    for (int look = 0; look < 60; ++look) {
        std::this_thread::sleep_for(500ms);
        const size_t now = zqtest::openDescriptorCount(pid);
        if (now == count) break;
        count = now;
    }
    return count;
}

/// What the descriptors of `pid` refer to, one per line.
std::string DescriptorTargets(pid_t pid) {
    std::string targets;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        targets += entry.path().filename().string() + " " + std::filesystem::read_symlink(entry.path(), error).string();
        targets += "\n";
    }
    return targets;
}

/// Whether galvesk ended the connection of `client` (a close or a reset), without
/// reading anything the client was sent.
bool EndedByPeer(const LineClient& client, std::chrono::milliseconds timeout) {
    pollfd poller{client.Descriptor(), POLLRDHUP, 0};
    return poll(&poller, 1, static_cast<int>(timeout.count())) > 0 &&
           (poller.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

/// An IPv4 socket address.
sockaddr_in Ipv4(const char* address, uint16_t port) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    inet_pton(AF_INET, address, &in.sin_addr);
    return in;
}

/// Connections to galvesk from one address of this host that never send a byte (and so
/// never begin a TLS handshake either).
class SilentConnections {
public:
    SilentConnections(const char* source, size_t count) : _source(source) { Add(count); }
    ~SilentConnections() {
        for (int fd : _fds) close(fd);
    }
    SilentConnections(const SilentConnections&) = delete;
    SilentConnections& operator=(const SilentConnections&) = delete;

    /// Makes `count` more.
    void Add(size_t count) {
        const char* const source = _source;
        for (size_t i = 0; i < count; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in from = Ipv4(source, 0);
            const sockaddr_in to = Ipv4(kAddress, kPort);
            if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
                connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
                ADD_FAILURE() << "connection " << i << " from " << source << ": " << std::strerror(errno);
                if (fd >= 0) close(fd);
                return;
            }
            _fds.push_back(fd);
        }
    }
    size_t Count() const { return _fds.size(); }

    /// How many galvesk has not ended.
    size_t Open() const {
        size_t open = 0;
        for (int fd : _fds) {
            pollfd poller{fd, POLLRDHUP, 0};
            if (poll(&poller, 1, 0) == 0) ++open;
        }
        return open;
    }

private:
    const char* _source;
    std::vector<int> _fds;
};

/// A listener on every address of this host at `port` that takes and keeps each
/// connection made to it.
class KeepingListener {
public:
    explicit KeepingListener(uint16_t port) {
        _fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int one = 1;
        setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        const sockaddr_in any = Ipv4("0.0.0.0", port);
        EXPECT_EQ(bind(_fd, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0) << std::strerror(errno);
        EXPECT_EQ(listen(_fd, 4096), 0);
    }
    ~KeepingListener() {
        for (int fd : _accepted) close(fd);
        close(_fd);
    }
    KeepingListener(const KeepingListener&) = delete;
    KeepingListener& operator=(const KeepingListener&) = delete;

    /// Takes what is waiting; how many connections were taken in all.
    size_t Take() {
        for (int fd; (fd = accept4(_fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) _accepted.push_back(fd);
        return _accepted.size();
    }

private:
    int _fd;
    std::vector<int> _accepted;
};

/// Sends one datagram from `source` (an address of this host) to galvesk's port.
void SendDatagramFrom(const char* source, const std::string& datagram) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in from = Ipv4(source, 0);
    const sockaddr_in to = Ipv4(kAddress, kPort);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from), 0) << source;
    EXPECT_EQ(sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(datagram.size()));
    close(fd);
}

/// A disco reply of another class under a GUID of its own (`number`), naming `ip` and
/// `port`, as one host could forge it.
std::string ForgedDiscoReply(unsigned number, const std::string& ip, unsigned port) {
    char guid[37];
    std::snprintf(guid, sizeof guid, "%08x-0000-4000-8000-000000000000", number);
    return std::string(R"(@disco {"guid":")") + guid + R"(","ip":")" + ip + R"(","port":")" + std::to_string(port) +
           R"(","classname":"OtherClass"})" + "\n";
}

/// Clients that each sent one device state request and wait for the answer.
class WaitingClients {
public:
    explicit WaitingClients(size_t count) {
        for (size_t i = 0; i < count; ++i) _clients.push_back(std::make_unique<LineClient>(kAddress, kPort));
        for (auto& client : _clients) EXPECT_TRUE(client->Send(std::string(kStateRequest) + "\n"));
        _answered.assign(count, false);
        _ended.assign(count, false);
    }

    /// Takes the answers that arrive within `wait`, checking each; with `closeAnswered`
    /// every answered client closes at once. Returns how many answers it took.
    size_t Collect(std::chrono::milliseconds wait, bool closeAnswered) {
        std::vector<pollfd> pollers;
        std::vector<size_t> indexes;
        for (size_t i = 0; i < _clients.size(); ++i) {
            if (_answered[i] || _ended[i]) continue;
            pollers.push_back(pollfd{_clients[i]->Descriptor(), POLLIN | POLLRDHUP, 0});
            indexes.push_back(i);
        }
        if (pollers.empty() || poll(pollers.data(), pollers.size(), static_cast<int>(wait.count())) <= 0) return 0;
        size_t taken = 0;
        for (size_t k = 0; k < pollers.size(); ++k) {
            if (pollers[k].revents == 0) continue;
            const size_t i = indexes[k];
            std::string line;
            if (!_clients[i]->ReadLine(line, 1s)) {
                _ended[i] = true;
                continue;
            }
            EXPECT_EQ(line, kStateReply) << "client " << i;
            _answered[i] = true;
            ++taken;
            if (closeAnswered) _clients[i].reset();
        }
        return taken;
    }

    /// Takes answers until none came for `quiet` (at least one having come), or until
    /// every client is answered or `timeout` passed.
    void CollectUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        auto last = Clock::now();
        while (Clock::now() < deadline && Answered() + Ended() < _clients.size()) {
            if (Collect(100ms, false) > 0) last = Clock::now();
            if (Answered() > 0 && Clock::now() - last > quiet) return;
        }
    }

    /// Closes every answered client.
    void CloseAnswered() {
        for (size_t i = 0; i < _clients.size(); ++i)
            if (_answered[i]) _clients[i].reset();
    }

    size_t Answered() const { return static_cast<size_t>(std::count(_answered.begin(), _answered.end(), true)); }
    /// Clients whose connection galvesk ended before it answered.
    size_t Ended() const { return static_cast<size_t>(std::count(_ended.begin(), _ended.end(), true)); }

private:
    std::vector<std::unique_ptr<LineClient>> _clients;
    std::vector<bool> _answered;
    std::vector<bool> _ended;
};

/// A wait on a thread of its own, joined at the latest when this ends.
class Awaited {
public:
    explicit Awaited(const std::function<void()>& wait) : _thread(wait) {}
    ~Awaited() { Join(); }
    Awaited(const Awaited&) = delete;
    Awaited& operator=(const Awaited&) = delete;

    void Join() {
        if (_thread.joinable()) _thread.join();
    }

private:
    std::thread _thread;
};

/// Each test in a fresh working directory with syslog and broadcasts off, its own
/// descriptor limit raised for its clients (galvesk inherits it unless told otherwise).
class GalveskManyConnectionsTest : public testing::Test {
protected:
    GalveskManyConnectionsTest() {
        _previousDirectory = std::filesystem::current_path();
        std::filesystem::current_path(_dir.path());
        setenv("Galvesk_Syslog", "no", 1);
        setenv("Galvesk_Broadcast", "no", 1);
        getrlimit(RLIMIT_NOFILE, &_previousLimit);
        rlimit raised = _previousLimit;
        raised.rlim_max = std::max<rlim_t>(raised.rlim_max, kOwnDescriptors);
        raised.rlim_cur = kOwnDescriptors;
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0) << "a descriptor limit of " << kOwnDescriptors;
    }
    ~GalveskManyConnectionsTest() override {
        std::filesystem::current_path(_previousDirectory);
        setrlimit(RLIMIT_NOFILE, &_previousLimit);
        unsetenv("Galvesk_Syslog");
        unsetenv("Galvesk_Broadcast");
        unsetenv("Galvesk_TlsLevel");
        for (const auto& [name, options] : _sanitizerOptions) setenv(name.c_str(), options.c_str(), 1);
    }

    /// galvesk, started through `prefix` (a program that runs the rest of its arguments)
    /// when one is given, and listening.
    void Start(std::vector<std::string> prefix = {}) {
        prefix.push_back(kGalvesk);
        _device = std::make_unique<ChildProcess>(prefix);
        _device->launch();
        ASSERT_TRUE(_device->waitForOutput("TQD004I Networking started", 1, kWaitMs)) << Everything();
    }

    /// Ends galvesk with SIGTERM: it was still running, exits 0 and reports nothing.
    void StopCleanly() {
        ASSERT_TRUE(_device->stop()) << "galvesk ended before it was stopped\n" << Everything();
        EXPECT_EQ(_device->status(), 0) << Everything();
        EXPECT_EQ(_device->errors().find("Sanitizer"), std::string::npos) << _device->errors();
        EXPECT_EQ(_device->errors().find("runtime error"), std::string::npos) << _device->errors();
    }

    /// A new client gets its device state at once.
    /// A new client is answered, within 30 s: on a loaded machine a sanitizer build may
    /// take seconds for what the other clients asked before it.
    static void ExpectServed() {
        LineClient other(kAddress, kPort);
        std::string reply;
        EXPECT_TRUE(other.Send(std::string(kStateRequest) + "\n") && other.ReadLine(reply, 30s));
        EXPECT_EQ(reply, kStateReply);
    }

    std::string Everything() const { return _device->output() + _device->errors(); }

    /// A self-signed certificate and its key where galvesk looks for them by default, and
    /// with `dh` its Diffie-Hellman parameters too; TLS on for the galvesk started next.
    void UseTls(bool dh) { ASSERT_TRUE(zqtest::useGalveskTls(dh)); }

    /// One address fills every connection galvesk takes (as TLS handshakes never begun,
    /// with TLS on): a client that was served before it, and newcomers from another
    /// address, are served all the same.
    void ExpectOneAddressKeepsNoClientOut(bool tls) {
        constexpr size_t kHeld = 1100;
        constexpr size_t kMostHeld = kOwnDescriptors - 200;
        ASSERT_NO_FATAL_FAILURE(Start());
        std::unique_ptr<LineClient> served;
        ASSERT_NO_THROW(served = std::make_unique<LineClient>(kAddress, kPort, tls));
        EXPECT_EQ(served->RoundTrip(kStateRequest), kStateReply);
        SilentConnections held("127.0.0.2", kHeld);
        // The table is full once galvesk says it refused one of them. A handshake not begun
        // is given up after 10 s, which frees places: while galvesk has not said so, more
        // come from the same address, however slowly a loaded machine accepts them.
        while (!_device->waitForOutput("Connection limit reached", 1, 2000) && held.Count() < kMostHeld) held.Add(100);
        ASSERT_TRUE(_device->waitForOutput("Connection limit reached", 1, kWaitMs)) << held.Count() << " connections\n"
                                                                                     << Everything();
        // Checked at once: the places the handshakes not begun hold are given up 10 s on.
        for (int i = 0; i < 3; ++i) {
            std::unique_ptr<LineClient> newcomer;
            ASSERT_NO_THROW(newcomer = std::make_unique<LineClient>(kAddress, kPort, tls)) << "newcomer " << i;
            EXPECT_EQ(newcomer->RoundTrip(kStateRequest), kStateReply) << "newcomer " << i;
        }
        EXPECT_EQ(served->RoundTrip(kStateRequest), kStateReply);
        EXPECT_THAT(_device->output(), HasSubstr("Connection table full: newcomers take the place of the source "
                                                 "holding the most connections (127.0.0.2)"));
        std::cout << held.Open() << " of " << held.Count() << " silent connections still open\n";
        StopCleanly();
    }

    /// Writes a descriptor of `members` (each followed by a comma) and a folder "m" of
    /// `parameters` parameters, each "0"; returns the values of a set of all of them to "1".
    static std::string ManyValues(size_t parameters, const std::string& members = "") {
        std::string descriptor = R"({".type":"obj",)" + members + R"("m":{".type":"obj")";
        std::string values;
        for (size_t i = 0; i < parameters; ++i) {
            descriptor += R"(,"p)" + std::to_string(i) + R"(":{".type":"param",".value":"0"})";
            values += std::string(i == 0 ? "" : ",") + R"("p)" + std::to_string(i) + R"(":"1")";
        }
        zqtest::writeFileCreatingFolders("Device/CommonConfig/Descriptor.json", descriptor + "}}");
        return values;
    }

    /// Adds `count` clients subscribed to the folder "m" to `clients`.
    static void SubscribeToM(size_t count, std::vector<std::unique_ptr<LineClient>>& clients) {
        for (size_t i = 0; i < count; ++i) {
            clients.push_back(std::make_unique<LineClient>(kAddress, kPort));
            ASSERT_THAT(clients.back()->RoundTrip(R"(subscribe {"path":"/m"})"), testing::StartsWith("@subscribe "));
        }
    }

    /// Appends `options` to the sanitizer options `name` for the galvesk started next.
    void AddSanitizerOptions(const char* name, const std::string& options) {
        const char* before = getenv(name);
        _sanitizerOptions.emplace_back(name, before != nullptr ? before : "");
        setenv(name, (_sanitizerOptions.back().second + options).c_str(), 1);
    }

    static constexpr rlim_t kOwnDescriptors = 4096;
    zqtest::TempDir _dir;
    std::filesystem::path _previousDirectory;
    rlimit _previousLimit{};
    std::unique_ptr<ChildProcess> _device;
    std::vector<std::pair<std::string, std::string>> _sanitizerOptions;  ///< name, value before
};

TEST_F(GalveskManyConnectionsTest, ABurstOfClientsLeavesNoDescriptorAndLittleMemoryBehind) {
    constexpr size_t kClients = 1000;
    // The allocator keeps what a burst freed mapped for the next one (a sanitizer build
    // also holds freed memory back in its quarantine, kept small here so that it fills
    // within the first burst): the resident size may stay up to this much above where it
    // was before the first burst...
    constexpr long kCachedKiB = 128 * 1024;
    // ...and the first bursts warm those caches. After them the size stops growing: each
    // further burst reuses what the ones before it freed, so its height (the larger of the
    // size with all its connections open and the size after they closed) stays at the
    // height of the warm-up, whatever of it the allocator keeps. What a closed connection
    // leaves behind cannot be reused: it adds its size a thousand times over on every burst,
    // and over the measured bursts together more than this, about 2.7 KiB a connection.
    constexpr int kWarmUpBursts = 2;
    constexpr int kMeasuredBursts = 3;
    constexpr long kGrowthKiB = 8 * 1024;
    AddSanitizerOptions("ASAN_OPTIONS", ":quarantine_size_mb=16");
    ASSERT_NO_FATAL_FAILURE(Start());
    const pid_t pid = _device->pid();
    // One client first, so that what the first connection sets up once counts as before.
    ExpectServed();
    const size_t descriptorsBefore = SettledDescriptors(pid);
    const long residentBefore = zqtest::residentKiB(pid);
    std::cout << "galvesk before: " << descriptorsBefore << " descriptors, " << residentBefore << " KiB resident\n";
    long warmHeight = residentBefore;  // the largest size seen up to the end of the warm-up
    long measuredHeight = 0;           // the largest size seen in the bursts after it
    for (int burst = 1; burst <= kWarmUpBursts + kMeasuredBursts; ++burst) {
        SCOPED_TRACE(burst);
        long& height = burst <= kWarmUpBursts ? warmHeight : measuredHeight;
        {
            WaitingClients clients(kClients);
            clients.CollectUntilQuiet(10s, 60s);
            EXPECT_EQ(clients.Answered(), kClients) << Everything();
            const size_t descriptorsDuring = zqtest::openDescriptorCount(pid);
            EXPECT_GE(descriptorsDuring, descriptorsBefore + kClients) << "all connections open at once";
            const long residentDuring = zqtest::residentKiB(pid);
            std::cout << "galvesk during burst " << burst << ": " << descriptorsDuring << " descriptors, "
                      << residentDuring << " KiB resident\n";
            height = std::max(height, residentDuring);
        }
        EXPECT_TRUE(zqtest::waitUntil([&]() { return zqtest::openDescriptorCount(pid) == descriptorsBefore; }, 30s))
            << zqtest::openDescriptorCount(pid) << " descriptors after the burst, " << descriptorsBefore << " before:\n"
            << DescriptorTargets(pid);
        const long residentAfter = zqtest::residentKiB(pid);
        std::cout << "galvesk after burst " << burst << ": " << zqtest::openDescriptorCount(pid) << " descriptors, "
                  << residentAfter << " KiB resident\n";
        EXPECT_LE(residentAfter, residentBefore + kCachedKiB) << "resident KiB before: " << residentBefore;
        height = std::max(height, residentAfter);
        ExpectServed();
    }
    std::cout << "galvesk height: " << warmHeight << " KiB after the warm-up, " << measuredHeight << " KiB after it\n";
    EXPECT_LE(measuredHeight, warmHeight + kGrowthKiB) << "KiB: the size grew over " << kMeasuredBursts << " bursts";
    StopCleanly();
}

TEST_F(GalveskManyConnectionsTest, ClientsBeyondTheDescriptorLimitWaitUntilOneIsFree) {
    constexpr size_t kClients = 150;
    // With its descriptors used up galvesk could not open a sanitizer report file: its
    // reports go to its standard error, which StopCleanly reads. The vptr check of the
    // undefined-behaviour sanitizer probes the vtable through a pipe, which it cannot open
    // then either: it would report every check not yet cached as an invalid object, so
    // that one check is left out here; every other check stays.
    const std::string suppressions = _dir.write("vptr.supp", "vptr:*\n");
    AddSanitizerOptions("ASAN_OPTIONS", ":log_path=stderr");
    AddSanitizerOptions("UBSAN_OPTIONS", ":log_path=stderr:suppressions=" + suppressions);
    ASSERT_NO_FATAL_FAILURE(Start({"/usr/bin/prlimit", "--nofile=64"}));
    WaitingClients clients(kClients);
    // Those galvesk could take are answered; the rest wait in the listen queue while the
    // answered ones stay open.
    clients.CollectUntilQuiet(3s, 30s);
    const size_t first = clients.Answered();
    EXPECT_GT(first, 0u);
    EXPECT_LT(first, kClients) << "the limit was reached";
    EXPECT_EQ(clients.Ended(), 0u) << "no waiting client is turned away\n" << Everything();
    EXPECT_TRUE(_device->waitForOutput("Too many open files", 1, kWaitMs)) << Everything();
    // As answered clients go, waiting ones are accepted and answered in their turn.
    clients.CloseAnswered();
    const auto deadline = Clock::now() + 45s;
    while (clients.Answered() + clients.Ended() < kClients && Clock::now() < deadline) clients.Collect(200ms, true);
    EXPECT_EQ(clients.Answered(), kClients) << Everything();
    EXPECT_EQ(clients.Ended(), 0u);
    EXPECT_TRUE(_device->running());
    ExpectServed();
    StopCleanly();
}

TEST_F(GalveskManyConnectionsTest, AClientThatReadsNoRepliesIsRefusedOncePastTheOutputLimit) {
    // Each get is answered with a 64 KiB value: the kept client's replies stay below the
    // 4 MiB limit even if none of them left galvesk; the greedy client's would pass it even
    // with the socket buffers of both ends full, so that its gets past the limit are refused
    // with a short error instead of being built.
    const std::string value(64 * 1024, 'v');
    zqtest::writeFileCreatingFolders(
        "Device/CommonConfig/Descriptor.json",
        R"({".type":"obj","big":{".type":"obj","blob":{".type":"param",".value":")" + value + R"("}}})");
    const std::string request = R"(get {"path":"/big/blob"})" "\n";
    const std::string reply = R"(@get {"path":"/big","value":{"blob":")" + value + R"("}})";
    const std::string refusal =
        R"(@Error {"ErrorMessage":"\"Output of the connection is full: read what was sent, then ask again.\"",)"
        R"("OriginalMessage":"get {\"path\":\"/big/blob\"}"})";
    constexpr size_t kKeptRequests = 56;
    constexpr size_t kGreedyRequests = 400;
    ASSERT_NO_FATAL_FAILURE(Start());
    LineClient kept(kAddress, kPort);
    LineClient greedy(kAddress, kPort);
    std::string requests;
    for (size_t i = 0; i < kKeptRequests; ++i) requests += request;
    ASSERT_TRUE(kept.Send(requests));
    for (size_t i = kKeptRequests; i < kGreedyRequests; ++i) requests += request;
    ASSERT_TRUE(greedy.Send(requests));
    ExpectServed();
    EXPECT_TRUE(_device->waitForOutput("Reply refused (Output of the connection is full", 1, kWaitMs)) << Everything();
    ExpectServed();
    EXPECT_FALSE(EndedByPeer(kept, 0ms));
    EXPECT_FALSE(EndedByPeer(greedy, 0ms));
    for (size_t i = 0; i < kKeptRequests; ++i) {
        std::string line;
        ASSERT_TRUE(kept.ReadLine(line)) << "reply " << i << "\n" << Everything();
        ASSERT_TRUE(line == reply) << "reply " << i << " is whole: " << line.size() << " bytes";
    }
    EXPECT_EQ(kept.RoundTrip(kStateRequest), kStateReply);
    // The greedy client, reading at last, gets an answer to each get: the value while the
    // limit left room for it, else the refusal.
    size_t values = 0;
    size_t refusals = 0;
    for (size_t i = 0; i < kGreedyRequests; ++i) {
        std::string line;
        ASSERT_TRUE(greedy.ReadLine(line)) << "answer " << i << "\n" << Everything();
        if (line == reply) {
            ++values;
        } else {
            ASSERT_EQ(line, refusal) << "answer " << i;
            ++refusals;
        }
    }
    std::cout << "the client that read nothing: " << values << " values, " << refusals << " refusals\n";
    EXPECT_GT(values, 0u);
    EXPECT_GT(refusals, 0u);
    EXPECT_EQ(greedy.RoundTrip(kStateRequest), kStateReply);
    StopCleanly();
}

TEST_F(GalveskManyConnectionsTest, ASubscriberThatAnswersNoPublicationHoldsABoundedQueue) {
    // One publication goes out and waits for its answer; the queue keeps the newest of
    // each other value, more than its 256 other commands, and drops none.
    constexpr size_t kParameters = 300;
    std::vector<std::string> names;
    std::string descriptor = R"({".type":"obj","p":{".type":"obj")";
    std::string subscription;
    std::string values;
    for (size_t i = 0; i < kParameters; ++i) {
        const std::string number = std::to_string(i);
        names.push_back("p" + std::string(3 - number.size(), '0') + number);
        descriptor += R"(,")" + names.back() + R"(":{".type":"param",".value":"0"})";
        subscription += std::string(i == 0 ? "" : ",") + R"({"path":"/p/)" + names.back() + R"("})";
        values += std::string(i == 0 ? "" : ",") + '"' + names.back() + R"(":"1")";
    }
    zqtest::writeFileCreatingFolders("Device/CommonConfig/Descriptor.json", descriptor + "}}");
    ASSERT_NO_FATAL_FAILURE(Start());
    LineClient subscriber(kAddress, kPort);
    EXPECT_THAT(subscriber.RoundTrip("subscribe [" + subscription + "]"), testing::StartsWith("@subscribe "));
    LineClient setter(kAddress, kPort);
    EXPECT_THAT(setter.RoundTrip(R"(set {"path":"/p","value":{)" + values + "}}"), testing::StartsWith("@set "));

    const std::string dropped = "Command queue of the connection is full, command dropped";
    ExpectServed();
    EXPECT_EQ(setter.RoundTrip(R"(get {"path":"/p/p299"})"), R"(@get {"path":"/p","value":{"p299":"1"}})");

    // Answered one by one, the publications arrive in order, every one of them: each is
    // awaited as long as a loaded machine may take to send it, then nothing more comes.
    std::vector<std::string> published;
    std::string line;
    while (subscriber.ReadLine(line, published.size() < names.size() ? 30s : 3s)) {
        const std::string prefix = R"(publish {"path":"/p","value":{")";
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
        published.push_back(line.substr(prefix.size(), 4));
        ASSERT_TRUE(subscriber.Send("@publish {}\n"));
    }
    EXPECT_EQ(published, names);
    EXPECT_EQ(zqtest::occurrences(_device->output(), dropped), 0u);
    StopCleanly();
}

TEST_F(GalveskManyConnectionsTest, OneSetPublishedToManyAcknowledgingSubscribersHoldsNoOtherClient) {
    // 50 subscribers of the same 1,024 values, each acknowledging every publication; one
    // set line changes them all while another client asks for its state.
    constexpr size_t kParameters = 1024;
    constexpr size_t kSubscribers = 50;
    const std::string values = ManyValues(kParameters);
    ASSERT_NO_FATAL_FAILURE(Start());
    std::vector<std::unique_ptr<LineClient>> subscribers;
    ASSERT_NO_FATAL_FAILURE(SubscribeToM(kSubscribers, subscribers));
    LineClient other(kAddress, kPort);
    auto asked = Clock::now();
    ASSERT_EQ(other.RoundTrip(kStateRequest), kStateReply);
    const auto alone = Clock::now() - asked;
    // The setter's answer and the other's are each awaited on a thread of their own: when
    // each came is taken as it came, however long a loaded machine keeps the subscribers'
    // loop below.
    LineClient setter(kAddress, kPort);
    std::string setReply;
    std::optional<Clock::time_point> setAnswered;
    const auto setSent = Clock::now();
    ASSERT_TRUE(setter.Send(R"(set {"path":"/m","value":{)" + values + "}}\n"));
    Awaited setterReader([&]() {
        if (setter.ReadLine(setReply, 120s)) setAnswered = Clock::now();
    });
    // The other asks once galvesk took the set line in.
    EXPECT_TRUE(zqtest::waitUntil([&]() { return zqtest::unreadByPeer(setter.Descriptor()) == 0; }, 60s))
        << "galvesk did not read the set line";
    std::string reply;
    std::optional<Clock::time_point> answered;
    std::atomic<bool> otherWaits{true};
    asked = Clock::now();
    ASSERT_TRUE(other.Send(std::string(kStateRequest) + "\n"));
    Awaited otherReader([&]() {
        if (other.ReadLine(reply, 120s)) answered = Clock::now();
        otherWaits = false;
    });
    // The subscribers read and acknowledge what comes, for as long as publications come
    // (one came within the last 30 s), however slowly a loaded machine sends them; they
    // wait for it without spinning, so that galvesk has the machine. The publications that
    // came while the other waited are counted.
    std::vector<std::map<std::string, std::string>> last(kSubscribers);
    std::string line;
    const std::string prefix = R"(publish {"path":"/m","value":{")";
    auto progressed = Clock::now();
    size_t complete = 0;
    size_t meanwhile = 0;
    std::vector<pollfd> pollers;
    for (const auto& subscriber : subscribers) pollers.push_back(pollfd{subscriber->Descriptor(), POLLIN, 0});
    while (complete < kSubscribers && Clock::now() - progressed < 30s) {
        poll(pollers.data(), pollers.size(), 100);
        complete = 0;
        for (size_t i = 0; i < kSubscribers; ++i) {
            while (subscribers[i]->ReadLine(line, 0ms)) {
                progressed = Clock::now();
                meanwhile += otherWaits ? 1 : 0;
                ASSERT_EQ(line.rfind(prefix, 0), 0u) << line.substr(0, 80);
                const size_t quote = line.find('"', prefix.size());
                last[i][line.substr(prefix.size(), quote - prefix.size())] = line.substr(quote + 3, 1);
                ASSERT_TRUE(subscribers[i]->Send("@publish {}\n"));
            }
            complete += last[i].size() == kParameters ? 1 : 0;
        }
    }
    otherReader.Join();
    setterReader.Join();
    ASSERT_TRUE(answered) << "the other client is not answered";
    EXPECT_EQ(reply, kStateReply);
    EXPECT_THAT(setReply, testing::StartsWith("@set "));
    const auto waited = *answered - asked;
    // A line is taken whole: the other may wait for the set line itself (answered once it
    // was taken), never for what it publishes to go out. What the set took is measured
    // here, in the very conditions the other waited in.
    const auto setTook = setAnswered.value_or(setSent) - setSent;
    std::cout << "another client's getdevicestate beside a set of " << kParameters << " values published to "
              << kSubscribers << " subscribers: answered after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms (alone: "
              << std::chrono::duration_cast<std::chrono::microseconds>(alone).count() << " us; the set answered after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(setTook).count() << " ms; " << meanwhile
              << " of the " << kSubscribers * kParameters << " publications came while it waited)\n";
    // About a second; or, on a machine loaded enough that galvesk takes longer for the set
    // itself or for anything, galvesk went on serving the subscribers while the other
    // waited, more than the round the set line itself may have sent (one to each
    // subscriber), and answered the other within a round or two more, never after all of
    // them: a galvesk that stalls its loop serves nobody meanwhile.
    EXPECT_TRUE(waited < std::max<Clock::duration>({1s, 10 * alone, 2 * setTook}) ||
                (meanwhile > kSubscribers && meanwhile <= 3 * kSubscribers))
        << "answered after " << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms, "
        << meanwhile << " publications meanwhile";
    for (size_t i = 0; i < kSubscribers; ++i) {
        EXPECT_EQ(last[i].size(), kParameters) << "subscriber " << i;
        EXPECT_EQ(std::count_if(last[i].begin(), last[i].end(), [](const auto& entry) { return entry.second == "1"; }),
                  static_cast<long>(last[i].size()))
            << "subscriber " << i;
    }
    EXPECT_EQ(zqtest::occurrences(_device->output(), "command dropped"), 0u);
    StopCleanly();
}

TEST_F(GalveskManyConnectionsTest, APublicationClosesSubscribersThatNeverReadNotOneThatReads) {
    // 60 subscribers of the same 1,024 values that never read, and one that reads and
    // answers every publication; polls fill what the device keeps, so that what passes
    // through has its own room only. Then one set changes all the values at once: the
    // queues of those that never read fill that room within a second of their first
    // publication. They give way, however recently they subscribed; the one that reads
    // keeps its connection and ends with every value.
    constexpr size_t kParameters = 1024;
    constexpr size_t kNeverReaders = 60;
    const std::string longName(200, 'k');
    const std::string values =
        ManyValues(kParameters, R"("k":{".type":"obj",")" + longName + R"(":{".type":"param",".value":"0"}},)");
    ASSERT_NO_FATAL_FAILURE(Start());
    std::vector<std::unique_ptr<LineClient>> silent;
    ASSERT_NO_FATAL_FAILURE(SubscribeToM(kNeverReaders, silent));
    std::vector<std::unique_ptr<LineClient>> readers;
    ASSERT_NO_FATAL_FAILURE(SubscribeToM(1, readers));
    LineClient& reader = *readers.back();
    // Polls of 1,024 long targets, until galvesk says that it keeps no more.
    std::string targets;
    for (size_t i = 0; i < 1024; ++i) targets += std::string(i == 0 ? "\"" : ",\"") + "/k/" + longName + "\"";
    std::vector<std::unique_ptr<LineClient>> pollers;
    bool full = false;
    for (size_t poll = 0; !full && poll < 4096; ++poll) {
        if (poll % 64 == 0) pollers.push_back(std::make_unique<LineClient>(kAddress, kPort));
        const std::string reply = pollers.back()->RoundTrip(R"(subscribepoll {"name":"k)" + std::to_string(poll) +
                                                             R"(","targets":[)" + targets + "]}");
        full = reply.find("Device memory budget exhausted.") != std::string::npos;
        ASSERT_TRUE(full || reply.rfind("@subscribepoll ", 0) == 0) << reply.substr(0, 100);
    }
    ASSERT_TRUE(full);
    LineClient setter(kAddress, kPort);
    ASSERT_TRUE(setter.Send(R"(set {"path":"/m","value":{)" + values + "}}\n"));
    std::map<std::string, std::string> last;
    std::string line;
    const std::string prefix = R"(publish {"path":"/m","value":{")";
    const auto deadline = Clock::now() + 120s;
    while (last.size() < kParameters && Clock::now() < deadline && !EndedByPeer(reader, 0ms)) {
        if (!reader.ReadLine(line, 1s)) continue;
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << line.substr(0, 80);
        const size_t quote = line.find('"', prefix.size());
        last[line.substr(prefix.size(), quote - prefix.size())] = line.substr(quote + 3, 1);
        ASSERT_TRUE(reader.Send("@publish {}\n"));
    }
    size_t silentEnded = 0;
    for (const auto& client : silent) silentEnded += EndedByPeer(*client, 0ms) ? 1 : 0;
    std::cout << "a set of " << kParameters << " values published to " << kNeverReaders
              << " subscribers that never read and one that reads: the reader got " << last.size() << " values"
              << (EndedByPeer(reader, 0ms) ? " and was CLOSED" : "") << "; " << silentEnded
              << " subscribers that never read were closed\n";
    EXPECT_FALSE(EndedByPeer(reader, 0ms));
    EXPECT_EQ(last.size(), kParameters);
    EXPECT_EQ(std::count_if(last.begin(), last.end(), [](const auto& entry) { return entry.second == "1"; }),
              static_cast<long>(last.size()));
    EXPECT_GT(silentEnded, 0u) << "their queues filled the budget";
    EXPECT_THAT(_device->output(), HasSubstr("Device memory budget full: closing"));
    StopCleanly();
}

TEST_F(GalveskManyConnectionsTest, ForgedDiscoRepliesOpenABoundedNumberOfConnectionsAndShutNoClientOut) {
    // Every reply names a new GUID and the port of a listener that keeps what it is given:
    // first 300 from one address, then one from each of 100 others, three times over.
    constexpr uint16_t kNamedPort = 6000;
    constexpr unsigned kFromOne = 300;
    constexpr unsigned kSources = 100;
    constexpr unsigned kRounds = 3;
    // What discovery may open in all.
    constexpr size_t kBound = 64;
    setenv("Galvesk_Broadcast", "yes", 1);
    KeepingListener listener(kNamedPort);
    ASSERT_NO_FATAL_FAILURE(Start());
    const pid_t pid = _device->pid();
    ExpectServed();
    const size_t descriptorsBefore = SettledDescriptors(pid);
    unsigned number = 0;
    for (unsigned i = 0; i < kFromOne; ++i) {
        SendDatagramFrom("127.0.0.5", ForgedDiscoReply(++number, "127.0.0.5", kNamedPort));
        if (i % 20 == 19) std::this_thread::sleep_for(10ms);
    }
    for (unsigned round = 0; round < kRounds; ++round) {
        for (unsigned source = 1; source <= kSources; ++source) {
            const std::string ip = "127.0.1." + std::to_string(source);
            SendDatagramFrom(ip.c_str(), ForgedDiscoReply(++number, ip, kNamedPort));
            if (source % 20 == 0) std::this_thread::sleep_for(10ms);
        }
    }
    // A client is served while the replies are taken, and once galvesk took them all in
    // (its datagram sockets hold none) and said it did not connect for some, no more
    // connections were made than discovery may open.
    ExpectServed();
    EXPECT_TRUE(zqtest::waitUntil([]() { return zqtest::datagramsUnread(kPort) == 0; }, 60s))
        << zqtest::datagramsUnread(kPort) << " bytes of datagrams not read by galvesk";
    EXPECT_TRUE(_device->waitForOutput("Disco reply not connected", 1, kWaitMs)) << Everything();
    ExpectServed();
    const size_t made = listener.Take();
    const size_t descriptors = zqtest::openDescriptorCount(pid);
    std::cout << "connections made for " << number << " forged replies: " << made << "; galvesk descriptors "
              << descriptorsBefore << " before, " << descriptors << " after\n";
    EXPECT_GE(made, 2u) << "discovery still connects";
    EXPECT_LE(made, kBound);
    EXPECT_LE(descriptors, descriptorsBefore + kBound + 8);
    ExpectServed();
    StopCleanly();
}

TEST_F(GalveskManyConnectionsTest, OneAddressHoldingEveryConnectionKeepsNoClientOut) {
    ExpectOneAddressKeepsNoClientOut(false);
}

TEST_F(GalveskManyConnectionsTest, OneAddressHoldingEveryTlsHandshakeKeepsNoClientOut) {
    ASSERT_NO_FATAL_FAILURE(UseTls(true));
    ExpectOneAddressKeepsNoClientOut(true);
}

/// Subscribers of one parameter that answer every publication they get, as a controller's
/// connections do.
class AnsweringSubscribers {
public:
    AnsweringSubscribers(size_t count, const std::string& subscribe) {
        for (size_t i = 0; i < count; ++i) {
            _clients.push_back(std::make_unique<LineClient>(kAddress, kPort));
            EXPECT_THAT(_clients.back()->RoundTrip(subscribe), testing::StartsWith("@subscribe ")) << i;
        }
        _last.assign(count, std::string());
        _ended.assign(count, false);
    }

    /// Reads what arrived within `wait` and answers each publication.
    void Answer(std::chrono::milliseconds wait) {
        std::vector<pollfd> pollers;
        for (const auto& client : _clients) pollers.push_back(pollfd{client->Descriptor(), POLLIN | POLLRDHUP, 0});
        if (poll(pollers.data(), pollers.size(), static_cast<int>(wait.count())) <= 0) return;
        for (size_t i = 0; i < _clients.size(); ++i) {
            if (pollers[i].revents == 0 || _ended[i]) continue;
            std::string line;
            while (_clients[i]->ReadLine(line, 0ms)) {
                if (line.rfind("publish ", 0) != 0) continue;
                _last[i] = line;
                _clients[i]->Send("@publish {}\n");
            }
            if ((pollers[i].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) _ended[i] = true;
        }
    }
    /// How many got `publication` last.
    size_t Got(const std::string& publication) const {
        return static_cast<size_t>(std::count(_last.begin(), _last.end(), publication));
    }
    size_t Ended() const { return static_cast<size_t>(std::count(_ended.begin(), _ended.end(), true)); }

private:
    std::vector<std::unique_ptr<LineClient>> _clients;
    std::vector<std::string> _last;  ///< the last publication each got
    std::vector<bool> _ended;
};

TEST_F(GalveskManyConnectionsTest, AFullTableClosesNoConnectionReceivingPublications) {
    zqtest::writeFileCreatingFolders("Device/CommonConfig/Descriptor.json",
                                     R"({".type":"obj","p":{".type":"param",".value":"0"}})");
    ASSERT_NO_FATAL_FAILURE(Start());
    // A controller at 127.0.0.1 with 300 subscriptions, each answering a publication every
    // 2 s, and the connection that sets the value.
    constexpr size_t kSubscriptions = 300;
    AnsweringSubscribers subscribers(kSubscriptions, R"(subscribe {"path":"/p"})");
    LineClient publisher(kAddress, kPort);
    int value = 0;
    auto published = Clock::now() - 2s;
    const auto publishEvery2s = [&]() {
        if (Clock::now() - published < 2s) return;
        published = Clock::now();
        EXPECT_THAT(publisher.RoundTrip(R"(set {"path":"/p","value":")" + std::to_string(++value) + "\"}"),
                    testing::StartsWith("@set "));
    };
    // Silent connections from 59 other addresses, more than the table has left.
    std::vector<std::unique_ptr<SilentConnections>> silent;
    for (int source = 1; source <= 59; ++source) {
        const std::string address = "127.0.1." + std::to_string(source);
        silent.push_back(std::make_unique<SilentConnections>(address.c_str(), 14));
        publishEvery2s();
        subscribers.Answer(10ms);
    }
    // The table is full: newcomers are refused, or take the place of connections that may
    // give way.
    ASSERT_TRUE(zqtest::waitUntil(
        [&]() {
            const std::string output = _device->output();
            return output.find("Connection limit reached") != std::string::npos ||
                   output.find("Connection table full") != std::string::npos;
        },
        30s))
        << Everything();
    // Three more publications: every subscription is still there and gets each.
    const auto until = Clock::now() + 6s;
    while (Clock::now() < until) {
        publishEvery2s();
        subscribers.Answer(50ms);
    }
    const auto deadline = Clock::now() + 20s;
    const std::string last = R"(publish {"path":"/","value":{"p":")" + std::to_string(value) + "\"}}";
    while (subscribers.Got(last) + subscribers.Ended() < kSubscriptions && Clock::now() < deadline) {
        subscribers.Answer(100ms);
    }
    size_t open = 0;
    for (const auto& connections : silent) open += connections->Open();
    std::cout << kSubscriptions << " subscriptions beside " << 59 * 14 << " silent connections from 59 addresses: "
              << subscribers.Got(last) << " got the last publication, " << subscribers.Ended() << " closed; " << open
              << " silent connections open\n";
    EXPECT_EQ(subscribers.Ended(), 0u);
    EXPECT_EQ(subscribers.Got(last), kSubscriptions);
    EXPECT_FALSE(EndedByPeer(publisher, 0ms));
    // A newcomer from another address still gets in, in place of a silent connection.
    const int newcomer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in from = Ipv4("127.0.2.1", 0);
    const sockaddr_in to = Ipv4(kAddress, kPort);
    ASSERT_EQ(bind(newcomer, reinterpret_cast<const sockaddr*>(&from), sizeof from), 0);
    ASSERT_EQ(connect(newcomer, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    const std::string request = std::string(kStateRequest) + "\n";
    EXPECT_EQ(send(newcomer, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    pollfd poller{newcomer, POLLIN, 0};
    std::string reply(200, '\0');
    const ssize_t got = poll(&poller, 1, 30000) > 0 ? recv(newcomer, reply.data(), reply.size(), 0) : -1;
    reply.resize(got > 0 ? static_cast<size_t>(got) : 0);
    EXPECT_EQ(reply, std::string(kStateReply) + "\n");
    close(newcomer);
    StopCleanly();
}

TEST_F(GalveskManyConnectionsTest, TlsStartsWithoutItsDhFileAndSaysSoOnce) {
    ASSERT_NO_FATAL_FAILURE(UseTls(false));
    ASSERT_NO_FATAL_FAILURE(Start());
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<LineClient> client;
        ASSERT_NO_THROW(client = std::make_unique<LineClient>(kAddress, kPort, true));
        EXPECT_EQ(client->RoundTrip(kStateRequest), kStateReply);
    }
    EXPECT_EQ(zqtest::occurrences(_device->output(),
                                  "TQ5061W Diffie-Hellman parameters file not found, TLS runs without it (dh2048.pem)"),
              1u)
        << Everything();
    StopCleanly();
}

}  // namespace
