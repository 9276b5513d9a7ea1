#include "TreeMeasure.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

namespace {

namespace fs = std::filesystem;

/// What `status`'s entry takes.
std::uintmax_t Takes(const struct stat& status) {
    return std::max(static_cast<std::uintmax_t>(status.st_blocks) * 512, TreeMeasure::kEntryBytes);
}

}  // namespace

TreeMeasure::TreeMeasure(const std::string& root) {
    struct stat top {};
    if (root.empty() || ::lstat(root.c_str(), &top) != 0) {
        _ended = true;
        return;
    }
    _device = top.st_dev;
    _bytes = Takes(top);
    _entries = 1;
    if (!S_ISDIR(top.st_mode)) {
        _ended = true;
        return;
    }
    std::error_code error;
    _it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
    if (error) {
        _ended = true;
        _whole = false;
    }
}

bool TreeMeasure::Step(std::size_t entries) {
    const fs::recursive_directory_iterator end;
    std::error_code error;
    for (std::size_t read = 0; !_ended && read < entries; ++read) {
        if (_it == end) {
            _ended = true;
            break;
        }
        ++_entries;
        struct stat entry {};
        if (::lstat(_it->path().c_str(), &entry) == 0) {
            if (entry.st_dev != _device) {
                _it.disable_recursion_pending();
            } else {
                _bytes += Takes(entry);
            }
        }
        _it.increment(error);
        if (error) {
            _ended = true;
            _whole = false;
        }
    }
    if (!_ended && _it == end) _ended = true;
    return _ended;
}
