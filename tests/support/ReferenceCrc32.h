#pragma once

// The CRC-32 of IEEE 802.3 computed bit by bit from its definition, to check the
// table-driven checksums of the system against.

#include <cstdint>
#include <string>

namespace zqtest {

/// The CRC-32 (reflected polynomial 0xEDB88320, initial and final value all ones) of
/// `text`.
inline uint32_t referenceCrc32(const std::string& text) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : text) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

}  // namespace zqtest
