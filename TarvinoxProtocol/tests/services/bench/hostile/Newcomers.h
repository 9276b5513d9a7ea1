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
    /// The words each newcomer sends, in this order.
    static const std::vector<const char*>& Words();

    struct Figures {
        size_t tried = 0;
        /// Every word answered within the bound, none with an error.
        size_t served = 0;
        /// Per word of Words(): the newcomers whose line was answered without an error
        /// within the bound.
        std::vector<size_t> answered;
        /// The slowest answer any newcomer got within the bound.
        double slowestMs = 0;
        /// What the first newcomer not served got, empty when all were.
        std::string fault;
    };

    /// Starts `count` newcomers at once; each waits `bound` at most for each answer.
    Newcomers(size_t count, std::chrono::milliseconds bound);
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
        double slowestMs = 0;
        std::string fault;
    };
    void Serve(size_t newcomer);

    const std::chrono::milliseconds _bound;
    std::vector<Run> _runs;
    std::vector<std::thread> _threads;
    std::atomic<size_t> _finished{0};
};

}  // namespace hostile
