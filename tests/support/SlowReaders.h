#pragma once

// Peers that read what a program sends them slowly, each at a pace of its own, in a thread
// of their own. Header only.

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zqtest {

/// Reads the connections of `descriptors` at `bytesPerSecond` each (a tenth of it every
/// 0.1 s), in a thread of its own, until each has `lines` whole lines or `deadline` passed:
/// slow readers that keep up.
class SlowReaders {
public:
    /// What one reader got of a line: its start and its length.
    struct Line {
        std::string start;
        std::size_t bytes = 0;
    };

    SlowReaders(std::vector<int> descriptors, std::size_t lines, std::chrono::seconds deadline,
                std::size_t bytesPerSecond)
        : _descriptors(std::move(descriptors)),
          _lines(lines),
          _chunk(std::max<std::size_t>(1, bytesPerSecond / 10)),
          _got(_descriptors.size()),
          _bytes(_descriptors.size()),
          _ended(_descriptors.size(), false),
          _deadline(std::chrono::steady_clock::now() + deadline),
          _thread([this]() { Run(); }) {}
    ~SlowReaders() { Join(); }
    SlowReaders(const SlowReaders&) = delete;
    SlowReaders& operator=(const SlowReaders&) = delete;

    void Join() {
        if (_thread.joinable()) _thread.join();
    }
    /// After Join: the whole lines each reader got, the bytes it read, whether its peer
    /// ended the connection.
    const std::vector<Line>& Got(std::size_t reader) const { return _got[reader]; }
    std::size_t Bytes(std::size_t reader) const { return _bytes[reader]; }
    bool Ended(std::size_t reader) const { return _ended[reader]; }

private:
    void Run() {
        std::vector<Line> open(_descriptors.size());
        std::vector<char> chunk(_chunk);
        auto next = std::chrono::steady_clock::now();
        for (;;) {
            bool done = true;
            for (std::size_t i = 0; i < _descriptors.size(); ++i) {
                if (_ended[i] || _got[i].size() >= _lines) continue;
                done = false;
                const ssize_t got = recv(_descriptors[i], chunk.data(), chunk.size(), MSG_DONTWAIT);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) _ended[i] = true;
                for (ssize_t k = 0; k < got; ++k) {
                    const char c = chunk[static_cast<std::size_t>(k)];
                    if (c == '\n') {
                        _got[i].push_back(std::move(open[i]));
                        open[i] = Line();
                        continue;
                    }
                    if (open[i].start.size() < 64) open[i].start += c;
                    ++open[i].bytes;
                }
                if (got > 0) _bytes[i] += static_cast<std::size_t>(got);
            }
            if (done || std::chrono::steady_clock::now() > _deadline) return;
            // The pace holds however long a loaded machine took for the reads.
            next += std::chrono::milliseconds(100);
            std::this_thread::sleep_until(next);
        }
    }

    const std::vector<int> _descriptors;
    const std::size_t _lines;
    const std::size_t _chunk;  ///< read every 0.1 s, at most
    std::vector<std::vector<Line>> _got;
    std::vector<std::size_t> _bytes;
    std::vector<bool> _ended;
    const std::chrono::steady_clock::time_point _deadline;
    std::thread _thread;
};

}  // namespace zqtest
