// Hostile neighbours on the installed galvesk, inside the sandbox. One peer opens as many
// connections as the transport takes beside one more client, and through each fills what
// one connection may hold with one growth pattern, every line within the per-line and
// per-connection limits, while that other client sends one "get" or "set" at a time. For
// each pattern, on a galvesk of its own: how many connections were filled, refused or
// closed, the client's median, 99th percentile and worst answer time, and galvesk's
// resident size before the neighbours and after they filled their connections (still
// connected), each beside the same figures of a run without neighbours, as ratios, and
// the growth beside what the device may hold for its peers (128 MiB above its idle size).
// The patterns stop when galvesk has grown past HOSTILE_CAP_MIB (default 1024) or after
// HOSTILE_FILL_SECONDS (default 120) of filling, and hold what they filled for
// SECONDS-PER-PATTERN while the client goes on. galvesk serves the compliance descriptor,
// with syslog off.
//
//   pelstrom_hostile_neighbour_benchmark [SECONDS-PER-PATTERN]   (default 5; run it with
//                                                                 tools/bench-subscriptions.sh)
//
// BENCH_SERVER_CORES (default "1", in the form taskset takes) names galvesk's cores; the
// script runs this program on others.
#include <fcntl.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BlockDataReceiveService.h"
#include "BlockDataTransferService.h"
#include "ChildProcess.h"
#include "EventSubscriptionModel.h"
#include "JsonParam.h"
#include "LineClient.h"
#include "MultiSetGetWorker.h"
#include "OstrelLibraryImpl.h"
#include "ProcessStatus.h"
#include "SandboxGuard.h"
#include "SubscribePollWorker.h"
#include "SubscriptionModel.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using dispatchertest::LineClient;
using Clock = std::chrono::steady_clock;
using Tarvinox::SubscriptionModel;

const char* const kAddress = "127.0.0.1";
/// galvesk's default listener.
const uint16_t kPort = 4197;
const char* const kGalvesk = "/usr/bin/galvesk";
/// The whole program ends after this, whatever happens.
const unsigned kDeadlineSeconds = 1700;
/// The neighbours: the transport's cap, less the client that gets and sets.
const size_t kNeighbours = Tarvinox::OstrelLibraryImpl::kDefaultMaxConnections - 1;
/// What the device may hold for its peers above its idle size, whatever they send.
constexpr long kBudgetKiB = 128 * 1024;
/// Connections filled at once: galvesk's size is looked at before each further one, so
/// the benchmark overshoots its cap by at most this many connections' worth.
const size_t kFillingAtOnce = 8;
/// How long the neighbours' last lines may take to be answered, and galvesk to read
/// the unfinished ones.
constexpr auto kSettleTime = std::chrono::seconds(30);

/// Every path of the compliance descriptor.
const char* const kDescriptorPaths[] = {"/",
                                        "/commonConfig",
                                        "/commonConfig/name",
                                        "/commonConfig/classname",
                                        "/commonConfig/devicestate",
                                        "/commonConfig/guid",
                                        "/commonConfig/descriptorlocation",
                                        "/commonConfig/version",
                                        "/channel 1",
                                        "/channel 1/gain"};
/// Its longest path: a poll keeps its targets as spelt.
const char* const kLongestPath = "/commonConfig/descriptorlocation";

/// `text`, padded with `fill` to `size` bytes.
std::string Padded(std::string text, size_t size, char fill = 'x') {
    if (text.size() < size) text.append(size - text.size(), fill);
    return text;
}

/// The raw bytes of one synchronisation block: three 'A's encode as "QUFB", so the
/// largest whole number of them a granted block takes.
const size_t kSyncBlockBytes = Tarvinox::BlockDataTransferService::kMaxBlockSize / 3 * 3;
/// The blocks of the largest synchronisation galvesk keeps.
const size_t kSyncBlocks = Tarvinox::BlockDataReceiveService::kMaxStorageBytes / kSyncBlockBytes;
const size_t kSyncBytes = kSyncBlocks * kSyncBlockBytes;

std::string SyncBegin(const char* direction) {
    return std::string("ParameterSync {\"Direction\":\"") + direction +
           "\",\"State\":\"Begin\",\"path\":\"/\",\"Length\":\"" +
           std::to_string(Tarvinox::BlockDataReceiveService::kMaxStorageBytes) + "\",\"Blocksize\":\"" +
           std::to_string(Tarvinox::BlockDataTransferService::kMaxBlockSize) + "\",\"Checksum\":\"" +
           std::to_string(kSyncBytes) + "\"}\n";
}

/// Block `number` (from 1) of the largest synchronisation.
std::string SyncBlock(size_t number) {
    static const std::string data = [] {
        std::string text;
        for (size_t i = 0; i < kSyncBlockBytes / 3; ++i) text += "QUFB";
        return text;
    }();
    return "block {\"blockno\":\"" + std::to_string(number) + "\",\"data\":\"" + data + "\"}\n";
}

/// What one neighbour sends to fill what one connection may hold: `lines` lines, the
/// `line`th of connection `connection` as `Line` gives it.
struct Pattern {
    const char* name;
    size_t lines;
    std::function<std::string(size_t connection, size_t line)> Line;
    /// Each line is answered by one reply; else the last line is never finished.
    bool answered;
    /// What galvesk must hold before the neighbours come, given its working folder; false,
    /// said, when it could not be made. Null: nothing.
    bool (*Prepare)(const std::string& folder);
};

/// The polls one connection may make, each of as many targets as a line may name, under
/// the longest name and format it may give.
std::string PollLine(size_t connection, size_t poll) {
    static const std::string targets = [] {
        std::string list;
        for (size_t i = 0; i < Tarvinox::SubscribePollWorker::kMaxTargets; ++i) {
            list += (i ? ",\"" : "\"") + std::string(kLongestPath) + "\"";
        }
        return list;
    }();
    const std::string name = std::to_string(connection) + "p" + std::to_string(poll);
    return "subscribepoll {\"name\":\"" + Padded(name, SubscriptionModel::kMaxNameLength) + "\",\"format\":\"" +
           Padded(name, SubscriptionModel::kMaxNameLength) + "\",\"targets\":[" + targets + "]}\n";
}

/// A subscription to one path of the descriptor in as many formats as a connection may
/// hold there, each as long as a format may be.
std::string SubscriptionLine(size_t connection, size_t path) {
    std::string line = "subscribe [";
    for (size_t i = 0; i < SubscriptionModel::kMaxFormats; ++i) {
        const std::string format = std::to_string(connection) + "f" + std::to_string(path) + "." + std::to_string(i);
        line += (i ? ",{\"path\":\"" : "{\"path\":\"") + std::string(kDescriptorPaths[path]) + "\",\"format\":\"" +
                Padded(format, SubscriptionModel::kMaxNameLength) + "\"}";
    }
    return line + "]\n";
}

/// One of the event subscriptions a connection may hold, to a new path as long as one may be.
std::string EventLine(size_t connection, size_t event) {
    const std::string path = "/" + std::to_string(connection) + "e" + std::to_string(event) + "/";
    return "subscribeevent {\"path\":\"" + Padded(path, Tarvinox::EventSubscriptionModel::kMaxPathLength) + "\"}\n";
}

/// A set whose value never ends, as long as a line may be, without its line feed.
std::string UnfinishedLine(size_t, size_t) {
    const std::string start = "set {\"path\":\"/commonConfig/name\",\"value\":\"";
    // Room for the closing characters a finished line would need.
    return Padded(start, Tarvinox::JsonParam::kMaxLineLength - 8, 'v');
}

/// The largest synchronisation galvesk keeps, sent to it and never ended.
std::string SyncSendLine(size_t, size_t line) { return line == 0 ? SyncBegin("Send") : SyncBlock(line); }

/// A synchronisation of the stored text to the neighbour, which acknowledges no block.
std::string SyncReceiveLine(size_t, size_t) { return SyncBegin("Receive"); }

/// The file the neighbours get: more than one block of the largest size.
const char* const kFileName = "hostile.bin";

/// A get of the file in the largest blocks, whose first block the neighbour never acknowledges.
std::string FileGetLine(size_t, size_t) {
    return std::string("getfile {\"State\":\"Begin\",\"path\":\"") + kFileName + "\",\"blocksize\":\"" +
           std::to_string(Tarvinox::BlockDataTransferService::kMaxBlockSize) + "\"}\n";
}

bool StoreSyncText(const std::string& folder);

bool WriteFile(const std::string& folder) {
    zqtest::writeFileCreatingFolders(folder + "/" + kFileName,
                                     std::string(4 * Tarvinox::BlockDataTransferService::kMaxBlockSize, 'F'));
    return true;
}

const Pattern kPatterns[] = {
    {"polls", SubscriptionModel::kMaxPolls, PollLine, true, nullptr},
    {"subscriptions", sizeof kDescriptorPaths / sizeof kDescriptorPaths[0], SubscriptionLine, true, nullptr},
    {"events", Tarvinox::EventSubscriptionModel::kMaxSubscriptions, EventLine, true, nullptr},
    {"unfinished lines", 1, UnfinishedLine, false, nullptr},
    {"sync sends", kSyncBlocks + 1, SyncSendLine, true, nullptr},
    {"sync receives", 1, SyncReceiveLine, true, StoreSyncText},
    {"file gets", 1, FileGetLine, true, WriteFile},
};
static_assert(SubscriptionModel::kMaxFormats <= Tarvinox::MultiSetGetWorker::kMaxValues,
              "a subscription line names no more values than a line may");

/// The answer times of the client that gets and sets, and galvesk's sizes.
struct Figures {
    size_t answers = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    double worstMs = 0;
    long beforeKiB = 0;
    long peakKiB = 0;
    long afterKiB = 0;
    bool ok = true;
};

double Percentile(const std::vector<double>& sorted, double share) {
    if (sorted.empty()) return 0;
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(share * static_cast<double>(sorted.size())))];
}

/// The client: one "get" or "set" of the device's name at a time, in turn, on its own
/// thread until stopped; it samples galvesk's resident size as it goes.
class Client {
public:
    explicit Client(pid_t galvesk) : _galvesk(galvesk), _connection(kAddress, kPort) {
        _thread = std::thread([this] { Run(); });
    }
    ~Client() { Stop(); }
    /// The client's own port.
    uint16_t Port() const {
        sockaddr_in address{};
        socklen_t size = sizeof address;
        getsockname(_connection.Descriptor(), reinterpret_cast<sockaddr*>(&address), &size);
        return ntohs(address.sin_port);
    }
    /// Ends the requests; the figures are final from then on.
    void Stop() {
        _stop = true;
        if (_thread.joinable()) _thread.join();
    }
    /// The answer times (after Stop), with the peak size in `figures`.
    void Fill(Figures& figures) {
        std::sort(_latencies.begin(), _latencies.end());
        figures.answers = _latencies.size();
        figures.p50Ms = Percentile(_latencies, 0.50);
        figures.p99Ms = Percentile(_latencies, 0.99);
        figures.worstMs = _latencies.empty() ? 0 : _latencies.back();
        figures.peakKiB = std::max(figures.peakKiB, _peakKiB);
        figures.ok = figures.ok && _ok;
    }

private:
    void Run() {
        std::string line;
        Clock::time_point sampled = Clock::now();
        for (uint64_t n = 0; !_stop; ++n) {
            const bool set = n % 2 == 1;
            const std::string request =
                set ? "set {\"path\":\"/commonConfig/name\",\"value\":\"Galvesk" + std::to_string(n % 4) + "\"}\n"
                    : "get {\"path\":\"/commonConfig/name\"}\n";
            const Clock::time_point sent = Clock::now();
            if (!_connection.Send(request) || !_connection.ReadLine(line, std::chrono::seconds(60)) ||
                line.rfind(set ? "@set " : "@get ", 0) != 0 || line.find("\"error\"") != std::string::npos) {
                std::fprintf(stderr, "client: no answer to %s(got \"%.200s\")\n", request.c_str(), line.c_str());
                _ok = false;
                return;
            }
            const Clock::time_point now = Clock::now();
            _latencies.push_back(std::chrono::duration<double, std::milli>(now - sent).count());
            if (now - sampled > std::chrono::milliseconds(100)) {
                _peakKiB = std::max(_peakKiB, zqtest::residentKiB(_galvesk));
                sampled = now;
            }
        }
    }

    const pid_t _galvesk;
    LineClient _connection;
    std::atomic<bool> _stop{false};
    std::vector<double> _latencies;
    long _peakKiB = 0;
    bool _ok = true;
    std::thread _thread;
};

/// The bytes galvesk's connections on its port have received and it has not read yet
/// (the receive queues of established connections in /proc/net/tcp and tcp6), but for the
/// connection from `ignoredPort`.
uint64_t UnreadBytes(uint16_t ignoredPort) {
    uint64_t unread = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream file(table);
        std::string row;
        std::getline(file, row);  // the heading
        while (std::getline(file, row)) {
            std::istringstream fields(row);
            std::string slot, local, remote, state, queues;
            // Connections only: a listener's queue counts connections not yet accepted.
            if (!(fields >> slot >> local >> remote >> state >> queues) || state != "01") continue;
            const size_t colon = local.rfind(':');
            const size_t remoteColon = remote.rfind(':');
            if (colon == std::string::npos || remoteColon == std::string::npos ||
                std::stoul(local.substr(colon + 1), nullptr, 16) != kPort ||
                std::stoul(remote.substr(remoteColon + 1), nullptr, 16) == ignoredPort) {
                continue;
            }
            const size_t split = queues.find(':');
            if (split != std::string::npos) unread += std::stoull(queues.substr(split + 1), nullptr, 16);
        }
    }
    return unread;
}

/// The neighbours: one peer's connections, each filled with the pattern's lines in turn,
/// a few at a time, on one thread. Each reads and drops whatever galvesk sends it, counting
/// the replies; a refused line (a reply with an error) ends its connection's filling.
class Neighbours {
public:
    struct Counts {
        size_t connected = 0;
        size_t filled = 0;   ///< every line sent (and answered)
        size_t refused = 0;  ///< a line refused
        size_t closed = 0;   ///< galvesk closed the connection
        uint64_t lines = 0;  ///< lines sent
        bool capReached = false;
        bool outOfTime = false;
        /// What was still missing after kSettleTime: lines not answered, bytes galvesk did not read.
        uint64_t unanswered = 0;
        uint64_t unread = 0;
    };

    Neighbours(const Pattern& pattern, size_t count) : _pattern(pattern), _epoll(epoll_create1(0)) {
        for (size_t i = 0; i < count; ++i) {
            Peer peer;
            peer.fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(kPort);
            inet_pton(AF_INET, kAddress, &address.sin_addr);
            if (peer.fd < 0 || connect(peer.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                if (peer.fd >= 0) close(peer.fd);
                break;
            }
            fcntl(peer.fd, F_SETFL, fcntl(peer.fd, F_GETFL) | O_NONBLOCK);
            _peers.push_back(peer);
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.u64 = i;
            epoll_ctl(_epoll, EPOLL_CTL_ADD, peer.fd, &event);
        }
        _counts.connected = _peers.size();
    }
    ~Neighbours() {
        for (Peer& peer : _peers) close(peer.fd);
        close(_epoll);
    }
    Neighbours(const Neighbours&) = delete;
    Neighbours& operator=(const Neighbours&) = delete;

    /// Fills the connections, kFillingAtOnce at a time, until all are, galvesk grew by
    /// `capKiB` over `beforeKiB`, or `fillTime` passed; then waits until the lines sent were
    /// answered and read (whatever the client on `clientPort` keeps sending).
    void Fill(pid_t galvesk, long beforeKiB, long capKiB, std::chrono::seconds fillTime, uint16_t clientPort) {
        const Clock::time_point fillEnd = Clock::now() + fillTime;
        size_t next = 0;
        while (true) {
            const bool timeUp = Clock::now() >= fillEnd;
            if (timeUp && next < _peers.size() && !_counts.capReached) _counts.outOfTime = true;
            while (!timeUp && !_counts.capReached && next < _peers.size() && Filling() < kFillingAtOnce) {
                if (zqtest::residentKiB(galvesk) - beforeKiB > capKiB) {
                    _counts.capReached = true;
                    break;
                }
                Start(next++);
            }
            if (timeUp) {
                for (size_t i = 0; i < next; ++i) _peers[i].stopped = true;
            }
            if (Filling() == 0 && (next == _peers.size() || _counts.capReached || timeUp)) break;
            Pump(std::chrono::milliseconds(20));
        }
        // The last answers, then the bytes galvesk has not read (unfinished lines have no answer).
        const Clock::time_point settleEnd = Clock::now() + kSettleTime;
        while (Clock::now() < settleEnd && (Unanswered() != 0 || UnreadBytes(clientPort) != 0)) {
            Pump(std::chrono::milliseconds(20));
        }
        _counts.unanswered = Unanswered();
        _counts.unread = UnreadBytes(clientPort);
        for (size_t i = 0; i < next; ++i) {
            const Peer& peer = _peers[i];
            if (peer.closed) {
                ++_counts.closed;
            } else if (peer.refused) {
                ++_counts.refused;
            } else if (peer.sent == _pattern.lines) {
                ++_counts.filled;
            }
            _counts.lines += peer.sent;
        }
    }
    /// Reads and drops what galvesk sends, for `time`.
    void Drain(std::chrono::milliseconds time) {
        const Clock::time_point end = Clock::now() + time;
        while (Clock::now() < end) Pump(std::chrono::milliseconds(20));
    }
    const Counts& Result() const { return _counts; }

private:
    struct Peer {
        int fd = -1;
        bool started = false;
        bool stopped = false;  ///< sends nothing more: all sent, refused, closed or out of time
        bool refused = false;
        bool closed = false;
        size_t sent = 0;       ///< whole lines written
        uint64_t replies = 0;
        std::string out;       ///< the line being written
        size_t written = 0;
        std::string in;        ///< the start of a line not read whole yet
    };

    void Start(size_t index) {
        Peer& peer = _peers[index];
        peer.started = true;
        Write(index);
    }
    /// Connections started whose filling goes on.
    size_t Filling() const {
        size_t filling = 0;
        for (const Peer& peer : _peers) filling += peer.started && !Done(peer);
        return filling;
    }
    bool Done(const Peer& peer) const {
        if (peer.closed) return true;
        if (!peer.stopped) return false;
        return !_pattern.answered || peer.replies >= peer.sent;
    }
    /// Lines sent and not answered yet, by connections whose filling goes on.
    uint64_t Unanswered() const {
        uint64_t lines = 0;
        for (const Peer& peer : _peers) {
            if (peer.started && !Done(peer)) lines += peer.sent > peer.replies ? peer.sent - peer.replies : 1;
        }
        return lines;
    }
    /// Writes the peer's lines until the socket takes no more or all are written.
    void Write(size_t index) {
        Peer& peer = _peers[index];
        while (!peer.stopped && !peer.closed) {
            if (peer.written == peer.out.size()) {
                if (peer.sent == _pattern.lines) {
                    peer.stopped = true;
                    break;
                }
                peer.out = _pattern.Line(index, peer.sent);
                peer.written = 0;
            }
            const ssize_t n = send(peer.fd, peer.out.data() + peer.written, peer.out.size() - peer.written, MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n <= 0) {
                peer.closed = true;
                epoll_ctl(_epoll, EPOLL_CTL_DEL, peer.fd, nullptr);
                return;
            }
            peer.written += static_cast<size_t>(n);
            if (peer.written == peer.out.size()) ++peer.sent;
        }
        epoll_event event{};
        event.events = EPOLLIN | (peer.stopped || peer.closed ? 0 : EPOLLOUT);
        event.data.u64 = index;
        epoll_ctl(_epoll, EPOLL_CTL_MOD, peer.fd, &event);
    }
    void Read(size_t index) {
        Peer& peer = _peers[index];
        char buffer[1 << 16];
        while (!peer.closed) {
            const ssize_t n = recv(peer.fd, buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n <= 0) {
                peer.closed = true;
                epoll_ctl(_epoll, EPOLL_CTL_DEL, peer.fd, nullptr);
                return;
            }
            size_t start = 0;
            for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
                if (buffer[i] != '\n') continue;
                // Only the first bytes of a line say what it is.
                if (peer.in.size() < 64) peer.in.append(buffer + start, std::min<size_t>(i - start, 64));
                Line(peer, peer.in);
                peer.in.clear();
                start = i + 1;
            }
            if (peer.in.size() < 64) peer.in.append(buffer + start, std::min<size_t>(n - start, 64));
        }
    }
    /// A reply ("@" word) counts; one with an error is a refusal. galvesk's own commands
    /// (publications, blocks of a synchronisation) are dropped.
    void Line(Peer& peer, const std::string& start) {
        if (start.empty() || start[0] != '@') return;
        ++peer.replies;
        if (start.find("\"error\"") != std::string::npos || start.find("\"Error\"") != std::string::npos) {
            peer.refused = true;
            peer.stopped = true;
        }
    }
    void Pump(std::chrono::milliseconds wait) {
        epoll_event events[64];
        const int ready = epoll_wait(_epoll, events, 64, static_cast<int>(wait.count()));
        for (int i = 0; i < ready; ++i) {
            const size_t index = events[i].data.u64;
            if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) Read(index);
            if (events[i].events & EPOLLOUT) Write(index);
        }
    }

    const Pattern& _pattern;
    const int _epoll;
    std::vector<Peer> _peers;
    Counts _counts;
};

/// One galvesk, in its own working folder with the compliance descriptor.
std::unique_ptr<zqtest::ChildProcess> StartGalvesk(const std::string& folder, const char* cores) {
    zqtest::writeFileCreatingFolders(folder + "/Device/CommonConfig/Descriptor.json",
                                     zqtest::readFile(COMPLIANCE_DESCRIPTOR));
    auto galvesk = std::make_unique<zqtest::ChildProcess>(std::vector<std::string>{
        "/usr/bin/taskset", "-c", cores, "/usr/bin/env", "-C", folder, "Galvesk_Syslog=no", kGalvesk});
    galvesk->launch();
    if (!galvesk->waitForOutput("TQD004I Networking started", 1, 20000)) {
        std::fprintf(stderr, "galvesk did not start: %s%s\n", galvesk->output().c_str(), galvesk->errors().c_str());
        return nullptr;
    }
    return galvesk;
}

/// Stores the largest synchronisation text, from a connection that then closes; false,
/// said, when galvesk refuses it.
bool StoreSyncText(const std::string&) {
    LineClient connection(kAddress, kPort);
    std::string reply;
    auto ask = [&](const std::string& line, const char* expected) {
        if (connection.Send(line) && connection.ReadLine(reply, std::chrono::seconds(30)) &&
            reply.rfind(expected, 0) == 0 && reply.find("\"error\"") == std::string::npos) {
            return true;
        }
        std::fprintf(stderr, "storing the synchronisation text: %.100s answered \"%.200s\"\n", line.c_str(),
                     reply.c_str());
        return false;
    };
    if (!ask(SyncBegin("Send"), "@ParameterSync ")) return false;
    for (size_t block = 1; block <= kSyncBlocks; ++block) {
        if (!ask(SyncBlock(block), "@block ")) return false;
    }
    // Length counts the Base64 characters; Checksum is the size of what is stored.
    return ask("block {}\n", "@block ") &&
           ask("ParameterSync {\"Direction\":\"Send\",\"State\":\"End\",\"path\":\"/\",\"Length\":\"" +
                   std::to_string(kSyncBytes / 3 * 4) + "\",\"Checksum\":\"" + std::to_string(kSyncBytes) + "\"}\n",
               "@ParameterSync ");
}

std::string Ratio(double value, double baseline) {
    if (baseline <= 0) return "  -  ";
    char text[32];
    std::snprintf(text, sizeof text, "x%.1f", value / baseline);
    return text;
}

void PrintAnswers(const Figures& f, const Figures& baseline) {
    std::printf("  %zu answers, p50 %.3f ms (%s), p99 %.3f ms (%s), worst %.1f ms (%s)%s\n", f.answers, f.p50Ms,
                Ratio(f.p50Ms, baseline.p50Ms).c_str(), f.p99Ms, Ratio(f.p99Ms, baseline.p99Ms).c_str(), f.worstMs,
                Ratio(f.worstMs, baseline.worstMs).c_str(), f.ok ? "" : "  CLIENT FAILED");
}

}  // namespace

int main(int argc, char** argv) {
    zqtest::requireSandbox(argv[0]);
    alarm(kDeadlineSeconds);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    const auto hold = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    const char* serverCores = std::getenv("BENCH_SERVER_CORES");
    if (serverCores == nullptr || *serverCores == '\0') serverCores = "1";
    const char* capText = std::getenv("HOSTILE_CAP_MIB");
    const long capKiB = (capText != nullptr && *capText != '\0' ? std::atol(capText) : 1024) * 1024;
    const char* fillText = std::getenv("HOSTILE_FILL_SECONDS");
    const std::chrono::seconds fillTime(fillText != nullptr && *fillText != '\0' ? std::atol(fillText) : 120);

    // This program and galvesk (which inherits the limit) each hold a descriptor per connection.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    const rlim_t wanted = 4 * Tarvinox::OstrelLibraryImpl::kDefaultMaxConnections;
    if (files.rlim_cur < wanted) {
        files.rlim_cur = std::min(files.rlim_max, wanted);
        if (files.rlim_max < wanted) files.rlim_max = files.rlim_cur = wanted;
        if (setrlimit(RLIMIT_NOFILE, &files) != 0) {
            std::perror("setrlimit(RLIMIT_NOFILE)");
            return 1;
        }
    }

    zqtest::TempDir folder;
    std::printf("galvesk on cores %s; %zu neighbour connections and one client; patterns stop at +%ld MiB or "
                "after %lld s of filling and hold for %.1f s; the device may hold %ld MiB above its idle size\n",
                serverCores, kNeighbours, capKiB / 1024, static_cast<long long>(fillTime.count()), seconds,
                kBudgetKiB / 1024);

    Figures baseline;
    {
        auto galvesk = StartGalvesk(folder / "quiet", serverCores);
        if (!galvesk) return 1;
        baseline.beforeKiB = baseline.peakKiB = zqtest::residentKiB(galvesk->pid());
        Client client(galvesk->pid());
        std::this_thread::sleep_for(hold);
        client.Stop();
        client.Fill(baseline);
        baseline.afterKiB = zqtest::residentKiB(galvesk->pid());
        std::printf("no neighbour: RSS %ld KiB, after %ld KiB\n", baseline.beforeKiB, baseline.afterKiB);
        PrintAnswers(baseline, baseline);
        galvesk->stop();
        if (!baseline.ok) return 1;
    }

    bool held = true;
    bool ok = true;
    for (const Pattern& pattern : kPatterns) {
        auto galvesk = StartGalvesk(folder / pattern.name, serverCores);
        if (!galvesk) return 1;
        const pid_t pid = galvesk->pid();
        if (pattern.Prepare != nullptr) {
            const size_t descriptors = zqtest::openDescriptorCount(pid);
            if (!pattern.Prepare(folder / pattern.name)) {
                ok = false;
                continue;
            }
            // A connection that prepared must have gone before the neighbours take every other.
            for (int i = 0; i < 200 && zqtest::openDescriptorCount(pid) > descriptors; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        Figures figures;
        figures.beforeKiB = figures.peakKiB = zqtest::residentKiB(pid);
        {
            Neighbours neighbours(pattern, kNeighbours);
            Client client(pid);
            neighbours.Fill(pid, figures.beforeKiB, capKiB, fillTime, client.Port());
            // What the neighbours filled stays while the client goes on.
            neighbours.Drain(hold);
            figures.afterKiB = zqtest::residentKiB(pid);
            client.Stop();
            client.Fill(figures);
            figures.peakKiB = std::max(figures.peakKiB, figures.afterKiB);
            const Neighbours::Counts& c = neighbours.Result();
            const long growth = figures.afterKiB - figures.beforeKiB;
            std::printf("%s: %zu connected, %zu filled, %zu refused, %zu closed by galvesk; %llu lines of %zu a "
                        "connection%s%s",
                        pattern.name, c.connected, c.filled, c.refused, c.closed,
                        static_cast<unsigned long long>(c.lines), pattern.lines,
                        c.capReached ? "; stopped at the cap" : "", c.outOfTime ? "; stopped out of time" : "");
            if (c.unanswered != 0 || c.unread != 0) {
                std::printf("; after %lld s, %llu lines unanswered and %llu bytes unread",
                            static_cast<long long>(kSettleTime.count()),
                            static_cast<unsigned long long>(c.unanswered), static_cast<unsigned long long>(c.unread));
            }
            std::printf("\n");
            PrintAnswers(figures, baseline);
            std::printf("  RSS %ld KiB -> after %ld KiB (%s the no-neighbour size), peak %ld KiB: +%ld MiB, %s\n",
                        figures.beforeKiB, figures.afterKiB,
                        Ratio(static_cast<double>(figures.afterKiB), static_cast<double>(baseline.afterKiB)).c_str(),
                        figures.peakKiB, growth / 1024,
                        growth <= kBudgetKiB ? "within the device's budget" : "PAST THE DEVICE'S BUDGET");
            std::fflush(stdout);
            held = held && growth <= kBudgetKiB;
            ok = ok && figures.ok && c.connected == kNeighbours;
        }
        if (!galvesk->running()) {
            std::printf("galvesk ended: %s%s\n", galvesk->output().c_str(), galvesk->errors().c_str());
            return 1;
        }
        galvesk->stop();
        ok = ok && galvesk->status() == 0;
    }
    std::printf("every pattern within the device's budget: %s\n", held ? "yes" : "no");
    return ok ? 0 : 1;
}
