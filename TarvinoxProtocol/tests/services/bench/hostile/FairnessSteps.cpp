#include "FairnessSteps.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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
    pollfd poller{client.Descriptor(), POLLRDHUP, 0};
    return poll(&poller, 1, 0) > 0 && (poller.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

/// The connection still answers a small word.
bool StillAnswers(LineClient& client) {
    std::string reply;
    return client.Send("getdevicestate {}\n") && client.ReadLine(reply, kAnswerWait) &&
           reply.rfind("@getdevicestate ", 0) == 0;
}

/// Takes in next to nothing: what galvesk sends waits on its side.
void ReadNextToNothing(LineClient& client) {
    const int small = 4096;
    setsockopt(client.Descriptor(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    setsockopt(client.Descriptor(), IPPROTO_TCP, TCP_WINDOW_CLAMP, &small, sizeof small);
}

}  // namespace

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
            refused += CarriesError(reply) ? 1 : 0;
        }
        if (fault.empty() && !StillAnswers(newcomer)) fault = "the connection no longer answers";
    } catch (const std::exception& error) {
        fault = error.what();
    }
    std::printf("  a newcomer's %zu large asks: %zu answered (%zu with an error)%s%s\n", lines.size(), answered,
                refused, fault.empty() ? "" : "; ", fault.c_str());
    if (!fault.empty()) breaches.push_back("newcomer: " + fault);
    return answered != 0;
}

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
        std::vector<char> buffer(chunk);
        size_t lineBytes = 0;
        const Clock::time_point end = start + std::chrono::seconds(count * bytes / bytesPerSecond + 60);
        while (whole < count && Clock::now() < end) {
            pollfd poller{reader.Descriptor(), POLLIN, 0};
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
                whole += lineBytes >= bytes ? 1 : 0;
                lineBytes = 0;
            }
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
            if (!setter.Send(set) || !setter.ReadLine(reply, kAnswerWait)) fault = "the setter was not answered";
        }
        for (const auto& subscriber : subscribers) {
            std::string line;
            bool published = false;
            while (!published && subscriber->ReadLine(line, std::chrono::seconds(10))) {
                published = line.rfind("publish ", 0) == 0 && line.size() >= bytes;
            }
            got += published ? 1 : 0;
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

bool UnreadRepliesAnswered(const std::string& line, size_t count, std::vector<std::string>& breaches) {
    size_t replies = 0;
    size_t errors = 0;
    bool stays = false;
    try {
        LineClient peer(kAddress, kPort);
        ReadNextToNothing(peer);
        for (size_t i = 0; i < count; ++i) peer.Send(line);
        std::string reply;
        while (replies < count && peer.ReadLine(reply, kAnswerWait)) {
            ++replies;
            errors += CarriesError(reply) ? 1 : 0;
        }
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

}  // namespace hostile
