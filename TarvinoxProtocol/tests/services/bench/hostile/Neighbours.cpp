/*
 * Opens a group's connections to galvesk and fills them with lines from the caller's thread,
 * driven by one level-triggered epoll set. Fill starts connections up to the group's limit and
 * calls Pump, which hands ready sockets to Read and Write by their index in _peers. Those two keep
 * the counters from which Done, Filling and Unanswered work out the progress. Nothing is read or
 * written outside Fill and PumpUntil, so a caller must keep pumping for readers to stay drained.
 * Result joins what Fill left in _fill with the counters as they stand.
 */
#include "Neighbours.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "GalveskPeers.h"

namespace hostile {

namespace {

/// How much of the start of each line galvesk sends is kept: enough to see the word and
/// whether a reply carries an error.
constexpr size_t kKeptBytes = 256;
constexpr uint32_t kReadable = EPOLLIN;
constexpr uint32_t kWritable = EPOLLOUT;

}  // namespace

// Connecting blocks; O_NONBLOCK comes after it, so that a full or empty socket gives EAGAIN
// instead of stalling the other connections. The first failure ends the loop, which keeps i equal
// to the index in _peers that the epoll data stands for.
Neighbours::Neighbours(const Group& group) : _group(group), _epoll(epoll_create1(0)) {
    for (size_t i = 0; i < group.connections; ++i) {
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
        peer.port = LocalPort(peer.fd);
        _peers.push_back(peer);
        epoll_event event{};
        // Even with no events asked for, epoll reports EPOLLHUP and EPOLLERR, which Pump needs for
        // connections that do not read.
        event.events = group.reads ? kReadable : 0u;
        event.data.u64 = i;
        epoll_ctl(_epoll, EPOLL_CTL_ADD, peer.fd, &event);
    }
    _fill.connected = _peers.size();
}

Neighbours::~Neighbours() {
    for (Peer& peer : _peers) close(peer.fd);
    close(_epoll);
}

void Neighbours::Fill(const std::atomic<bool>& stop, std::chrono::seconds fillTime, uint16_t clientPort) {
    const Clock::time_point fillEnd = Clock::now() + fillTime;
    size_t next = 0;
    while (true) {
        const bool timeUp = Clock::now() >= fillEnd;
        _fill.capReached = stop.load();
        // Time counts as run out only when work was left: a connection not started or one still
        // filling. If stop is set too, the cap is the reason given.
        if (timeUp && !_fill.capReached && (next < _peers.size() || Filling() != 0)) _fill.outOfTime = true;
        while (!timeUp && !_fill.capReached && next < _peers.size() && Filling() < _group.atOnce) Start(next++);
        if (timeUp || _fill.capReached) {
            // A line cut off halfway stays unfinished and is not counted in sent.
            for (Peer& peer : _peers) peer.stopped = true;
            break;
        }
        if (next == _peers.size() && Filling() == 0) break;
        Pump(std::chrono::milliseconds(20));
    }
    // The last answers, then the bytes galvesk has not read (unfinished lines have no answer).
    PumpUntil([&] { return stop.load() || (Unanswered() == 0 && UnreadBytes(clientPort) == 0); },
              Clock::now() + kSettleTime);
    _fill.unanswered = Unanswered();
    _fill.unread = UnreadBytes(clientPort);
}

void Neighbours::PumpUntil(const std::function<bool()>& done, Clock::time_point end) {
    while (Clock::now() < end && !done()) Pump(std::chrono::milliseconds(20));
}

size_t Neighbours::OpenReaders() const {
    if (!_group.reads) return 0;
    return static_cast<size_t>(std::count_if(_peers.begin(), _peers.end(), [](const Peer& p) { return !p.closed; }));
}

size_t Neighbours::ReceivedCommand(size_t bytes) const {
    if (!_group.reads) return 0;
    return static_cast<size_t>(std::count_if(_peers.begin(), _peers.end(), [bytes](const Peer& p) {
        return !p.closed && p.longestCommand >= bytes;
    }));
}

Neighbours::Counts Neighbours::Result() const {
    Counts counts = _fill;
    const std::set<uint16_t> established = EstablishedPeerPorts();
    const bool awaitsAnswers = _group.answered && _group.reads;
    for (const Peer& peer : _peers) {
        if (!peer.started) continue;
        // A connection that does not read asks for no EPOLLIN, so an orderly close by galvesk can
        // go unseen here; the lookup by local port covers that.
        const bool closed = peer.closed || established.count(peer.port) == 0;
        if (closed) {
            ++counts.closed;
        } else if (peer.refused) {
            ++counts.refused;
        } else if (peer.allSent && (!awaitsAnswers || peer.replies >= peer.sent)) {
            ++counts.filled;
        }
        counts.lines += peer.sent;
        // One reply is set aside for the refusal: a refused connection with 1 reply holds nothing,
        // one with 3 does.
        const bool took = awaitsAnswers ? peer.replies > (peer.refused ? 1u : 0u) : peer.sent > 0;
        if (!closed && took) ++counts.holding;
    }
    return counts;
}

void Neighbours::Start(size_t index) {
    _peers[index].started = true;
    Write(index);
}

size_t Neighbours::Filling() const {
    size_t filling = 0;
    for (const Peer& peer : _peers) filling += peer.started && !Done(peer);
    return filling;
}

// Where answers are awaited, being stopped is not enough: with 5 lines sent and 3 replies, the
// connection keeps its place among the atOnce until 2 more replies come or it closes.
bool Neighbours::Done(const Peer& peer) const {
    if (peer.closed) return true;
    if (!peer.stopped) return false;
    return !_group.answered || !_group.reads || peer.replies >= peer.sent;
}

uint64_t Neighbours::Unanswered() const {
    if (!_group.answered || !_group.reads) return 0;
    uint64_t lines = 0;
    for (const Peer& peer : _peers) {
        if (peer.started && !Done(peer)) lines += peer.sent > peer.replies ? peer.sent - peer.replies : 1;
    }
    return lines;
}

// Sends line after line without waiting for replies, until the socket takes no more, the lines run
// out or the peer is stopped. out and written carry a partly sent line over to the next call.
void Neighbours::Write(size_t index) {
    Peer& peer = _peers[index];
    while (!peer.stopped && !peer.closed) {
        if (peer.written == peer.out.size()) {
            peer.out.clear();
            peer.written = 0;
            while (peer.out.empty() && peer.next < _group.lines) peer.out = _group.Line(index, peer.next++);
            if (peer.out.empty()) {
                peer.allSent = peer.stopped = true;
                break;
            }
        }
        // Without MSG_NOSIGNAL, writing to a connection galvesk has closed would raise SIGPIPE,
        // which by default ends the process.
        const ssize_t n = send(peer.fd, peer.out.data() + peer.written, peer.out.size() - peer.written, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) {
            Close(index);
            return;
        }
        peer.written += static_cast<size_t>(n);
        if (peer.written == peer.out.size()) ++peer.sent;
    }
    epoll_event event{};
    // EPOLLOUT must go once nothing is left to send, or each epoll_wait would return at once for a
    // socket with buffer space.
    event.events = (_group.reads ? kReadable : 0u) | (peer.stopped || peer.closed ? 0u : kWritable);
    event.data.u64 = index;
    epoll_ctl(_epoll, EPOLL_CTL_MOD, peer.fd, &event);
}

void Neighbours::Read(size_t index) {
    Peer& peer = _peers[index];
    char buffer[1 << 16];
    while (!peer.closed) {
        const ssize_t n = recv(peer.fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            Close(index);
            return;
        }
        const char* start = buffer;
        const char* const end = buffer + n;
        while (start < end) {
            const char* lineFeed = static_cast<const char*>(std::memchr(start, '\n', static_cast<size_t>(end - start)));
            // A line may span several recv calls: a tail without a line feed is added to the
            // peer's state, and EndLine waits for the line feed.
            Take(peer, start, static_cast<size_t>((lineFeed != nullptr ? lineFeed : end) - start));
            if (lineFeed == nullptr) break;
            EndLine(peer);
            start = lineFeed + 1;
        }
    }
}

void Neighbours::Take(Peer& peer, const char* bytes, size_t size) {
    // The full length is counted although the text is cut: a 300-byte line leaves 256 bytes in
    // `in` and 300 in inBytes.
    peer.inBytes += size;
    if (peer.in.size() < kKeptBytes) peer.in.append(bytes, std::min(size, kKeptBytes - peer.in.size()));
}

/// A reply ("@" word) counts, and one with an error is a refusal, which ends the filling of
/// its connection; galvesk's own commands (publications, rows, blocks) are measured only.
void Neighbours::EndLine(Peer& peer) {
    if (peer.in.rfind("@", 0) == 0) {
        ++peer.replies;
        if (CarriesError(peer.in)) peer.refused = peer.stopped = true;
    } else if (!peer.in.empty()) {
        peer.longestCommand = std::max(peer.longestCommand, peer.inBytes);
    }
    peer.in.clear();
    peer.inBytes = 0;
}

void Neighbours::Close(size_t index) {
    Peer& peer = _peers[index];
    peer.closed = true;
    // Out of the set, a hung-up socket no longer wakes each wait. The descriptor stays open until
    // the destructor.
    epoll_ctl(_epoll, EPOLL_CTL_DEL, peer.fd, nullptr);
}

void Neighbours::Pump(std::chrono::milliseconds wait) {
    epoll_event events[64];
    const int ready = epoll_wait(_epoll, events, 64, static_cast<int>(wait.count()));
    for (int i = 0; i < ready; ++i) {
        const size_t index = events[i].data.u64;
        // A hang-up goes through Read too, so bytes still queued are taken before recv reports the
        // end.
        if (_group.reads && (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR))) {
            Read(index);
        } else if (!_group.reads && (events[i].events & (EPOLLHUP | EPOLLERR))) {
            Close(index);
        }
        if ((events[i].events & EPOLLOUT) && !_peers[index].closed) Write(index);
    }
}

}  // namespace hostile
