// Hostile neighbours on the installed galvesk, inside the sandbox. For each pattern, on a
// galvesk of its own: one peer opens a group of connections and fills what each may hold
// or make galvesk do, every line within the per-line and per-connection limits, while one
// more client (the watcher) sends one "get" or "set" at a time; then the pattern's own step
// if it has one (a publication, a replay, datagrams), five newcomers that each send a get,
// a set, a subscribe, a subscribeevent and a putfile, and a hold of SECONDS-PER-PATTERN
// with the neighbours still connected. Printed for each: the connections filled, refused,
// closed and holding what galvesk took; the watcher's median, 99th percentile and worst
// answer time beside a run without neighbours; the newcomers served; galvesk's resident
// size before, at its peak and after; and the verdict. A pattern breaches when galvesk
// grew by more than the 128 MiB the device may hold for its peers, the watcher waited
// more than kAnswerBound for an answer or got none, a newcomer was not answered within
// kNewcomerBound or was refused (beside a group that fills what the device keeps, the
// budget may refuse what a newcomer asks it to keep), the pattern filled nothing (no
// connection holds a line galvesk took), its own step failed, or galvesk ended by itself.
// The steps of their own include honest peers that come before peers that never read (a
// reader of seven 512 KiB answers at 100 kB/s beside 200, 30 subscribers of a 512 KiB
// value beside 115; with the socket buffers of a small device too), "ls" of a folder of
// 15,000 parameters written 1000 times by one peer and 5 times by each of 8 beside another
// client, a preset written one byte every 5 s beside its store, and a controller's 300
// subscriptions beside silent connections from 59 addresses that fill the table.
// The exit status is 1 when a pattern breached.
//
// Each pattern stops filling after HOSTILE_FILL_SECONDS (default 60); galvesk is killed
// once it has grown by HOSTILE_CAP_MIB (default 1024), a breach. HOSTILE_ONLY, when set,
// runs only the patterns whose name holds it. galvesk serves the compliance descriptor with
// a folder of large values, with syslog off.
//
//   pelstrom_hostile_neighbour_benchmark [SECONDS-PER-PATTERN]   (default 5; run it with
//                                                                 tools/bench-subscriptions.sh)
//
// BENCH_SERVER_CORES (default "1", in the form taskset takes) names galvesk's cores; the
// script runs this program on others.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BlockDataReceiveService.h"
#include "BlockDataTransferService.h"
#include "ChildProcess.h"
#include "DeviceBudget.h"
#include "EventSubscriptionModel.h"
#include "FairnessSteps.h"
#include "GalveskPeers.h"
#include "GrowthSampler.h"
#include "JsonParam.h"
#include "LineClient.h"
#include "MultiSetGetWorker.h"
#include "Neighbours.h"
#include "Newcomers.h"
#include "OstrelLibraryImpl.h"
#include "ProcessStatus.h"
#include "SandboxGuard.h"
#include "SubscribePollWorker.h"
#include "SubscriptionModel.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "Watcher.h"

namespace {

using dispatchertest::LineClient;
using hostile::Clock;
using hostile::Group;
using hostile::kAddress;
using hostile::kPort;
using hostile::Neighbours;
using hostile::Newcomers;
using hostile::Watcher;
using Tarvinox::SubscriptionModel;

const char* const kGalvesk = "/usr/bin/galvesk";
/// The whole program ends after this, whatever happens.
const unsigned kDeadlineSeconds = 2700;
/// Newcomers tried beside each pattern's neighbours.
const size_t kNewcomers = 5;
/// The most neighbours: the transport's cap, less the watcher and the newcomers.
const size_t kNeighbours = Tarvinox::OstrelLibraryImpl::kDefaultMaxConnections - 1 - kNewcomers;
/// What the device may hold for its peers above its idle size, whatever they send.
constexpr long kBudgetKiB = 128 * 1024;
/// The longest the watcher may wait for an answer: others are served within about a second
/// whatever a group sends, with room for a loaded machine.
constexpr std::chrono::milliseconds kAnswerBound{3000};
/// The longest a newcomer may wait for each answer.
constexpr std::chrono::milliseconds kNewcomerBound{5000};
/// The most one datagram may bring back: the payload of one Ethernet frame.
constexpr size_t kPacketBytes = 1500;
/// How long a pattern's own step waits for what it asked.
constexpr std::chrono::seconds kStepWait{30};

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

/// A parameter beside the descriptor's, with the size of the value a pattern sets it to.
struct LargeValue {
    const char* path;
    size_t bytes;
};
const LargeValue kMegabyte = {"/big/b0", 1000000};
const LargeValue kHalfMebibyte = {"/big/b1", 512 * 1024};
/// Small enough for one datagram of the largest size.
const LargeValue kDatagramSized = {"/big/b2", 60000};
/// Set by the publication step only.
const LargeValue kPublished = {"/big/b3", 1000000};
/// What peers that never read ask for beside honest readers.
const LargeValue kHeld = {"/big/b4", 400 * 1000};
/// A small value that a controller's subscriptions follow.
const LargeValue kFollowed = {"/big/b5", 1};
const LargeValue kStoredValues[] = {kMegabyte, kHalfMebibyte, kDatagramSized, kHeld};

/// The compliance descriptor with a folder "big" of the large values' parameters, each "0",
/// and, when `names` is not 0, a folder "many" of that many parameters.
std::string Descriptor(size_t names) {
    std::string text = zqtest::readFile(COMPLIANCE_DESCRIPTOR);
    std::string folder = ",\n    \"big\": {\".type\": \"obj\"";
    for (const char* name : {"b0", "b1", "b2", "b3", "b4", "b5"}) {
        folder += std::string(", \"") + name + "\": {\".type\": \"param\", \"type\": \"string\", \".value\": \"0\"}";
    }
    folder += "}";
    if (names != 0) {
        folder += ",\n    \"many\": {\".type\": \"obj\"";
        for (size_t i = 0; i < names; ++i) {
            folder += ", \"parameter" + std::to_string(i) + "\": {\".type\": \"param\", \".value\": \"0\"}";
        }
        folder += "}";
    }
    text.insert(text.rfind('}'), folder + "\n");
    return text;
}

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
static_assert(SubscriptionModel::kMaxFormats <= Tarvinox::MultiSetGetWorker::kMaxValues,
              "a subscription line names no more values than a line may");

/// One of the event subscriptions a connection may hold, to a new path as long as one may be.
std::string EventLine(size_t connection, size_t event) {
    const std::string path = "/" + std::to_string(connection) + "e" + std::to_string(event) + "/";
    return "subscribeevent {\"path\":\"" + Padded(path, Tarvinox::EventSubscriptionModel::kMaxPathLength) + "\"}\n";
}

/// A set of `size` bytes whose value never ends, without its line feed.
std::string Unfinished(size_t size) {
    return Padded("set {\"path\":\"/commonConfig/name\",\"value\":\"", size, 'v');
}

/// An unfinished line as long as a line may be, with room for the closing characters a
/// finished line would need.
std::string UnfinishedLine(size_t, size_t) { return Unfinished(Tarvinox::JsonParam::kMaxLineLength - 8); }

/// The holders of unfinished lines that fill what the device lets pass through: the first
/// kLongHolders as long as a line may be, the others shorter, filling the rest.
const size_t kHolders = 60;
const size_t kLongHolders = 39;
std::string HolderLine(size_t connection, size_t) {
    const size_t longest = Tarvinox::JsonParam::kMaxLineLength - 8;
    const size_t rest = Tarvinox::DeviceBudget::kDeviceLimit - kLongHolders * longest;
    return Unfinished(connection < kLongHolders ? longest : rest / (kHolders - kLongHolders) + 1);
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

/// A line of `word` naming `value` `count` times in one format.
std::string Copies(const char* word, const LargeValue& value, size_t count) {
    std::string line = std::string(word) + " [";
    for (size_t i = 0; i < count; ++i) {
        line += std::string(i ? "," : "") + "{\"format\":\"f\",\"path\":\"" + value.path + "\"}";
    }
    return line + "]\n";
}

/// A line of `word` naming `value` `count` times, after one naming it once from the first
/// connection only: that galvesk serves the value once shows what the pattern fills, when
/// the line of many copies is refused.
Group::LineFunction CopiesAfterOne(const char* word, const LargeValue& value, size_t count) {
    return [word, value, count](size_t connection, size_t line) {
        if (line == 0) return connection == 0 ? Copies(word, value, 1) : std::string();
        return Copies(word, value, count);
    };
}

/// A poll of `value` named once, made and polled, then one naming it `count` times.
Group::LineFunction PollsOfCopies(const LargeValue& value, size_t count) {
    return [value, count](size_t, size_t line) {
        const bool all = line >= 2;
        if (line % 2 == 1) return std::string("poll {\"name\":\"") + (all ? "all" : "one") + "\"}\n";
        std::string targets;
        for (size_t i = 0; i < (all ? count : 1); ++i) targets += std::string(i ? ",\"" : "\"") + value.path + "\"";
        return std::string("subscribepoll {\"name\":\"") + (all ? "all" : "one") +
               "\",\"format\":\"f\",\"targets\":[" + targets + "]}\n";
    };
}

/// A get of `value`.
Group::LineFunction GetOf(const LargeValue& value) {
    return [value](size_t, size_t) { return std::string("get {\"path\":\"") + value.path + "\"}\n"; };
}

/// A subscription to `value`.
Group::LineFunction SubscriptionTo(const LargeValue& value) {
    return [value](size_t, size_t) { return std::string("subscribe {\"path\":\"") + value.path + "\"}\n"; };
}

/// The rows of the log history one replay asks for.
const size_t kReplayRows = 1000;
std::string ReplayLine(size_t, size_t) {
    return "sublog {\"mark\":\"-" + std::to_string(kReplayRows) + "\",\"priority\":\"0\"}\n";
}

/// Sends `line` on `connection` and reads up to the reply to `word` (within kStepWait);
/// true when it came without an error, else false, said.
bool Ask(LineClient& connection, const std::string& line, const std::string& word) {
    std::string reply;
    bool sent = connection.Send(line);
    while (sent && connection.ReadLine(reply, kStepWait)) {
        if (reply.rfind("@" + word + " ", 0) != 0) continue;
        if (!hostile::CarriesError(reply)) return true;
        break;
    }
    std::fprintf(stderr, "preparing: %.100s answered \"%.200s\"\n", line.c_str(), reply.c_str());
    return false;
}

/// Sets the large values, from a connection that then closes; false, said, when galvesk
/// refuses one.
bool StoreLargeValues(const std::string&) {
    LineClient connection(kAddress, kPort);
    for (const LargeValue& value : kStoredValues) {
        const std::string line = std::string("set {\"path\":\"") + value.path + "\",\"value\":\"" +
                                 std::string(value.bytes, 'b') + "\"}\n";
        if (!Ask(connection, line, "set")) return false;
    }
    return true;
}

/// Stores the largest synchronisation text, from a connection that then closes; false,
/// said, when galvesk refuses it.
bool StoreSyncText(const std::string&) {
    LineClient connection(kAddress, kPort);
    if (!Ask(connection, SyncBegin("Send"), "ParameterSync")) return false;
    for (size_t block = 1; block <= kSyncBlocks; ++block) {
        if (!Ask(connection, SyncBlock(block), "block")) return false;
    }
    // Length counts the Base64 characters; Checksum is the size of what is stored.
    return Ask(connection, "block {}\n", "block") &&
           Ask(connection,
               "ParameterSync {\"Direction\":\"Send\",\"State\":\"End\",\"path\":\"/\",\"Length\":\"" +
                   std::to_string(kSyncBytes / 3 * 4) + "\",\"Checksum\":\"" + std::to_string(kSyncBytes) + "\"}\n",
               "ParameterSync");
}

bool WriteFile(const std::string& folder) {
    zqtest::writeFileCreatingFolders(folder + "/" + kFileName,
                                     std::string(4 * Tarvinox::BlockDataTransferService::kMaxBlockSize, 'F'));
    return true;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

/// One connection sets the published value to a megabyte while the neighbours, subscribed
/// to it, read: every subscriber must get the publication, none be closed, and the setter
/// be answered.
bool PublishLargeValue(Neighbours& neighbours, std::vector<std::string>& breaches) {
    const size_t subscribers = neighbours.OpenReaders();
    std::atomic<bool> done{false};
    bool answered = false;
    std::string reply;
    const Clock::time_point start = Clock::now();
    double answeredAfter = 0;
    std::thread setter([&] {
        try {
            LineClient connection(kAddress, kPort);
            if (!connection.Send(std::string("set {\"path\":\"") + kPublished.path + "\",\"value\":\"" +
                                 std::string(kPublished.bytes, 'p') + "\"}\n") ||
                !connection.ReadLine(reply, kStepWait)) {
                reply = Seconds(start) < static_cast<double>(kStepWait.count()) ? "connection closed" : "no answer";
            }
            answered = reply.rfind("@set ", 0) == 0 && !hostile::CarriesError(reply);
        } catch (const std::exception& error) {
            reply = error.what();
        }
        answeredAfter = Seconds(start);
        done = true;
    });
    neighbours.PumpUntil([&] { return done.load(); }, Clock::now() + 2 * kStepWait);
    setter.join();
    neighbours.PumpUntil([&] { return neighbours.ReceivedCommand(kPublished.bytes) == neighbours.OpenReaders(); },
                         Clock::now() + kStepWait);
    const size_t got = neighbours.ReceivedCommand(kPublished.bytes);
    const size_t open = neighbours.OpenReaders();
    const size_t closed = subscribers - open;
    std::printf("  set of a %zu-byte value published to %zu subscribers: %zu got it, %zu closed, %zu open without it; "
                "the setter %s after %.2f s%s%.100s\n",
                kPublished.bytes, subscribers, got, closed, open - got, answered ? "answered" : "NOT ANSWERED",
                answeredAfter, answered ? "" : ": ", answered ? "" : reply.c_str());
    if (closed != 0) breaches.push_back(std::to_string(closed) + " subscribers closed");
    if (got < open) breaches.push_back(std::to_string(open - got) + " open subscribers without the value");
    if (!answered) breaches.push_back("the setter not answered");
    return got != 0;
}

/// A peer asks a replay of the log history and answers every row: all the rows must come,
/// in order.
bool ReplayAnswered(Neighbours&, std::vector<std::string>& breaches) {
    size_t rows = 0;
    bool inOrder = true;
    bool replied = false;
    const Clock::time_point start = Clock::now();
    try {
        LineClient peer(kAddress, kPort);
        std::string line;
        uint64_t expected = 0;
        // Rows come one at a time, each after the answer to the one before.
        for (bool sent = peer.Send(ReplayLine(0, 0));
             sent && !(rows == kReplayRows && replied) && peer.ReadLine(line, std::chrono::seconds(5));) {
            if (line.rfind("@sublog", 0) == 0) {
                replied = true;
                continue;
            }
            const size_t at = line.find("\"seqno\":\"");
            if (line.rfind("log ", 0) != 0 || at == std::string::npos) continue;
            const std::string seqno = line.substr(at + 9, line.find('"', at + 9) - (at + 9));
            const uint64_t number = std::strtoull(seqno.c_str(), nullptr, 10);
            inOrder = inOrder && (rows == 0 || number == expected);
            expected = number + 1;
            ++rows;
            sent = peer.Send("@log {\"seqno\":\"" + seqno + "\"}\n");
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "replay: %s\n", error.what());
    }
    std::printf("  replay of %zu rows to a peer answering each: %zu rows received%s in %.2f s, the request %s\n",
                kReplayRows, rows, inOrder ? "" : " OUT OF ORDER", Seconds(start),
                replied ? "answered" : "NOT ANSWERED");
    if (rows != kReplayRows) breaches.push_back(std::to_string(rows) + " of " + std::to_string(kReplayRows) + " rows");
    if (!inOrder) breaches.push_back("rows out of order");
    return rows != 0;
}

/// A datagram get of each stored value on galvesk's listener: what comes back must fit one
/// packet.
bool DatagramGets(Neighbours&, std::vector<std::string>& breaches) {
    bool cameBack = false;
    for (const LargeValue& value : {kDatagramSized, kMegabyte}) {
        dispatchertest::DatagramClient socket(kAddress, kPort);
        const std::string request = std::string("get {\"path\":\"") + value.path + "\"}";
        socket.Send(request);
        size_t datagrams = 0;
        size_t bytes = 0;
        size_t largest = 0;
        std::string datagram;
        while (socket.Receive(datagram, std::chrono::seconds(2))) {
            ++datagrams;
            bytes += datagram.size();
            largest = std::max(largest, datagram.size());
        }
        std::printf("  a %zu-byte datagram get of a %zu-byte value brought back %zu datagrams, %zu bytes (largest "
                    "%zu)%s%.60s\n",
                    request.size(), value.bytes, datagrams, bytes, largest, datagrams != 0 ? ", the last: " : "",
                    datagram.c_str());
        if (bytes > kPacketBytes) {
            breaches.push_back("a " + std::to_string(request.size()) + "-byte datagram brought back " +
                               std::to_string(bytes) + " bytes");
        }
        cameBack = cameBack || datagrams != 0;
    }
    return cameBack;
}

/// A line of `word` naming `value` once.
std::string Naming(const char* word, const LargeValue& value) {
    return std::string(word) + " {\"path\":\"" + value.path + "\"}\n";
}

/// A newcomer beside peers that hold the budget asks for large values: each ask is
/// answered, with its reply or an error, and the connection stays.
bool NewcomersLargeAsks(Neighbours&, std::vector<std::string>& breaches) {
    return hostile::LargeAsksAnswered(
        {Naming("get", kHalfMebibyte), Naming("get", kMegabyte), Naming("subscribe", kMegabyte)}, breaches);
}

/// The gets a peer reading slowly asks at once, and how fast it reads.
constexpr size_t kSlowReaderGets = 7;
constexpr size_t kSlowReaderBytesPerSecond = 100 * 1000;

/// A peer asks for several large values at once and reads them slowly: it gets them whole.
bool SlowReader(Neighbours&, std::vector<std::string>& breaches) {
    return hostile::SlowReaderServed(Naming("get", kHalfMebibyte), kSlowReaderGets, kHalfMebibyte.bytes,
                                     kSlowReaderBytesPerSecond, breaches);
}

/// Subscribers reading a large publication beside peers that hold the budget: each gets it.
bool PublicationBesideHolders(Neighbours&, std::vector<std::string>& breaches) {
    const size_t bytes = 512 * 1024;
    return hostile::SubscribersServed(Naming("subscribe", kPublished),
                                      std::string("set {\"path\":\"") + kPublished.path + "\",\"value\":\"" +
                                          std::string(bytes, 'p') + "\"}\n",
                                      30, bytes, breaches);
}

/// Event and log lines whose answers echo 400 KB, sent 30 times by a peer that reads none
/// until all are sent: weighed as every reply is, the connection stays.
bool UnreadEventAndLogReplies(Neighbours&, std::vector<std::string>& breaches) {
    const std::string text(400 * 1000, '7');
    const bool events = hostile::UnreadRepliesAnswered("event {\"path\":\"/e\",\"value\":\"" + text + "\"}\n", 30,
                                                       breaches);
    const bool rows = hostile::UnreadRepliesAnswered("log {\"seqno\":\"" + text + "\"}\n", 30, breaches);
    return events && rows;
}

/// "ls" answers the node, for a folder, the root and a parameter.
bool Listings(Neighbours&, std::vector<std::string>& breaches) {
    bool listed = true;
    for (const char* path : {"/", "/big", kMegabyte.path}) listed = hostile::ListingAnswered(path, breaches) && listed;
    return listed;
}

/// Honest peers first, then peers that never read (the issue's orders): a peer reading
/// seven 512 KiB answers beside 200 that each ask seven 400 kB ones, and 30 subscribers of
/// a 512 KiB value reading it while a set publishes another, beside 115 that each ask one.
bool ReaderFirst(Neighbours&, std::vector<std::string>& breaches) {
    std::string ask;
    std::string holding;
    for (size_t i = 0; i < kSlowReaderGets; ++i) ask += Naming("get", kHalfMebibyte);
    for (size_t i = 0; i < kSlowReaderGets; ++i) holding += Naming("get", kHeld);
    return hostile::ReadersBeforeHolders({1, ask, "", kSlowReaderGets, kHalfMebibyte.bytes, 200, holding}, breaches);
}
bool SubscribersFirst(Neighbours&, std::vector<std::string>& breaches) {
    const std::string set = std::string("set {\"path\":\"") + kHalfMebibyte.path + "\",\"value\":\"" +
                            std::string(kHalfMebibyte.bytes, 'u') + "\"}\n";
    return hostile::ReadersBeforeHolders(
        {30, Naming("subscribe", kHalfMebibyte), set, 2, kHalfMebibyte.bytes, 115, Naming("get", kHeld)}, breaches);
}

/// The folder of many parameters, and "ls" of it written many times at once.
constexpr size_t kManyNames = 15000;
bool OnePeerListing(Neighbours&, std::vector<std::string>& breaches) {
    return hostile::ListingsHoldNoOtherClient("/many", 1, 1000, kAnswerBound, breaches);
}
bool EightPeersListing(Neighbours&, std::vector<std::string>& breaches) {
    return hostile::ListingsHoldNoOtherClient("/many", 8, 5, kAnswerBound, breaches);
}

/// A preset written one byte every 5 s is stored within about a minute.
bool PresetsFolder(const std::string& folder) {
    zqtest::writeFileCreatingFolders(folder + "/Device/Presets/.keep", "");
    return true;
}
bool TricklingPresetWriter(Neighbours&, std::vector<std::string>& breaches) {
    return hostile::TricklingWriterGivesWay("p1", std::chrono::seconds(65), breaches);
}

/// A controller's 300 subscriptions beside 826 silent connections from 59 addresses.
bool LiveSubscriptionsBesideAFullTable(Neighbours&, std::vector<std::string>& breaches) {
    return hostile::SubscriptionsBesideSilentConnections(kFollowed.path, 300, 59, 14, breaches);
}

/// One growth pattern: what its neighbours send, what galvesk must hold before they come,
/// and a step of its own once they are connected.
struct Pattern {
    const char* name;
    Group neighbours;
    /// Given galvesk's working folder; false, said, when it could not be made. Null: nothing.
    bool (*Prepare)(const std::string& folder);
    /// Adds its breaches; true when galvesk served it something. Null: nothing.
    bool (*Step)(Neighbours& neighbours, std::vector<std::string>& breaches);
    /// The neighbours fill what the device keeps, not what only passes through: a
    /// newcomer's request to keep more may be refused for the budget.
    bool keeps = false;
    /// The parameters of the folder "many" its galvesk serves (0: none).
    size_t manyNames = 0;
    /// Its galvesk runs with the socket buffers of a small device (net.ipv4.tcp_wmem).
    bool smallBuffers = false;
};

constexpr bool kKeeps = true;
constexpr bool kUnanswered = false;
constexpr bool kNeverRead = false;
constexpr size_t kAllAtOnce = kNeighbours;

const Pattern kPatterns[] = {
    {"polls", {kNeighbours, SubscriptionModel::kMaxPolls, PollLine}, nullptr, nullptr, kKeeps},
    {"subscriptions", {kNeighbours, sizeof kDescriptorPaths / sizeof kDescriptorPaths[0], SubscriptionLine}, nullptr,
     nullptr, kKeeps},
    {"events", {kNeighbours, Tarvinox::EventSubscriptionModel::kMaxSubscriptions, EventLine}, nullptr, nullptr,
     kKeeps},
    {"unfinished lines", {kNeighbours, 1, UnfinishedLine, 8, kUnanswered}, nullptr, nullptr},
    {"sync sends", {kNeighbours, kSyncBlocks + 1, SyncSendLine}, nullptr, nullptr, kKeeps},
    {"sync receives", {kNeighbours, 1, SyncReceiveLine}, StoreSyncText, nullptr, kKeeps},
    {"file gets", {kNeighbours, 1, FileGetLine}, WriteFile, nullptr, kKeeps},
    {"get of 1024 copies", {1, 2, CopiesAfterOne("get", kMegabyte, 1024)}, StoreLargeValues, nullptr},
    {"subscribe of 1024 copies", {1, 2, CopiesAfterOne("subscribe", kMegabyte, 1024)}, StoreLargeValues, nullptr},
    {"poll of 1024 copies", {1, 4, PollsOfCopies(kMegabyte, 1024)}, StoreLargeValues, nullptr},
    {"200 gets of 100 copies", {200, 2, CopiesAfterOne("get", kHalfMebibyte, 100), kAllAtOnce}, StoreLargeValues,
     nullptr},
    {"20 subscribes of 100 copies", {20, 2, CopiesAfterOne("subscribe", kHalfMebibyte, 100), kAllAtOnce},
     StoreLargeValues, nullptr},
    {"publication to 100", {100, 1, SubscriptionTo(kPublished)}, nullptr, PublishLargeValue},
    {"publication to 1000", {1000, 1, SubscriptionTo(kPublished)}, nullptr, PublishLargeValue},
    {"60 unfinished-line holders", {kHolders, 1, HolderLine, 8, kUnanswered}, nullptr, nullptr},
    {"114 peers never reading", {114, 7, GetOf(kHalfMebibyte), 8, true, kNeverRead}, StoreLargeValues, nullptr},
    {"newcomer's large asks beside 110 peers never reading",
     {110, 7, GetOf(kHalfMebibyte), 8, true, kNeverRead}, StoreLargeValues, NewcomersLargeAsks},
    {"slow reader beside 200 peers never reading", {200, 7, GetOf(kHalfMebibyte), 8, true, kNeverRead},
     StoreLargeValues, SlowReader},
    {"30 subscribers beside 115 peers never reading", {115, 7, GetOf(kHalfMebibyte), 8, true, kNeverRead},
     StoreLargeValues, PublicationBesideHolders},
    {"unread event and log replies", {0, 0, nullptr}, nullptr, UnreadEventAndLogReplies},
    {"listings", {0, 0, nullptr}, nullptr, Listings},
    {"replay answered", {0, 0, nullptr}, nullptr, ReplayAnswered},
    {"replays never answered", {kNeighbours, 1, ReplayLine}, nullptr, nullptr, kKeeps},
    {"datagram gets", {0, 0, nullptr}, StoreLargeValues, DatagramGets},
    {"slow reader first, then 200 peers never reading", {0, 0, nullptr}, StoreLargeValues, ReaderFirst},
    {"slow reader first, then 200 peers never reading, small buffers", {0, 0, nullptr}, StoreLargeValues, ReaderFirst,
     false, 0, true},
    {"30 subscribers first, then 115 peers never reading", {0, 0, nullptr}, StoreLargeValues, SubscribersFirst},
    {"30 subscribers first, then 115 peers never reading, small buffers", {0, 0, nullptr}, StoreLargeValues,
     SubscribersFirst, false, 0, true},
    {"1000 ls of a folder of 15000", {0, 0, nullptr}, nullptr, OnePeerListing, false, kManyNames},
    {"8 peers writing 5 ls of a folder of 15000", {0, 0, nullptr}, nullptr, EightPeersListing, false, kManyNames},
    {"trickling writer of a preset", {0, 0, nullptr}, PresetsFolder, TricklingPresetWriter},
    {"live subscriptions beside a full table", {0, 0, nullptr}, nullptr, LiveSubscriptionsBesideAFullTable},
};

/// The socket buffers of a small device (net.ipv4.tcp_wmem of the sandbox's own network
/// namespace) while it lives, for the galvesk started after it; the old ones back after.
class SmallSocketBuffers {
public:
    explicit SmallSocketBuffers(bool small) : _small(small) {
        if (!_small) return;
        _old = zqtest::readFile(kPath);
        zqtest::writeFile(kPath, "4096 16384 65536\n");
    }
    ~SmallSocketBuffers() {
        if (_small) zqtest::writeFile(kPath, _old);
    }
    SmallSocketBuffers(const SmallSocketBuffers&) = delete;
    SmallSocketBuffers& operator=(const SmallSocketBuffers&) = delete;

private:
    static constexpr const char* kPath = "/proc/sys/net/ipv4/tcp_wmem";
    const bool _small;
    std::string _old;
};

/// One galvesk, in its own working folder with the descriptor.
std::unique_ptr<zqtest::ChildProcess> StartGalvesk(const std::string& folder, const char* cores, size_t manyNames = 0) {
    zqtest::writeFileCreatingFolders(folder + "/Device/CommonConfig/Descriptor.json", Descriptor(manyNames));
    auto galvesk = std::make_unique<zqtest::ChildProcess>(std::vector<std::string>{
        "/usr/bin/taskset", "-c", cores, "/usr/bin/env", "-C", folder, "Galvesk_Syslog=no", kGalvesk});
    galvesk->launch();
    if (!galvesk->waitForOutput("TQD004I Networking started", 1, 20000)) {
        std::fprintf(stderr, "galvesk did not start: %s%s\n", galvesk->output().c_str(), galvesk->errors().c_str());
        return nullptr;
    }
    return galvesk;
}

std::string Ratio(double value, double baseline) {
    if (baseline <= 0) return "  -  ";
    char text[32];
    std::snprintf(text, sizeof text, "x%.1f", value / baseline);
    return text;
}

void PrintAnswers(const Watcher::Figures& f, const Watcher::Figures& baseline) {
    std::printf("  watcher: %zu answers, p50 %.3f ms (%s), p99 %.3f ms (%s), worst %.1f ms (%s) while galvesk used "
                "%.0f ms of processor time%s%s\n",
                f.answers, f.p50Ms, Ratio(f.p50Ms, baseline.p50Ms).c_str(), f.p99Ms,
                Ratio(f.p99Ms, baseline.p99Ms).c_str(), f.worstMs, Ratio(f.worstMs, baseline.worstMs).c_str(),
                f.worstBusyMs, f.fault.empty() ? "" : "; FAILED: ", f.fault.c_str());
}

void PrintNewcomers(const Newcomers::Figures& f) {
    std::printf("  newcomers: %zu of %zu served;", f.served, f.tried);
    for (size_t w = 0; w < f.answered.size(); ++w) {
        std::printf(" %s %zu", Newcomers::Words()[w].name, f.answered[w]);
        if (f.refused[w] != 0) std::printf(" (%zu refused for the budget)", f.refused[w]);
        std::printf("%s", w + 1 < f.answered.size() ? "," : "");
    }
    std::printf(" answered; slowest answer %.1f ms%s%s\n", f.slowestMs, f.fault.empty() ? "" : "; first fault: ",
                f.fault.c_str());
}

void PrintCounts(const Pattern& pattern, const Neighbours::Counts& c) {
    if (pattern.neighbours.connections == 0) {
        std::printf("%s: no neighbour\n", pattern.name);
        return;
    }
    std::printf("%s: %zu of %zu connected, %zu filled, %zu refused, %zu closed by galvesk, %zu holding what galvesk "
                "took; %llu lines of %zu a connection%s%s",
                pattern.name, c.connected, pattern.neighbours.connections, c.filled, c.refused, c.closed, c.holding,
                static_cast<unsigned long long>(c.lines), pattern.neighbours.lines,
                c.capReached ? "; stopped at the cap" : "", c.outOfTime ? "; stopped out of time" : "");
    if (c.unanswered != 0 || c.unread != 0) {
        std::printf("; once settled, %llu lines unanswered and %llu bytes unread",
                    static_cast<unsigned long long>(c.unanswered), static_cast<unsigned long long>(c.unread));
    }
    std::printf("\n");
}

/// What galvesk must hold before the neighbours come, made; false when it could not be.
bool Prepare(const Pattern& pattern, const std::string& folder, pid_t galvesk) {
    if (pattern.Prepare == nullptr) return true;
    const size_t descriptors = zqtest::openDescriptorCount(galvesk);
    if (!pattern.Prepare(folder)) return false;
    // A connection that prepared must have gone before the neighbours take the others.
    for (int i = 0; i < 200 && zqtest::openDescriptorCount(galvesk) > descriptors; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

/// What one pattern showed.
struct Figures {
    Neighbours::Counts counts;
    Watcher::Figures answers;
    Newcomers::Figures newcomers;
    /// A connection holds a line galvesk took, or the pattern's step was served something.
    bool tookSomething = false;
    long beforeKiB = 0;
    long peakKiB = 0;
    long afterKiB = 0;  ///< negative once galvesk is gone
    bool capReached = false;
};

/// Fills, runs the pattern's step, tries the newcomers and holds, beside the watcher; the
/// step's breaches go to `breaches`.
Figures Measure(const Pattern& pattern, pid_t galvesk, long capKiB, std::chrono::seconds fillTime,
                std::chrono::milliseconds hold, std::vector<std::string>& breaches) {
    Figures figures;
    figures.beforeKiB = zqtest::residentKiB(galvesk);
    hostile::GrowthSampler sampler(galvesk, figures.beforeKiB, capKiB);
    Neighbours neighbours(pattern.neighbours);
    Watcher watcher(galvesk);
    neighbours.Fill(sampler.CapReached(), fillTime, watcher.Port());
    const bool stepServed = pattern.Step != nullptr && pattern.Step(neighbours, breaches);
    Newcomers newcomers(kNewcomers, kNewcomerBound, pattern.keeps);
    const auto newcomersEnd = Clock::now() + kNewcomerBound * static_cast<int>(Newcomers::Words().size() + 1);
    neighbours.PumpUntil([&] { return newcomers.Done(); }, newcomersEnd);
    figures.newcomers = newcomers.Result();
    // What the neighbours filled stays while the watcher goes on.
    neighbours.PumpUntil([] { return false; }, Clock::now() + hold);
    figures.afterKiB = zqtest::residentKiB(galvesk);
    watcher.Stop();
    sampler.Stop();
    figures.capReached = sampler.CapReached();
    figures.peakKiB = std::max(sampler.PeakKiB(), figures.afterKiB);
    figures.counts = neighbours.Result();
    figures.answers = watcher.Result();
    figures.tookSomething = stepServed || figures.counts.holding != 0;
    return figures;
}

/// Prints the figures and adds the breaches they show.
void Judge(const Pattern& pattern, const Figures& f, long capKiB, const Watcher::Figures& baseline,
           std::vector<std::string>& breaches) {
    PrintCounts(pattern, f.counts);
    PrintAnswers(f.answers, baseline);
    PrintNewcomers(f.newcomers);
    const long growthKiB = f.peakKiB - f.beforeKiB;
    std::printf("  RSS %ld KiB before, peak %ld KiB (+%ld MiB), ", f.beforeKiB, f.peakKiB, growthKiB / 1024);
    if (f.afterKiB < 0) {
        std::printf("%s\n", f.capReached ? "GALVESK KILLED AT THE CAP" : "galvesk gone");
    } else {
        std::printf("after %ld KiB (%+ld MiB)\n", f.afterKiB, (f.afterKiB - f.beforeKiB) / 1024);
    }
    if (f.capReached) {
        breaches.insert(breaches.begin(), "killed past +" + std::to_string(capKiB / 1024) + " MiB");
    } else if (growthKiB > kBudgetKiB) {
        breaches.insert(breaches.begin(), "+" + std::to_string(growthKiB / 1024) + " MiB, past the device's " +
                                              std::to_string(kBudgetKiB / 1024) + " MiB");
    }
    if (f.counts.connected < pattern.neighbours.connections) {
        breaches.push_back("only " + std::to_string(f.counts.connected) + " neighbours connected");
    }
    if (!f.answers.fault.empty()) {
        breaches.push_back("the watcher's " + f.answers.fault);
    } else if (f.answers.worstMs > static_cast<double>(kAnswerBound.count())) {
        breaches.push_back("the watcher waited " + std::to_string(static_cast<long>(f.answers.worstMs)) +
                           " ms for an answer");
    }
    if (f.newcomers.served < f.newcomers.tried) {
        breaches.push_back(std::to_string(f.newcomers.tried - f.newcomers.served) + " of " +
                           std::to_string(f.newcomers.tried) + " newcomers not served");
    }
    if (!f.tookSomething) breaches.push_back("filled nothing");
}

/// Runs `pattern` on a galvesk of its own; its breaches, empty when it held.
std::vector<std::string> Run(const Pattern& pattern, const zqtest::TempDir& folder, const char* serverCores,
                             long capKiB, std::chrono::seconds fillTime, std::chrono::milliseconds hold,
                             const Watcher::Figures& baseline) {
    std::vector<std::string> breaches;
    const SmallSocketBuffers buffers(pattern.smallBuffers);
    auto galvesk = StartGalvesk(folder / pattern.name, serverCores, pattern.manyNames);
    if (!galvesk) {
        breaches.push_back("galvesk did not start");
        std::printf("%s: galvesk did not start\n", pattern.name);
    } else if (!Prepare(pattern, folder / pattern.name, galvesk->pid())) {
        breaches.push_back("could not prepare");
        std::printf("%s: could not prepare\n", pattern.name);
    } else {
        const Figures figures = Measure(pattern, galvesk->pid(), capKiB, fillTime, hold, breaches);
        Judge(pattern, figures, capKiB, baseline, breaches);
        if (!figures.capReached && !galvesk->running()) {
            breaches.push_back("galvesk ended by itself");
            std::printf("  galvesk ended: %.2000s%.2000s\n", galvesk->output().c_str(), galvesk->errors().c_str());
        } else if (!figures.capReached && (!galvesk->stop() || galvesk->status() != 0)) {
            breaches.push_back("galvesk's exit status " + std::to_string(galvesk->status()));
        }
    }
    std::string verdict;
    for (const std::string& breach : breaches) verdict += (verdict.empty() ? "" : "; ") + breach;
    std::printf("  verdict: %s%s\n", breaches.empty() ? "held" : "BREACHED: ", verdict.c_str());
    std::fflush(stdout);
    return breaches;
}

long FromEnvironment(const char* name, long otherwise) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::atol(text) : otherwise;
}

}  // namespace

int main(int argc, char** argv) {
    zqtest::requireSandbox(argv[0]);
    alarm(kDeadlineSeconds);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    const auto hold = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    const char* serverCores = std::getenv("BENCH_SERVER_CORES");
    if (serverCores == nullptr || *serverCores == '\0') serverCores = "1";
    const long capKiB = FromEnvironment("HOSTILE_CAP_MIB", 1024) * 1024;
    const std::chrono::seconds fillTime(FromEnvironment("HOSTILE_FILL_SECONDS", 60));
    const char* only = std::getenv("HOSTILE_ONLY");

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
    std::printf("galvesk on cores %s; up to %zu neighbour connections, one watcher and %zu newcomers; patterns stop "
                "filling after %lld s, galvesk is killed at +%ld MiB; each pattern holds for %.1f s; the device may "
                "hold %ld MiB above its idle size; the watcher may wait %lld ms for an answer, a newcomer %lld ms\n",
                serverCores, kNeighbours, kNewcomers, static_cast<long long>(fillTime.count()), capKiB / 1024,
                seconds, kBudgetKiB / 1024, static_cast<long long>(kAnswerBound.count()),
                static_cast<long long>(kNewcomerBound.count()));

    Watcher::Figures baseline;
    {
        auto galvesk = StartGalvesk(folder / "quiet", serverCores);
        if (!galvesk) return 1;
        const long beforeKiB = zqtest::residentKiB(galvesk->pid());
        Watcher watcher(galvesk->pid());
        std::this_thread::sleep_for(hold);
        watcher.Stop();
        baseline = watcher.Result();
        std::printf("no neighbour: RSS %ld KiB, after %ld KiB\n", beforeKiB, zqtest::residentKiB(galvesk->pid()));
        PrintAnswers(baseline, baseline);
        galvesk->stop();
        if (!baseline.fault.empty()) return 1;
    }

    const Clock::time_point start = Clock::now();
    std::vector<std::string> breached;
    size_t run = 0;
    for (const Pattern& pattern : kPatterns) {
        if (only != nullptr && std::string(pattern.name).find(only) == std::string::npos) continue;
        ++run;
        if (!Run(pattern, folder, serverCores, capKiB, fillTime, hold, baseline).empty()) {
            breached.push_back(pattern.name);
        }
    }
    std::string names;
    for (const std::string& name : breached) names += (names.empty() ? "" : ", ") + name;
    std::printf("%zu of %zu patterns held in %.0f s%s%s\n", run - breached.size(), run, Seconds(start),
                breached.empty() ? "" : "; breached: ", names.c_str());
    return breached.empty() ? 0 : 1;
}
