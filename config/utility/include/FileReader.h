#pragma once

// Reads a whole file.

#include <cstddef>
#include <string>

class FileReader {
public:
    FileReader() = delete;

    /// Largest file read unless the caller says otherwise.
    static constexpr size_t DEFAULT_MAX_BYTES = 16 * 1024 * 1024;

    /// Puts the whole content of `path` into `content` and returns true. Returns false,
    /// with errno telling why and `content` unchanged, when the file cannot be read or holds
    /// more than `maxBytes` bytes (EFBIG).
    static bool read(const std::string& path, std::string& content,
                     size_t maxBytes = DEFAULT_MAX_BYTES);
};
