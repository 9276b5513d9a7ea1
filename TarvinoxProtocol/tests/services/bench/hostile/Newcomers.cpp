/*
 * Runs a number of clients at once, one thread each, that send the same sequence of words and time
 * each answer. Serve does the work of one thread and writes to its own element of _runs, so the
 * runs need no lock. Result joins the threads before it reads those elements and adds them up;
 * Done can be polled meanwhile through the atomic _finished. The order of Words() is also the
 * index into the answered and refused lists.
 */
#include "Newcomers.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>

#include "DeviceBudget.h"
#include "GalveskPeers.h"
#include "LineClient.h"

namespace hostile {

namespace {

using Clock = std::chrono::steady_clock;

/// Newcomer `n`'s line of `word`.
std::string LineOf(const std::string& word, size_t n) {
    const std::string number = std::to_string(n);
    if (word == "get") return "get {\"path\":\"/commonConfig/name\"}\n";
    if (word == "set") return "set {\"path\":\"/commonConfig/name\",\"value\":\"Newcomer" + number + "\"}\n";
    if (word == "subscribe") return "subscribe {\"path\":\"/commonConfig/version\"}\n";
    if (word == "subscribeevent") return "subscribeevent {\"path\":\"/newcomer/" + number + "\"}\n";
    // Any word not matched above ends up here, so a word added to Words() needs its own case.
    return "putfile {\"State\":\"Begin\",\"path\":\"newcomer" + number +
           ".bin\",\"length\":\"3\",\"blocksize\":\"1024\"}\n";
}

/// Sends newcomer `n`'s line of `word` and reads up to its reply, passing over the lines
/// galvesk sends on its own (publications); false when none came before `end`.
bool Ask(dispatchertest::LineClient& connection, const std::string& word, size_t n, Clock::time_point end,
         std::string& reply) {
    if (!connection.Send(LineOf(word, n))) return false;
    // The time left is worked out anew for each line, so a stream of publications cannot stretch
    // the wait past `end`.
    while (Clock::now() < end &&
           connection.ReadLine(reply, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()))) {
        // The space after the word keeps "@subscribeevent ..." from passing as the reply to
        // "subscribe".
        if (reply.rfind("@" + word + " ", 0) == 0 || reply == "@" + word || reply.rfind("@Error", 0) == 0) return true;
    }
    return false;
}

}  // namespace

const std::vector<Newcomers::Word>& Newcomers::Words() {
    static const std::vector<Word> words = {
        {"get", false}, {"set", false}, {"subscribe", true}, {"subscribeevent", true}, {"putfile", true}};
    return words;
}

// _runs gets its full size before the first thread starts and is not resized later, so the
// reference each Serve holds stays valid.
Newcomers::Newcomers(size_t count, std::chrono::milliseconds bound, bool keptMayBeRefused)
    : _bound(bound), _keptMayBeRefused(keptMayBeRefused), _runs(count) {
    for (size_t n = 0; n < count; ++n) _threads.emplace_back([this, n] { Serve(n); });
}

Newcomers::~Newcomers() {
    for (std::thread& thread : _threads) {
        // Result may have joined the threads already, and joining twice throws; a thread still
        // joinable when destroyed would end the process.
        if (thread.joinable()) thread.join();
    }
}

Newcomers::Figures Newcomers::Result() {
    for (std::thread& thread : _threads) {
        if (thread.joinable()) thread.join();
    }
    Figures figures;
    figures.tried = _runs.size();
    figures.answered.assign(Words().size(), 0);
    figures.refused.assign(Words().size(), 0);
    for (const Run& run : _runs) {
        for (size_t w = 0; w < run.answered.size(); ++w) {
            figures.answered[w] += run.answered[w] ? 1 : 0;
            figures.refused[w] += run.refused[w] ? 1 : 0;
        }
        figures.slowestMs = std::max(figures.slowestMs, run.slowestMs);
        if (run.fault.empty()) {
            ++figures.served;
        } else if (figures.fault.empty()) {
            // The first fault is the one with the lowest newcomer index, not the earliest in time.
            figures.fault = run.fault;
        }
    }
    return figures;
}

void Newcomers::Serve(size_t newcomer) {
    Run& run = _runs[newcomer];
    run.answered.assign(Words().size(), false);
    run.refused.assign(Words().size(), false);
    std::unique_ptr<dispatchertest::LineClient> connection;
    try {
        connection = std::make_unique<dispatchertest::LineClient>(kAddress, kPort);
    } catch (const std::exception& error) {
        run.fault = std::string("no connection: ") + error.what();
    }
    for (size_t w = 0; connection && run.fault.empty() && w < Words().size(); ++w) {
        const std::string word = Words()[w].name;
        const Clock::time_point sent = Clock::now();
        // The bound applies to each word afresh: with 10 s and five words, a newcomer may take up
        // to about 50 s.
        const Clock::time_point end = sent + _bound;
        std::string line;
        const bool replied = Ask(*connection, word, newcomer, end, line);
        const double waitedMs = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        // This comes before the general error check, so that an allowed refusal lets the newcomer
        // go on to the next word. The same text in reply to "get" or "set", which keep nothing, is
        // not excused here.
        if (replied && _keptMayBeRefused && Words()[w].keeps &&
            line.find(Tarvinox::DeviceBudget::kNoRoom) != std::string::npos) {
            run.refused[w] = true;
            run.slowestMs = std::max(run.slowestMs, waitedMs);
            continue;
        }
        if (!replied || CarriesError(line)) {
            char fault[320];
            std::snprintf(fault, sizeof fault, "%s after %.1f s: %.200s", word.c_str(), waitedMs / 1000,
                          replied ? line.c_str() : Clock::now() >= end ? "no answer" : "connection closed");
            run.fault = fault;
            break;
        }
        run.answered[w] = true;
        run.slowestMs = std::max(run.slowestMs, waitedMs);
    }
    // Reached after a failed connection or a fault as well; otherwise Done would never give true.
    ++_finished;
}

}  // namespace hostile
