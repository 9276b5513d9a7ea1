#pragma once

// A small file system of its own for a sandbox test: a tmpfs at a folder, of a chosen size,
// that a test can fill up.
// Header only.

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace zqtest {

/// A tmpfs mounted at a folder, unmounted when this goes.
class Tmpfs {
public:
    Tmpfs() = default;
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;
    ~Tmpfs() {
        if (!_mounted.empty()) ::umount2(_mounted.c_str(), MNT_DETACH);
    }

    /// Mounts one of `size` (as the mount option writes it: "1m", "128m") holding at most
    /// `files` files and folders (0: the default) at `folder`, made when missing; the
    /// reason when it cannot, else empty.
    std::string Mount(const std::string& folder, const std::string& size = "1m", unsigned long files = 0) {
        std::filesystem::create_directories(folder);
        std::string options = "size=" + size;
        if (files > 0) options += ",nr_inodes=" + std::to_string(files);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) return std::strerror(errno);
        _mounted = std::filesystem::absolute(folder).string();
        return std::string();
    }

    /// Fills it to its last byte with the file "filler".
    void Fill() const {
        std::ofstream filler(_mounted + "/filler", std::ios::binary);
        const std::string page(4096, 'x');
        while (filler.write(page.data(), static_cast<std::streamsize>(page.size())) && filler.flush()) {
        }
        filler.clear();
        // The last page's tail too.
        while (filler.put('x') && filler.flush()) {
        }
    }

    /// Unmounts it now; the reason when it cannot, else empty.
    std::string Unmount() {
        if (_mounted.empty()) return std::string();
        const std::string mounted = _mounted;
        _mounted.clear();
        return ::umount2(mounted.c_str(), MNT_DETACH) == 0 ? std::string() : std::strerror(errno);
    }

    /// Where it is mounted; empty when it is not.
    const std::string& Path() const { return _mounted; }

private:
    std::string _mounted;
};

}  // namespace zqtest
