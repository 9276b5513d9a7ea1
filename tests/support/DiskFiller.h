#pragma once

// Another program filling a disk, for a sandbox test: once to its last byte, or on and on,
// taking every byte freed as soon as it is.
// Header only.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace zqtest {

/// Fills the disk of `path` with the file `path`, from its construction until Stop().
class DiskFiller {
public:
    /// Writes `path` until the disk is full; with `keepsWriting`, goes on writing whatever
    /// is freed until Stop().
    DiskFiller(std::string path, bool keepsWriting) : _path(std::move(path)) {
        _out = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        while (Take()) {
        }
        if (keepsWriting) {
            _thread = std::thread([this] {
                while (!_stop) {
                    if (!Take()) std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            });
        }
    }
    ~DiskFiller() { Stop(); }
    DiskFiller(const DiskFiller&) = delete;
    DiskFiller& operator=(const DiskFiller&) = delete;

    /// Stops, and removes what it wrote: room returns.
    void Stop() {
        _stop = true;
        if (_thread.joinable()) _thread.join();
        if (_out >= 0) ::close(_out);
        _out = -1;
        std::error_code ignored;
        std::filesystem::remove(_path, ignored);
    }

private:
    /// Writes a page, or else a byte: false when not even that fits.
    bool Take() {
        static const std::string page(4096, 'f');
        return ::write(_out, page.data(), page.size()) > 0 || ::write(_out, page.data(), 1) > 0;
    }

    std::string _path;
    int _out = -1;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

}  // namespace zqtest
