#pragma once

// Another program's hostile move on a folder the device writes in: each new entry whose
// name begins with a prefix is swapped, as soon as the system tells of it, for a link to
// a file elsewhere. Header only.

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <string>
#include <thread>

namespace sturmetest {

/// Watches `folder` on a thread of its own while it lives: every entry made there whose
/// name begins with `prefix` is replaced at once, in one exchange of names, by a symbolic
/// link to `target` (made beforehand under a name of its own, without the prefix), and
/// removed.
class LinkSwapper {
public:
    LinkSwapper(const std::string& folder, const std::string& prefix, const std::string& target)
        : _folder(folder), _prefix(prefix), _target(target), _staged(folder + "/swap-staged-link") {
        _watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (_watch >= 0 && ::inotify_add_watch(_watch, folder.c_str(), IN_CREATE) >= 0) {
            _watching = Stage();
            _thread = std::thread([this]() { Run(); });
        }
    }
    ~LinkSwapper() {
        _stop = true;
        if (_thread.joinable()) _thread.join();
        if (_watch >= 0) ::close(_watch);
        std::remove(_staged.c_str());
    }
    LinkSwapper(const LinkSwapper&) = delete;
    LinkSwapper& operator=(const LinkSwapper&) = delete;

    /// Whether it watches the folder.
    bool Watching() const { return _watching; }
    /// How many entries it swapped so far.
    std::size_t Swaps() const { return _swaps.load(); }

private:
    /// Makes the next link, ready to be renamed over an entry.
    bool Stage() { return ::symlink(_target.c_str(), _staged.c_str()) == 0; }

    void Run() {
        alignas(inotify_event) char events[4096];
        while (!_stop) {
            pollfd ready{_watch, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0) continue;
            const ssize_t length = ::read(_watch, events, sizeof events);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->len == 0 || std::string(event->name).rfind(_prefix, 0) != 0) continue;
                // Exchanged, so that an entry already gone is not made anew; what was there
                // goes.
                if (::renameat2(AT_FDCWD, _staged.c_str(), AT_FDCWD, (_folder + "/" + event->name).c_str(),
                                RENAME_EXCHANGE) == 0) {
                    ++_swaps;
                    ::unlink(_staged.c_str());
                    Stage();
                }
            }
        }
    }

    const std::string _folder;
    const std::string _prefix;
    const std::string _target;
    const std::string _staged;
    int _watch = -1;
    bool _watching = false;
    std::atomic<bool> _stop{false};
    std::atomic<std::size_t> _swaps{0};
    std::thread _thread;
};

}  // namespace sturmetest
