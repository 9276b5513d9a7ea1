#pragma once

// Newcomers beside the neighbours: each connects, then sends one line of each word a
// newcomer would start with, in turn, and waits for its answer within a bound. They run
// on threads of their own while the caller keeps the neighbours going.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace hostile {

class Newcomers {
public:
    struct Word {
        const char* name;
        /// It asks the device to keep something (a subscription, a transfer's buffer).
        bool keeps;
    };
    /// The words each newcomer sends, in this order.
    static const std::vector<Word>& Words();

    struct Figures {
        size_t tried = 0;
        /// Every word answered within the bound, none refused but as allowed, the connection
        /// left open.
        size_t served = 0;
        /// Per word of Words(): the newcomers whose line was answered without an error
        /// within the bound.
        std::vector<size_t> answered;
        /// Per word of Words(): the newcomers whose line was refused for the device's budget,
        /// where that is allowed.
        std::vector<size_t> refused;
        /// The slowest answer any newcomer got within the bound.
        double slowestMs = 0;
        /// What the first newcomer not served got, empty when all were.
        std::string fault;
    };

    /// Starts `count` newcomers at once; each waits `bound` at most for each answer. With
    /// `keptMayBeRefused`, the device's budget may refuse the words that ask it to keep
    /// something (the neighbours fill what it keeps), and such a refusal serves the newcomer
    /// as an answer would.
    Newcomers(size_t count, std::chrono::milliseconds bound, bool keptMayBeRefused);
    ~Newcomers();
    Newcomers(const Newcomers&) = delete;
    Newcomers& operator=(const Newcomers&) = delete;

    /// Every newcomer has finished.
    bool Done() const { return _finished.load() == _runs.size(); }
    /// Waits for them all and gives what they got.
    Figures Result();

private:
    struct Run {
        std::vector<bool> answered;
        std::vector<bool> refused;
        double slowestMs = 0;
        std::string fault;
    };
    void Serve(size_t newcomer);

    const std::chrono::milliseconds _bound;
    const bool _keptMayBeRefused;
    std::vector<Run> _runs;
    std::vector<std::thread> _threads;
    std::atomic<size_t> _finished{0};
};

}  // namespace hostile
