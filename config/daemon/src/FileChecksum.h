#pragma once

// CRC-32 as IEEE 802.3 and zlib define it (reflected polynomial 0x04C11DB7, initial value
// and final exclusive-or all ones), of bytes and of whole files.

#include <cstddef>
#include <cstdint>
#include <string>

class FileChecksum {
public:
    FileChecksum() = delete;

    /// Size of the blocks a file is read in.
    static constexpr size_t BLOCK_SIZE = 1024;

    /// The CRC of `size` more bytes after the bytes whose CRC is `crc` (0 for none).
    static uint32_t update(uint32_t crc, const void* data, size_t size);

    /// The CRC of the whole content of the regular file `path` into `crc`. False, with the
    /// reason in `why`, when the file cannot be opened or read or is not a regular file (a
    /// FIFO, a device or a folder); such a file is never waited on.
    static bool ofFile(const std::string& path, uint32_t& crc, std::string& why);
};
