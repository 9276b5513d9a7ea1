#pragma once

// Another program's hostile move on a folder the device writes in: each new file the
// device makes under a name it can foresee is swapped, the moment it is there, for a link
// to a file elsewhere. Header only.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace sturmetest {

/// Spins on a thread of its own while it lives, trying to put a symbolic link to `target`
/// in the place of the files `name` foresees in `folder` (name(0) first, then name(1),
/// and so on; many ahead are tried too, so that those it missed, while the machine gave it
/// no time, hold up none after them). It is at work once made.
/// Each swap is one exchange of names with a link made beforehand (under a name without
/// the foreseen ones' prefix), so that it succeeds only while the file is there, and the
/// file is removed.
class LinkSwapper {
public:
    LinkSwapper(const std::string& folder, std::function<std::string(std::size_t)> name, const std::string& target)
        : _folder(folder), _name(std::move(name)), _target(target), _staged(folder + "/swap-staged-link") {
        _ready = Stage();
        if (!_ready) return;
        _thread = std::thread([this]() { Run(); });
        while (!_running) std::this_thread::yield();
    }
    ~LinkSwapper() {
        _stop = true;
        if (_thread.joinable()) _thread.join();
        std::remove(_staged.c_str());
    }
    LinkSwapper(const LinkSwapper&) = delete;
    LinkSwapper& operator=(const LinkSwapper&) = delete;

    /// Whether it is at work.
    bool Watching() const { return _ready; }
    /// How many files it swapped so far.
    std::size_t Swaps() const { return _swaps.load(); }

private:
    static constexpr std::size_t kAhead = 64;

    /// Makes the next link, ready to be exchanged with a file.
    bool Stage() { return ::symlink(_target.c_str(), _staged.c_str()) == 0; }

    void Run() {
        std::size_t next = 0;
        _running = true;
        while (!_stop) {
            for (std::size_t ahead = 0; ahead < kAhead; ++ahead) {
                const std::string file = _folder + "/" + _name(next + ahead);
                if (::renameat2(AT_FDCWD, _staged.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE) != 0) continue;
                ++_swaps;
                ::unlink(_staged.c_str());
                Stage();
                next += ahead + 1;
                break;
            }
        }
    }

    const std::string _folder;
    const std::function<std::string(std::size_t)> _name;
    const std::string _target;
    const std::string _staged;
    bool _ready = false;
    std::atomic<bool> _running{false};
    std::atomic<bool> _stop{false};
    std::atomic<std::size_t> _swaps{0};
    std::thread _thread;
};

}  // namespace sturmetest
