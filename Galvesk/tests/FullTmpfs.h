#pragma once

// A full disk for the sandbox tests of the installed program: a small tmpfs, filled up.

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace galvesktest {

/// A tmpfs of 1 MiB at a folder, unmounted when this goes.
class FullTmpfs {
public:
    FullTmpfs() = default;
    FullTmpfs(const FullTmpfs&) = delete;
    FullTmpfs& operator=(const FullTmpfs&) = delete;
    ~FullTmpfs() {
        if (!_mounted.empty()) ::umount2(_mounted.c_str(), MNT_DETACH);
    }

    /// Mounts it at `folder` (made when missing); the reason when it cannot, else empty.
    std::string Mount(const std::string& folder) {
        std::filesystem::create_directories(folder);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") != 0) return std::strerror(errno);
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

private:
    std::string _mounted;
};

}  // namespace galvesktest
