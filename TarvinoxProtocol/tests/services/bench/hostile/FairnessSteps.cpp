/*
 * Loads galvesk over loopback with large, slow, unread or silent traffic and measures whether the
 * peers under test are still served. The steps share no state: each opens its own connections,
 * counts what came back, prints a summary and appends a text to `breaches` for what fell short.
 * The return value is not the verdict in general: it mostly tells whether the step got far enough
 * to mean anything, so a caller has to look at `breaches` as well. Exceptions are caught inside
 * the steps and show up as a fault text or as counts that stay low.
 */
#include "FairnessSteps.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <thread>

#include "GalveskPeers.h"
#include "LineClient.h"

namespace hostile {

namespace {

using dispatchertest::LineClient;
using Clock = std::chrono::steady_clock;

/// How long a step waits for one answer.
constexpr std::chrono::seconds kAnswerWait{30};

/// Whether galvesk ended the connection of `client` (what it sent before is read first).
bool Ended(LineClient& client) {
    // Polls without waiting. POLLRDHUP is reported as soon as the other side has closed its
    // sending half, even while received bytes are still unread, so a true result does not mean
    // that nothing is left to read. POLLHUP and POLLERR come back without being asked for.
    pollfd poller{client.Descriptor(), POLLRDHUP, 0};
    return poll(&poller, 1, 0) > 0 && (poller.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

/// The connection still answers a small word.
bool StillAnswers(LineClient& client) {
    // Reads exactly one line and takes it for the answer, so replies to earlier requests must have
    // been read before; a leftover one would be mistaken for the answer and give false.
    std::string reply;
    return client.Send("getdevicestate {}\n") && client.ReadLine(reply, kAnswerWait) &&
           reply.rfind("@getdevicestate ", 0) == 0;
}

/// Takes in next to nothing: what galvesk sends waits on its side.
void ReadNextToNothing(LineClient& client) {
    // Works on a connected socket and is called before the requests go out, so that their replies
    // already meet the small window. The kernel then advertises little space and the sender's data
    // backs up on its side. Reading remains possible, just in small portions, which
    // UnreadRepliesAnswered relies on.
    const int small = 4096;
    setsockopt(client.Descriptor(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    setsockopt(client.Descriptor(), IPPROTO_TCP, TCP_WINDOW_CLAMP, &small, sizeof small);
}

}  // namespace

// Sends the lines one at a time on a single connection, each after the reply to the one before,
// and stops at the first that gets none. The lines go out as given, so they must bring their own
// line end. True needs just one answered line; a later failure is told through `breaches`.
bool LargeAsksAnswered(const std::vector<std::string>& lines, std::vector<std::string>& breaches) {
    size_t answered = 0;
    size_t refused = 0;
    std::string fault;
    try {
        LineClient newcomer(kAddress, kPort);
        for (const std::string& line : lines) {
            std::string reply;
            if (!newcomer.Send(line) || !newcomer.ReadLine(reply, kAnswerWait)) {
                fault = "no answer to " + line.substr(0, 40) + (Ended(newcomer) ? ", the connection closed" : "");
                break;
            }
            ++answered;
            // A reply that carries an error still counts as answered: refusing a large ask is
            // acceptable here, silence or a closed connection is not.
            refused += CarriesError(reply) ? 1 : 0;
        }
        // Asked only without a fault, because a reply still outstanding would be taken for the
        // answer to this probe.
        if (fault.empty() && !StillAnswers(newcomer)) fault = "the connection no longer answers";
    } catch (const std::exception& error) {
        fault = error.what();
    }
    std::printf("  a newcomer's %zu large asks: %zu answered (%zu with an error)%s%s\n", lines.size(), answered,
                refused, fault.empty() ? "" : "; ", fault.c_str());
    if (!fault.empty()) breaches.push_back("newcomer: " + fault);
    return answered != 0;
}

// Asks for `count` replies at once, then takes them in at a limited pace. `bytes` is the least
// length of a whole reply without its line end, and `bytesPerSecond` must not be 0 because the
// deadline is divided by it. The socket is read with recv directly, which works because ReadLine
// is not used on this connection and so cannot have taken bytes out of the stream.
bool SlowReaderServed(const std::string& line, size_t count, size_t bytes, size_t bytesPerSecond,
                      std::vector<std::string>& breaches) {
    size_t whole = 0;
    size_t received = 0;
    bool closed = false;
    const Clock::time_point start = Clock::now();
    try {
        LineClient reader(kAddress, kPort);
        std::string all;
        for (size_t i = 0; i < count; ++i) all += line;
        reader.Send(all);
        // A tenth of a second's worth at a time.
        const size_t chunk = bytesPerSecond / 10 + 1;
        // The added byte keeps the chunk above zero for rates under 10 B/s; a recv of length 0
        // returns 0 and would pass for a closed connection.
        std::vector<char> buffer(chunk);
        size_t lineBytes = 0;
        // The time the replies need at the given pace, plus a minute of slack: 10 replies of
        // 1000000 bytes at 100000 B/s get 100 + 60 = 160 seconds.
        const Clock::time_point end = start + std::chrono::seconds(count * bytes / bytesPerSecond + 60);
        while (whole < count && Clock::now() < end) {
            pollfd poller{reader.Descriptor(), POLLIN, 0};
            // The one-second limit lets the loop look at the deadline again when nothing arrives.
            if (poll(&poller, 1, 1000) <= 0) continue;
            const ssize_t got = recv(reader.Descriptor(), buffer.data(), chunk, 0);
            if (got <= 0) {
                closed = true;
                break;
            }
            received += static_cast<size_t>(got);
            for (ssize_t i = 0; i < got; ++i) {
                if (buffer[static_cast<size_t>(i)] != '\n') {
                    ++lineBytes;
                    continue;
                }
                // `lineBytes` runs on across chunks, so a reply split over several reads is
                // measured in full. A shorter line, such as a brief error, ends here without
                // counting as whole.
                whole += lineBytes >= bytes ? 1 : 0;
                lineBytes = 0;
            }
            // This pause sets the pace: at most one chunk is taken per tenth of a second.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "slow reader: %s\n", error.what());
    }
    std::printf("  a peer reading at %zu B/s: %zu of %zu replies whole, %zu bytes in %.1f s%s\n", bytesPerSecond,
                whole, count, received, std::chrono::duration<double>(Clock::now() - start).count(),
                closed ? ", CLOSED" : "");
    if (whole < count) {
        breaches.push_back("a reading peer got " + std::to_string(whole) + " of " + std::to_string(count) +
                           " replies" + (closed ? ", closed after " + std::to_string(received) + " bytes" : ""));
    }
    return received != 0;
}

// Makes all subscriptions first, then sends a single `set`, then visits the subscribers one after
// the other; a publication for a later subscriber waits in its connection until its turn. After a
// failed subscription the set is left out, and the missing publications are reported beside the
// fault.
bool SubscribersServed(const std::string& subscribe, const std::string& set, size_t readers, size_t bytes,
                       std::vector<std::string>& breaches) {
    std::vector<std::unique_ptr<LineClient>> subscribers;
    size_t got = 0;
    size_t closed = 0;
    std::string fault;
    try {
        for (size_t i = 0; i < readers; ++i) {
            subscribers.push_back(std::make_unique<LineClient>(kAddress, kPort));
            std::string reply;
            if (!subscribers.back()->Send(subscribe) || !subscribers.back()->ReadLine(reply, kAnswerWait) ||
                CarriesError(reply)) {
                fault = "a subscription was not made: " + reply.substr(0, 80);
                break;
            }
        }
        if (fault.empty()) {
            LineClient setter(kAddress, kPort);
            std::string reply;
            // Only a missing reply is a fault here; a set refused with an error shows up as
            // subscribers without the publication.
            if (!setter.Send(set) || !setter.ReadLine(reply, kAnswerWait)) fault = "the setter was not answered";
        }
        for (const auto& subscriber : subscribers) {
            std::string line;
            bool published = false;
            // Other lines and publications shorter than `bytes` are passed over. The 10 seconds
            // start anew with each line.
            while (!published && subscriber->ReadLine(line, std::chrono::seconds(10))) {
                published = line.rfind("publish ", 0) == 0 && line.size() >= bytes;
            }
            got += published ? 1 : 0;
            // Looked at only after reading ran dry, so a subscriber that got its publication and
            // was closed afterwards is not counted as closed.
            closed += !published && Ended(*subscriber) ? 1 : 0;
        }
    } catch (const std::exception& error) {
        fault = error.what();
    }
    std::printf("  %zu subscribers reading a %zu-byte publication: %zu got it, %zu closed%s%s\n", readers, bytes, got,
                closed, fault.empty() ? "" : "; ", fault.c_str());
    if (got < readers) breaches.push_back(std::to_string(readers - got) + " subscribers without the publication");
    if (!fault.empty()) breaches.push_back(fault);
    return got != 0;
}

// Sends all `count` lines before reading a single reply, with the receive window kept small, so
// the replies pile up on the other side. Only then are they read and counted, which tells whether
// the backlog was delivered or cost the peer its connection.
bool UnreadRepliesAnswered(const std::string& line, size_t count, std::vector<std::string>& breaches) {
    size_t replies = 0;
    size_t errors = 0;
    bool stays = false;
    try {
        LineClient peer(kAddress, kPort);
        ReadNextToNothing(peer);
        // Failed sends are not looked at: a connection that broke on the way shows as fewer
        // replies below.
        for (size_t i = 0; i < count; ++i) peer.Send(line);
        std::string reply;
        while (replies < count && peer.ReadLine(reply, kAnswerWait)) {
            ++replies;
            errors += CarriesError(reply) ? 1 : 0;
        }
        // The order matters: with replies still unread, StillAnswers would read one of them
        // instead of its own answer.
        stays = replies == count && StillAnswers(peer);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "unread replies: %s\n", error.what());
    }
    std::printf("  %zu lines of %zu bytes not read until sent: %zu answered (%zu errors), the connection %s\n", count,
                line.size(), replies, errors, stays ? "stays" : "CLOSED");
    if (!stays) {
        breaches.push_back(std::to_string(replies) + " of " + std::to_string(count) +
                           " unread lines answered before the connection closed");
    }
    return replies != 0;
}

// Here the return value is the verdict itself. With no reply the text stays empty, which counts as
// not listed, and an exception's text takes the reply's place so that it reaches the breach.
bool ListingAnswered(const std::string& path, std::vector<std::string>& breaches) {
    std::string reply;
    try {
        LineClient client(kAddress, kPort);
        client.Send("ls {\"path\":\"" + path + "\"}\n");
        client.ReadLine(reply, kAnswerWait);
    } catch (const std::exception& error) {
        reply = error.what();
    }
    const bool listed = reply.rfind("@ls {", 0) == 0;
    std::printf("  ls %s: %.60s\n", path.c_str(), reply.c_str());
    if (!listed) breaches.push_back("ls " + path + " answered " + reply.substr(0, 40));
    return listed;
}

namespace {

/// Reads what each client is sent at about 100 kB/s (10 kB every 0.1 s) until each got
/// `lines` lines or `end` came; per client, the lengths of the lines it got whole.
std::vector<std::vector<size_t>> ReadSlowly(const std::vector<std::unique_ptr<LineClient>>& clients, size_t lines,
                                            Clock::time_point end, std::vector<bool>& closed) {
    // One thread serves all clients in turn without blocking, so a client that has nothing to read
    // does not hold up the others. As in SlowReaderServed, recv goes past ReadLine, so callers
    // must not have read lines from these clients before.
    std::vector<std::vector<size_t>> got(clients.size());
    // Length so far of each client's unfinished line, kept between rounds: a line of 25000 bytes
    // arrives over at least three rounds and is entered once, as 25000.
    std::vector<size_t> open(clients.size(), 0);
    closed.assign(clients.size(), false);
    std::vector<char> chunk(10 * 1000);
    for (bool done = false; !done && Clock::now() < end;) {
        done = true;
        for (size_t i = 0; i < clients.size(); ++i) {
            // A client that is closed or has its lines is not read again; when this holds for all
            // of them, `done` stays true and the loop ends.
            if (closed[i] || got[i].size() >= lines) continue;
            done = false;
            const ssize_t bytes = recv(clients[i]->Descriptor(), chunk.data(), chunk.size(), MSG_DONTWAIT);
            // EAGAIN means that nothing is there yet. A negative count also skips the loop below,
            // so nothing is added for that round.
            if (bytes == 0 || (bytes < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) closed[i] = true;
            for (ssize_t k = 0; k < bytes; ++k) {
                if (chunk[static_cast<size_t>(k)] != '\n') {
                    ++open[i];
                    continue;
                }
                got[i].push_back(open[i]);
                open[i] = 0;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return got;
}

/// A connection from `source`, an address of this host; -1 when it could not be made.
int ConnectFrom(const std::string& source) {
    // The source port is left at 0, so the kernel picks a free one at bind. The caller owns the
    // returned descriptor and must close it; a socket that fails to bind or connect is closed
    // here.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kPort);
    inet_pton(AF_INET, kAddress, &to.sin_addr);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// The order makes the test: the readers ask first and are already being read when the holders
// arrive, one by one, each asking for data it does not take in. The step then counts the readers
// that still got all their lines whole.
bool ReadersBeforeHolders(const HonestReaders& honest, std::vector<std::string>& breaches) {
    std::vector<std::unique_ptr<LineClient>> readers;
    std::vector<std::unique_ptr<LineClient>> holders;
    std::vector<std::vector<size_t>> got;
    std::vector<bool> closed;
    std::string fault;
    const Clock::time_point start = Clock::now();
    try {
        for (size_t i = 0; i < honest.readers; ++i) {
            readers.push_back(std::make_unique<LineClient>(kAddress, kPort));
            readers.back()->Send(honest.ask);
        }
        // Reads on its own thread because the connections, the set and the probes below wait for
        // answers meanwhile. `got` and `closed` belong to that thread until the join, and may be
        // looked at only after it.
        std::thread reading([&]() {
            // Time for the lines at 100 kB/s plus a minute, counted from `start`: 3 lines of
            // 1000000 bytes give 30 + 60 = 90 seconds.
            const auto seconds = honest.lines * honest.bytes / (100 * 1000) + 60;
            got = ReadSlowly(readers, honest.lines, start + std::chrono::seconds(seconds), closed);
        });
        if (!honest.set.empty()) {
            LineClient setter(kAddress, kPort);
            std::string reply;
            if (!setter.Send(honest.set) || !setter.ReadLine(reply, kAnswerWait) || CarriesError(reply)) {
                fault = "the set was not answered: " + reply.substr(0, 80);
            }
        }
        // Connected before the first holder, so it stands for a client that was already there, and
        // it is asked again after each new holder.
        LineClient probe(kAddress, kPort);
        for (size_t i = 0; i < honest.holders; ++i) {
            // Kept in the vector, so that the holders stay connected while the readers finish.
            holders.push_back(std::make_unique<LineClient>(kAddress, kPort));
            ReadNextToNothing(*holders.back());
            holders.back()->Send(honest.holding);
            if (!StillAnswers(probe)) fault = "another client was not answered";
        }
        reading.join();
    } catch (const std::exception& error) {
        fault = error.what();
    }
    size_t whole = 0;
    size_t ended = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        size_t full = 0;
        // A line counts only from `honest.bytes` on, so a short reply does not make up for a
        // missing long one.
        for (size_t bytes : got[i]) full += bytes >= honest.bytes ? 1 : 0;
        whole += full >= honest.lines ? 1 : 0;
        ended += closed[i] ? 1 : 0;
    }
    std::printf("  %zu peers reading at 100 kB/s, then %zu that never read: %zu got their %zu lines whole, %zu closed, "
                "in %.1f s%s%s\n",
                honest.readers, honest.holders, whole, honest.lines, ended,
                std::chrono::duration<double>(Clock::now() - start).count(), fault.empty() ? "" : "; ", fault.c_str());
    if (whole < honest.readers) {
        breaches.push_back(std::to_string(honest.readers - whole) + " reading peers without their lines whole (" +
                           std::to_string(ended) + " closed)");
    }
    if (!fault.empty()) breaches.push_back(fault);
    return whole != 0;
}

// Lets `clients` peers send `lines` listings each in one go, without reading the replies, and
// times one small request from another client. True means that this client was answered at all; an
// answer later than `bound` is a breach but still returns true.
bool ListingsHoldNoOtherClient(const std::string& path, size_t clients, size_t lines,
                               std::chrono::milliseconds bound, std::vector<std::string>& breaches) {
    // Stays negative unless an answer came, which tells a missing answer from a fast one.
    double waited = -1;
    try {
        std::vector<std::unique_ptr<LineClient>> listers;
        std::string all;
        for (size_t i = 0; i < lines; ++i) all += "ls {\"path\":\"" + path + "\"}\n";
        for (size_t i = 0; i < clients; ++i) {
            listers.push_back(std::make_unique<LineClient>(kAddress, kPort));
            ReadNextToNothing(*listers.back());
        }
        LineClient other(kAddress, kPort);
        for (const auto& lister : listers) lister->Send(all);
        // Gives the listings a head start, so that the probe meets them under way; the clock
        // starts after this pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const Clock::time_point asked = Clock::now();
        if (StillAnswers(other)) waited = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "listings: %s\n", error.what());
    }
    std::printf("  %zu peers writing %zu ls of %s at once: another client answered after %.0f ms\n", clients, lines,
                path.c_str(), waited);
    if (waited < 0) {
        breaches.push_back("another client not answered beside ls lines");
    } else if (waited > static_cast<double>(bound.count())) {
        breaches.push_back("another client waited " + std::to_string(static_cast<long>(waited)) + " ms beside ls lines");
    }
    return waited >= 0;
}

// One connection begins a putfile on a preset and feeds it a block every 5 seconds or so, while
// another retries to store the same preset about once a second. What is measured is how long the
// store stays refused.
bool TricklingWriterGivesWay(const std::string& name, std::chrono::seconds bound, std::vector<std::string>& breaches) {
    const std::string store = "store {\"path\":\"" + name + "\"}\n";
    bool stored = false;
    size_t blocks = 0;
    const Clock::time_point start = Clock::now();
    try {
        LineClient client(kAddress, kPort);
        std::string reply;
        client.Send(store);
        client.ReadLine(reply, kAnswerWait);
        LineClient writer(kAddress, kPort);
        writer.Send("putfile {\"State\":\"Begin\",\"path\":\"Device/Presets/" + name +
                    "\",\"length\":\"100000\",\"blocksize\":\"1\"}\n");
        writer.ReadLine(reply, kAnswerWait);
        // Counting from `start` makes the first block due about 5 seconds in. A store that
        // succeeds before that leaves `blocks` at 0, and the step returns false because nothing
        // had trickled yet.
        Clock::time_point trickled = start;
        // Runs 15 seconds past the bound, so that a store that comes late is told apart from one
        // that does not come.
        while (!stored && Clock::now() - start < bound + std::chrono::seconds(15)) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (Clock::now() - trickled >= std::chrono::seconds(5)) {
                trickled = Clock::now();
                writer.Send("block {\"blockno\":\"" + std::to_string(++blocks) + "\",\"data\":\"QQ==\"}\n");
                // Takes in the block's replies until 200 ms pass without one, so that they do not
                // pile up on the writer.
                while (writer.ReadLine(reply, std::chrono::milliseconds(200))) {
                }
            }
            stored = client.Send(store) && client.ReadLine(reply, kAnswerWait) && reply.find("ERROR") == std::string::npos;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "trickling writer: %s\n", error.what());
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("  a writer of preset %s sending a byte every 5 s (%zu blocks): the preset %s after %.0f s\n",
                name.c_str(), blocks, stored ? "stored" : "NOT STORED", took);
    if (!stored || took > static_cast<double>(bound.count())) {
        breaches.push_back("a trickling writer held its preset " + std::to_string(static_cast<long>(took)) + " s");
    }
    return blocks != 0;
}

// Keeps subscriptions busy with a new value every 2 seconds while silent connections pile up from
// several local addresses, then checks that the subscriptions were kept and still get
// publications.
bool SubscriptionsBesideSilentConnections(const std::string& path, size_t subscriptions, size_t sources, size_t each,
                                          std::vector<std::string>& breaches) {
    std::vector<std::unique_ptr<LineClient>> subscribers;
    std::vector<std::string> last;
    std::vector<bool> ended;
    std::vector<int> silent;
    size_t value = 0;
    std::string fault;
    try {
        for (size_t i = 0; i < subscriptions; ++i) {
            subscribers.push_back(std::make_unique<LineClient>(kAddress, kPort));
            std::string reply;
            // The reply is not examined; a refused subscription shows up later as one without the
            // publication.
            subscribers.back()->Send("subscribe {\"path\":\"" + path + "\"}\n");
            subscribers.back()->ReadLine(reply, kAnswerWait);
        }
        last.assign(subscriptions, std::string());
        ended.assign(subscriptions, false);
        LineClient publisher(kAddress, kPort);
        // Set 2 seconds back, so that the first call of `answer` publishes at once.
        Clock::time_point published = Clock::now() - std::chrono::seconds(2);
        // One turn of the live side: publishes when 2 seconds have passed, waits up to `wait` for
        // traffic and answers each publication that came. It has to be called often between other
        // work, as publications go out and are answered only in here.
        const auto answer = [&](std::chrono::milliseconds wait) {
            if (Clock::now() - published >= std::chrono::seconds(2)) {
                published = Clock::now();
                std::string reply;
                publisher.Send("set {\"path\":\"" + path + "\",\"value\":\"" + std::to_string(++value) + "\"}\n");
                publisher.ReadLine(reply, kAnswerWait);
            }
            std::vector<pollfd> pollers;
            for (const auto& subscriber : subscribers) {
                pollers.push_back(pollfd{subscriber->Descriptor(), POLLIN | POLLRDHUP, 0});
            }
            if (poll(pollers.data(), pollers.size(), static_cast<int>(wait.count())) <= 0) return;
            for (size_t i = 0; i < subscribers.size(); ++i) {
                if (pollers[i].revents == 0 || ended[i]) continue;
                std::string line;
                while (subscribers[i]->ReadLine(line, std::chrono::milliseconds(0))) {
                    if (line.rfind("publish ", 0) != 0) continue;
                    last[i] = line;
                    subscribers[i]->Send("@publish {}\n");
                }
                // Noted after the lines were drained, so a publication that arrived just before
                // the close is still kept in `last`.
                if ((pollers[i].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) ended[i] = true;
            }
        };
        for (size_t source = 1; source <= sources; ++source) {
            for (size_t i = 0; i < each; ++i) {
                const int fd = ConnectFrom("127.0.1." + std::to_string(source));
                // Connections that could not be made are left out, and the summary prints the
                // number really held open.
                if (fd >= 0) silent.push_back(fd);
            }
            answer(std::chrono::milliseconds(10));
        }
        // Six seconds cover about three publications with all the silent connections in place.
        for (const Clock::time_point until = Clock::now() + std::chrono::seconds(6); Clock::now() < until;) {
            answer(std::chrono::milliseconds(50));
        }
        const std::string expected = std::to_string(value);
        const auto got = [&]() {
            size_t count = 0;
            // The quotes belong to the match, so that value 1 is not found in a line that carries
            // "12".
            for (const std::string& line : last) count += line.find("\"" + expected + "\"") != std::string::npos ? 1 : 0;
            return count;
        };
        for (const Clock::time_point until = Clock::now() + std::chrono::seconds(20);
             got() + static_cast<size_t>(std::count(ended.begin(), ended.end(), true)) < subscriptions &&
             Clock::now() < until;) {
            answer(std::chrono::milliseconds(100));
        }
        const size_t closed = static_cast<size_t>(std::count(ended.begin(), ended.end(), true));
        std::printf("  %zu subscriptions answering a publication every 2 s beside %zu silent connections from %zu "
                    "addresses: %zu got the last publication, %zu closed\n",
                    subscriptions, silent.size(), sources, got(), closed);
        if (closed != 0) breaches.push_back(std::to_string(closed) + " live subscriptions closed for newcomers");
        if (got() + closed < subscriptions) {
            breaches.push_back(std::to_string(subscriptions - got() - closed) + " subscriptions without the publication");
        }
    } catch (const std::exception& error) {
        fault = error.what();
        breaches.push_back(fault);
    }
    // Outside the try block, so that the descriptors are closed after an exception too.
    for (int fd : silent) close(fd);
    return !subscribers.empty();
}

}  // namespace hostile
