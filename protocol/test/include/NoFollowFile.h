#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace Tarvinox {

/// A file the tester writes, opened without following a symbolic link: a link placed
/// where the file goes makes the open fail, so nothing is ever written through it.
class NoFollowFile {
public:
    NoFollowFile() = default;
    /// Closes the file when it is still open.
    ~NoFollowFile();
    NoFollowFile(const NoFollowFile&) = delete;
    NoFollowFile& operator=(const NoFollowFile&) = delete;

    /// Opens `name` for writing, creating it with `mode` when it is missing; `flags` adds
    /// O_TRUNC or O_APPEND. Closes a file still open first. False when it cannot be
    /// opened (a symbolic link among them).
    bool Open(const char* name, int flags, mode_t mode);
    bool IsOpen() const { return _descriptor >= 0; }
    /// The open file's descriptor, -1 when none is open.
    int Descriptor() const { return _descriptor; }
    /// Writes all `size` bytes; false when they could not all be written.
    bool Write(const char* data, std::size_t size);
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }
    /// Closes the file; false when none was open or the close failed.
    bool Close();

private:
    int _descriptor = -1;
};

}  // namespace Tarvinox
