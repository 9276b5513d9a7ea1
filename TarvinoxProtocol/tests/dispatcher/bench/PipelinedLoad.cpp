/*
 * Drives a server with a closed loop of identical requests over many TCP connections and records
 * the latency of each answered one. The connections are opened first and dealt out round robin to
 * threads, which share only the plan and otherwise work on their own connections and latency list,
 * so the loop needs no locks. Each thread fills its connections to the planned depth, then sends
 * one new request for every complete reply it reads. Once all threads are joined, their latencies
 * are merged and the sockets closed.
 */
#include "PipelinedLoad.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

namespace dispatchertest {

namespace {

using Clock = std::chrono::steady_clock;

/// How long a thread waits for a reply before it gives the run up.
constexpr int kSilenceMillis = 5000;
// Not a limit on reply size: epoll is level-triggered here, so bytes beyond one read are reported
// again by the next wait.
constexpr std::size_t kReadSize = 64 * 1024;

/// One connection: the send times of its requests in flight (a ring, oldest at `head`)
/// and the lines read so far of the reply to its oldest request.
struct Connection {
    int fd = -1;
    std::vector<Clock::time_point> sent;
    // Only grows; it is taken modulo the depth where it indexes `sent`.
    std::size_t head = 0;
    std::size_t lines = 0;
};

// Returns a connected blocking socket that the caller must close, or -1 with nothing left open.
int Connect(const PipelinedPlan& plan) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(plan.port);
    const int one = 1;
    if (inet_pton(AF_INET, plan.address.c_str(), &address.sin_addr) != 1 ||
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

/// Sends the first `count` requests of `burst` in one write (more only if the socket
/// takes them in parts).
bool SendRequests(int fd, const std::string& burst, std::size_t requestSize, std::size_t count) {
    const char* at = burst.data();
    std::size_t left = requestSize * count;
    while (left > 0) {
        // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE that would end
        // the process.
        const ssize_t sent = send(fd, at, left, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        at += sent;
        left -= static_cast<std::size_t>(sent);
    }
    return true;
}

/// One thread's share of the connections, until `end`.
bool Drive(const PipelinedPlan& plan, std::vector<Connection>& connections, Clock::time_point start,
           Clock::time_point end, std::vector<double>& latencies) {
    // All requests are the same bytes, so a prefix of this string serves for any count up to the
    // depth.
    std::string burst;
    for (std::size_t i = 0; i < plan.depth; ++i) burst += plan.request;
    const int poller = epoll_create1(EPOLL_CLOEXEC);
    if (poller < 0) return false;
    bool ok = true;
    for (std::size_t index = 0; index < connections.size() && ok; ++index) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = index;
        ok = epoll_ctl(poller, EPOLL_CTL_ADD, connections[index].fd, &event) == 0;
    }
    std::this_thread::sleep_until(start);
    for (Connection& connection : connections) {
        connection.sent.assign(plan.depth, Clock::now());
        ok = ok && SendRequests(connection.fd, burst, plan.request.size(), plan.depth);
    }
    std::vector<epoll_event> ready(connections.size());
    std::vector<char> buffer(kReadSize);
    while (ok && Clock::now() < end) {
        const int count = epoll_wait(poller, ready.data(), static_cast<int>(ready.size()), kSilenceMillis);
        if (count <= 0) {
            ok = false;
            break;
        }
        for (int i = 0; i < count && ok; ++i) {
            Connection& connection = connections[ready[static_cast<std::size_t>(i)].data.u64];
            // MSG_DONTWAIT keeps one connection without data from blocking the thread's other
            // connections.
            const ssize_t read = recv(connection.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (read < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (read <= 0) {
                ok = false;
                break;
            }
            std::size_t answered = 0;
            const char* const stop = buffer.data() + read;
            for (const char* at = buffer.data(); at != stop; ++at) {
                at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(stop - at)));
                if (at == nullptr) break;
                // The line count outlives the read, so a reply may be split between reads: with
                // two lines per reply, a read holding three newlines completes one reply and
                // leaves `lines` at 1.
                if (++connection.lines < plan.replyLines) continue;
                connection.lines = 0;
                ++answered;
            }
            if (answered == 0) continue;
            // More replies than requests in flight: the server answers something else.
            if (answered > plan.depth) {
                ok = false;
                break;
            }
            const Clock::time_point now = Clock::now();
            for (std::size_t n = 0; n < answered; ++n) {
                // Replies are matched to requests in order, oldest first. With depth 8 and `head`
                // at 6, three replies use slots 6, 7 and 0, and each slot then holds the send time
                // of the request that replaces the answered one.
                Clock::time_point& sent = connection.sent[connection.head++ % plan.depth];
                latencies.push_back(std::chrono::duration<double, std::micro>(now - sent).count());
                sent = now;
            }
            ok = SendRequests(connection.fd, burst, plan.request.size(), answered);
        }
    }
    close(poller);
    return ok;
}

void PinThread(std::thread& thread, int core) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    pthread_setaffinity_np(thread.native_handle(), sizeof set, &set);
}

}  // namespace

// An empty string gives an empty list, and a range whose end is below its start adds nothing.
std::vector<int> CoreList(const std::string& cores) {
    std::vector<int> list;
    std::stringstream items(cores);
    std::string item;
    while (std::getline(items, item, ',')) {
        const std::size_t dash = item.find('-');
        const int first = std::atoi(item.substr(0, dash).c_str());
        const int last = dash == std::string::npos ? first : std::atoi(item.substr(dash + 1).c_str());
        for (int core = first; core <= last; ++core) list.push_back(core);
    }
    return list;
}

PipelinedOutcome RunPipelined(const PipelinedPlan& plan) {
    PipelinedOutcome outcome;
    // No thread is left without a connection unless there are none at all: 3 cores and 50
    // connections give shares of 17, 17 and 16.
    const std::size_t threads = std::max<std::size_t>(1, std::min(plan.cores.size(), plan.connections));
    std::vector<std::vector<Connection>> shares(threads);
    for (std::size_t i = 0; i < plan.connections; ++i) {
        Connection connection;
        connection.fd = Connect(plan);
        outcome.ok = outcome.ok && connection.fd >= 0;
        shares[i % threads].push_back(connection);
    }
    std::vector<std::vector<double>> latencies(threads);
    // Chars rather than bools, because std::vector<bool> packs its elements into shared words and
    // threads writing neighbouring ones would race.
    std::vector<char> done(threads, 0);
    if (outcome.ok) {
        // Every thread starts at once, once all are placed on their cores.
        const Clock::time_point start = Clock::now() + std::chrono::milliseconds(50);
        const Clock::time_point end =
            start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(plan.seconds));
        std::vector<std::thread> running;
        for (std::size_t t = 0; t < threads; ++t) {
            // Room for about a million samples up front, so that growing the list does not disturb
            // the timing before then.
            latencies[t].reserve(1 << 20);
            running.emplace_back([&, t] { done[t] = Drive(plan, shares[t], start, end, latencies[t]); });
            if (!plan.cores.empty()) PinThread(running.back(), plan.cores[t]);
        }
        for (std::thread& thread : running) thread.join();
        // Measured rather than taken from the plan, since a thread checks `end` only between
        // batches and may finish later.
        outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    for (std::size_t t = 0; t < threads; ++t) {
        outcome.ok = outcome.ok && done[t] != 0;
        outcome.latencies.insert(outcome.latencies.end(), latencies[t].begin(), latencies[t].end());
        // Runs after failures too, so the connections that did open are closed even when another
        // could not be.
        for (const Connection& connection : shares[t]) {
            if (connection.fd >= 0) close(connection.fd);
        }
    }
    return outcome;
}

}  // namespace dispatchertest
