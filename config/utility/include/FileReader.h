#pragma once

// Reads or opens a regular file named on someone else's word (a caller, a document)
// without waiting, whatever lies at the name.

#include <cstddef>
#include <string>

class FileReader {
public:
    FileReader() = delete;

    /// Largest file read unless the caller says otherwise.
    static constexpr size_t DEFAULT_MAX_BYTES = 16 * 1024 * 1024;

    /// Puts the whole content of the regular file `path` (links followed) into `content`
    /// and returns true. Returns false, with errno telling why and `content` unchanged, when
    /// the file cannot be read, holds more than `maxBytes` bytes (EFBIG), or is not a regular
    /// file: a folder (EISDIR) or anything else (EINVAL), refused with a log line and without
    /// waiting, as a FIFO would make a plain open wait for a writer.
    static bool read(const std::string& path, std::string& content,
                     size_t maxBytes = DEFAULT_MAX_BYTES);
    /// Opens the regular file `path` (links followed) for reading, without waiting: its
    /// descriptor (close-on-exec), which the caller closes. -1, with errno telling why, when
    /// it cannot be opened or is not a regular file: a folder (EISDIR) or anything else
    /// (EINVAL: a FIFO, a device, a socket), refused with a log line.
    static int openRegular(const std::string& path);
};
