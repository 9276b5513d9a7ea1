#pragma once

// Another program's hostile moves on a folder the device writes in: each new file the
// device makes under a name it can foresee is swapped, the moment it is there, for a link
// to a file elsewhere (LinkSwapper); a folder on the way to the device's files is
// exchanged, again and again, with a link to a folder elsewhere (FolderExchanger); the
// swaps made while a log writes (SwapWhileLogging). Header only.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

/// Exchanges, on a thread of its own, the folder `folder` with a link to `target` (a
/// folder elsewhere) without pause, so that the name leads by turns inside and out; it
/// stops after `most` exchanges or after `limit`, whichever comes first, or when it goes,
/// and gives the folder its name back. Running tells whether it still exchanges: a test
/// loops while it does, so its rounds are bounded in count and in time.
class FolderExchanger {
public:
    FolderExchanger(const std::string& folder, const std::string& target, std::size_t most = 1000000,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(1500))
        : _folder(folder), _staged(folder + "-staged-link") {
        if (::symlink(target.c_str(), _staged.c_str()) != 0) return;
        _running = true;
        _thread = std::thread([this, most, limit]() {
            const auto end = std::chrono::steady_clock::now() + limit;
            while (!_stop && _exchanges < most && std::chrono::steady_clock::now() < end) {
                if (Exchange()) ++_exchanges;
            }
            if (_exchanges % 2 == 1) Exchange();
            _running = false;
        });
    }
    ~FolderExchanger() {
        _stop = true;
        if (_thread.joinable()) _thread.join();
        std::remove(_staged.c_str());
    }
    FolderExchanger(const FolderExchanger&) = delete;
    FolderExchanger& operator=(const FolderExchanger&) = delete;

    /// Whether it still exchanges.
    bool Running() const { return _running.load(); }
    /// How many exchanges it made so far.
    std::size_t Exchanges() const { return _exchanges.load(); }

private:
    bool Exchange() { return ::renameat2(AT_FDCWD, _staged.c_str(), AT_FDCWD, _folder.c_str(), RENAME_EXCHANGE) == 0; }

    const std::string _folder;
    const std::string _staged;
    std::atomic<bool> _running{false};
    std::atomic<bool> _stop{false};
    std::atomic<std::size_t> _exchanges{0};
    std::thread _thread;
};

/// What another program swaps for a link while a log writes its files in the folder
/// "logs/sub" (its log folder "logs" and the folder under it), each leading to the folder
/// "outside/sub" beside it: a link at a name of the log's in that folder; the log folder
/// itself, once the log opened it; the folder under it, again and again (FolderExchanger);
/// the folder under it removed, with everything in it, and a link put in its place (until
/// the folder is made again).
enum class LogFolderSwap { kLinkAtAName, kLogFolderForALink, kFolderUnderItInALoop, kRemovedFolderForALink };

/// Makes `swap` (at `name` for a link at a name), then calls `step` ten times, or for as
/// long as the exchanges go on (0.7 s at most). A removed folder's link leads to `away`
/// ("outside/sub" by default); after ten steps the link goes and the folder is made again,
/// as an operator would (rm -rf, then mkdir), for ten more. Where the folder the log
/// writes in is then.
inline std::string SwapWhileLogging(LogFolderSwap swap, const std::string& name, const std::function<void()>& step,
                                    const std::string& away = "../outside/sub") {
    std::string held = "logs/sub";
    if (swap == LogFolderSwap::kFolderUnderItInALoop) {
        FolderExchanger exchanger(held, "../outside/sub", 1000000, std::chrono::milliseconds(700));
        for (int steps = 0; exchanger.Running() && steps < 100000; ++steps) step();
        return held;
    }
    if (swap == LogFolderSwap::kRemovedFolderForALink) {
        std::filesystem::remove_all(held);
        if (::symlink(away.c_str(), held.c_str()) != 0) std::abort();
        for (int i = 0; i < 10; ++i) step();
        std::filesystem::remove(held);
        std::filesystem::create_directory(held);
        for (int i = 0; i < 10; ++i) step();
        return held;
    }
    if (swap == LogFolderSwap::kLinkAtAName) {
        const std::string file = held + "/" + name;
        std::remove(file.c_str());
        if (::symlink(("../../outside/sub/" + name).c_str(), file.c_str()) != 0) std::abort();
    } else {
        if (std::rename("logs", "held") != 0 || ::symlink("outside", "logs") != 0) std::abort();
        held = "held/sub";
    }
    for (int i = 0; i < 10; ++i) step();
    return held;
}

}  // namespace sturmetest
