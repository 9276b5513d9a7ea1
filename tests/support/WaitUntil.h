#pragma once

// Waiting for a condition a test reads from the program or the kernel (its output, a queue,
// a count), however slowly a loaded machine gets there.
// Header only.

#include <chrono>
#include <functional>
#include <thread>

namespace zqtest {

/// Polls `done` every 20 ms until it holds; false when `timeout` passed first.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace zqtest
